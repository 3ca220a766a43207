"""Runs code in a fresh interpreter under an address-space limit, for the
tests of what happens when memory runs out."""

import os
import subprocess
import sys
import textwrap

import pytest


def run_limited(code, extra_bytes):
    """Runs code in a fresh interpreter whose address space may grow by at
    most extra_bytes after the imports (numpy as np, tembrolix, its
    number_theory as nt); returns the finished process."""
    if "libasan" in os.environ.get("LD_PRELOAD", ""):
        # AddressSanitizer reserves terabytes of shadow memory and reports an
        # exhausted allocator instead of throwing: no address-space limit fits.
        pytest.skip("address-space limits do not apply under AddressSanitizer")
    program = textwrap.dedent("""
        import resource
        import numpy as np
        import tembrolix
        nt = tembrolix.number_theory
        with open('/proc/self/status') as f:
            size = next(int(line.split()[1]) * 1024 for line in f if line.startswith('VmSize'))
        limit = size + {extra}
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    """).format(extra=extra_bytes) + textwrap.dedent(code)
    return subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, timeout=300)


def memory_errors(setup, calls, extra_bytes):
    """Runs setup, then each call (an expression) under the limit of
    run_limited; returns per call the MemoryError's message, or "done", and
    the process's further output lines."""
    code = textwrap.dedent(setup) + "".join(
        f"try:\n    {call}\n    print('done')\nexcept MemoryError as error:\n    print(error)\n" for call in calls)
    result = run_limited(code, extra_bytes)
    assert result.returncode == 0, result.stderr
    return result.stdout.split("\n")
