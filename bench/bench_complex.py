"""Complex exp, log, sin, cos, sinh, cosh and power against NumPy's ufuncs on
the same 1e6 contiguous complex64 and complex128 elements, writing into a
preallocated output. Targets: exp, log, sin and power at least 1.5 times
NumPy's speed for both types; cos, sinh and cosh only report."""

import numpy as np

from tembrolix import _core

N = 1_000_000
TARGETS = {(name, dtype): 1.5 for name in ("exp", "log", "sin", "power") for dtype in ("complex64", "complex128")}


def _data(dtype, seed, scale):
    rng = np.random.default_rng(seed)
    z = rng.uniform(-scale, scale, N) + 1j * rng.uniform(-scale, scale, N)
    return z.astype(dtype)


def cases():
    for name in ("exp", "log", "sin", "cos", "sinh", "cosh"):
        ours, peer = getattr(_core, name), getattr(np, name)
        for dtype in ("complex128", "complex64"):
            # Arguments whose results stay finite in both types.
            z = _data(dtype, 1, 10.0 if name != "log" else 1e3)
            out = np.empty_like(z)
            yield (
                f"{name} {dtype} {N:g}",
                lambda f=ours, z=z, out=out: f(z, out=out),
                lambda f=peer, z=z, out=out: f(z, out=out),
                TARGETS.get((name, dtype), 0.0),
            )
    for dtype in ("complex128", "complex64"):
        z, w = _data(dtype, 2, 4.0), _data(dtype, 3, 2.0)
        out = np.empty_like(z)
        yield (
            f"power {dtype} {N:g}",
            lambda z=z, w=w, out=out: _core.power(z, w, out=out),
            lambda z=z, w=w, out=out: np.power(z, w, out=out),
            TARGETS[("power", dtype)],
        )
