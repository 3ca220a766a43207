"""Elementary ufuncs against NumPy on 1e6 contiguous elements: exp, log,
tanh and power over float64 (target 2x NumPy's speed), float32 (1x) and
float16 (2x), and the other functions of the family for information."""

import numpy as np

import tembrolix

N = 1_000_000


def _data(dtype, low, high, seed):
    rng = np.random.default_rng(seed)
    return rng.uniform(low, high, N).astype(dtype)


# (name, NumPy peer, argument ranges, target per type)
UNARY = [
    ("exp", np.exp, (-10, 10), True),
    ("log", np.log, (1e-3, 1e3), True),
    ("tanh", np.tanh, (-5, 5), True),
    ("expm1", np.expm1, (-5, 5), False),
    ("log1p", np.log1p, (-0.5, 10), False),
    ("log2", np.log2, (1e-3, 1e3), False),
    ("log10", np.log10, (1e-3, 1e3), False),
    ("sinh", np.sinh, (-5, 5), False),
    ("cosh", np.cosh, (-5, 5), False),
    ("arcsinh", np.arcsinh, (-5, 5), False),
    ("arccosh", np.arccosh, (1, 50), False),
    ("arctanh", np.arctanh, (-0.99, 0.99), False),
    ("sqrt", np.sqrt, (0, 100), False),
    ("cbrt", np.cbrt, (-100, 100), False),
]

TARGETS = {np.float64: 2.0, np.float32: 1.0, np.float16: 2.0}


def cases():
    for dtype in (np.float64, np.float32, np.float16):
        tname = np.dtype(dtype).name
        for name, peer, (low, high), targeted in UNARY:
            x = _data(dtype, low, high, 1)
            ours = getattr(tembrolix, name)
            yield (f"{name} {tname}", lambda f=ours, x=x: f(x), lambda f=peer, x=x: f(x),
                   TARGETS[dtype] if targeted else 0.0)
        x = _data(dtype, 0.1, 10, 2)
        y = _data(dtype, -4, 4, 3)
        yield (f"power {tname}", lambda x=x, y=y: tembrolix.power(x, y), lambda x=x, y=y: np.power(x, y),
               TARGETS[dtype])
        a = _data(dtype, -100, 100, 4)
        b = _data(dtype, -100, 100, 5)
        yield (f"hypot {tname}", lambda: tembrolix.hypot(a, b), lambda: np.hypot(a, b), 0.0)
