"""Complex sqrt, tan, tanh, the inverse trigonometric and hyperbolic
functions against NumPy's complex ufuncs on the same 1e6 contiguous elements
(random parts of moderate size), writing into a preallocated output.
Targets: complex128 and complex64 sqrt at least 1.5 times NumPy's speed; the
other functions only report."""

import numpy as np

from tembrolix import _core

N = 1_000_000
TARGETS = {("sqrt", "complex128"): 1.5, ("sqrt", "complex64"): 1.5}


def _data(dtype, seed):
    rng = np.random.default_rng(seed)
    return (rng.normal(size=N) * 4 + 1j * rng.normal(size=N) * 4).astype(dtype)


def cases():
    for name in ("sqrt", "tan", "tanh", "arcsin", "arccos", "arctan", "arcsinh", "arccosh", "arctanh"):
        ours, peer = getattr(_core, name), getattr(np, name)
        for dtype in ("complex128", "complex64"):
            z = _data(dtype, 1)
            out = np.empty_like(z)
            yield (
                f"{name} {dtype} {N:g}",
                lambda f=ours, z=z, out=out: f(z, out=out),
                lambda f=peer, z=z, out=out: f(z, out=out),
                TARGETS.get((name, dtype), 0.0),
            )
