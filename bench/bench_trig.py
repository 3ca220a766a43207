"""sin, cos and tan, the inverse trigonometric functions, absolute, sign and
angle against NumPy's ufuncs on the same 1e6 contiguous elements, writing into
a preallocated output so that both sides time the loop. Targets: float64 sin
and cos at least twice NumPy's speed, float32 at least NumPy's, float16 at
least twice; the other functions only report."""

import numpy as np

from tembrolix import _core

N = 1_000_000
TARGETS = {
    ("sin", "float64"): 2.0, ("cos", "float64"): 2.0,
    ("sin", "float32"): 1.0, ("cos", "float32"): 1.0,
    ("sin", "float16"): 2.0, ("cos", "float16"): 2.0,
}


def _data(name, dtype, seed):
    rng = np.random.default_rng(seed)
    if name in ("arcsin", "arccos"):
        x = rng.uniform(-1.0, 1.0, N)
    elif dtype == "float16":
        x = rng.uniform(-100.0, 100.0, N)
    else:
        # Mostly moderate arguments, as the fast formula serves them.
        x = rng.uniform(-1000.0, 1000.0, N)
    return x.astype(dtype)


def cases():
    for name in ("sin", "cos", "tan", "arcsin", "arccos", "arctan", "absolute", "sign"):
        ours, peer = getattr(_core, name), getattr(np, name)
        for dtype in ("float64", "float32", "float16"):
            x = _data(name, dtype, 1)
            out = np.empty_like(x)
            yield (
                f"{name} {dtype} {N:g}",
                lambda f=ours, x=x, out=out: f(x, out=out),
                lambda f=peer, x=x, out=out: f(x, out=out),
                TARGETS.get((name, dtype), 0.0),
            )
    for dtype in ("float64", "float32", "float16"):
        y, x = _data("arctan2", dtype, 2), _data("arctan2", dtype, 3)
        out = np.empty_like(x)
        yield (
            f"arctan2 {dtype} {N:g}",
            lambda y=y, x=x, out=out: _core.arctan2(y, x, out=out),
            lambda y=y, x=x, out=out: np.arctan2(y, x, out=out),
            0.0,
        )
    for dtype, real in (("complex128", "float64"), ("complex64", "float32")):
        rng = np.random.default_rng(4)
        z = (rng.standard_normal(N) + 1j * rng.standard_normal(N)).astype(dtype)
        for name in ("absolute", "angle"):
            out = np.empty(N, dtype=real)
            yield (
                f"{name} {dtype} {N:g}",
                lambda f=getattr(_core, name), z=z, out=out: f(z, out=out),
                lambda f=getattr(np, name) if name == "absolute" else None, z=z, out=out:
                    f(z, out=out) if f else np.arctan2(z.imag, z.real, out=out),
                0.0,
            )
