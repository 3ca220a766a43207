"""add, multiply, fmax and fmin elementwise and add.reduce against NumPy's
ufuncs on the same data: float64, float32, float16 and int64, 1e3 and 1e6
elements. Elementwise calls write into a preallocated output so that both
sides time the loop, not the allocation."""

import numpy as np

from tembrolix import _core

# Targets for the 1e6 cases; the 1e3 cases only report.
ELEMENTWISE_TARGETS = {"float64": 1.0, "float32": 1.0, "float16": 2.0, "int64": 0.0}
REDUCE_TARGETS = {"float64": 1.0, "float32": 0.0, "float16": 0.0, "int64": 0.0}


def _data(dtype, n, seed):
    rng = np.random.default_rng(seed)
    if dtype == "int64":
        return rng.integers(-1000, 1000, n, dtype=np.int64)
    # Small enough that a float16 sum of 1e6 values stays finite.
    return rng.uniform(-1.0, 1.0, n).astype(dtype)


def cases():
    for name in ("add", "multiply", "fmax", "fmin"):
        ours_ufunc, peer_ufunc = getattr(_core, name), getattr(np, name)
        for dtype in ("float64", "float32", "float16", "int64"):
            for n in (1000, 1_000_000):
                x, y = _data(dtype, n, 1), _data(dtype, n, 2)
                out = np.empty_like(x)
                target = ELEMENTWISE_TARGETS[dtype] if n == 1_000_000 else 0.0
                yield (
                    f"{name} {dtype} {n:g}",
                    lambda f=ours_ufunc, x=x, y=y, out=out: f(x, y, out=out),
                    lambda f=peer_ufunc, x=x, y=y, out=out: f(x, y, out=out),
                    target,
                )
    for dtype in ("float64", "float32", "float16", "int64"):
        for n in (1000, 1_000_000):
            x = _data(dtype, n, 3)
            target = REDUCE_TARGETS[dtype] if n == 1_000_000 else 0.0
            yield (
                f"add.reduce {dtype} {n:g}",
                lambda x=x: _core.add.reduce(x),
                lambda x=x: np.add.reduce(x),
                target,
            )
