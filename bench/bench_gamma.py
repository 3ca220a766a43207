"""gamma, gammaln, loggamma, binom and lambertw against scipy.special on 1e6
float64 (complex128 for loggamma) elements: gamma and gammaln 1x, lambertw
2x, loggamma 1.5x, binom 2x; float32 and float16 for information."""

import numpy as np
import scipy.special as sc

import tembrolix

N = 1_000_000


def _data(dtype, low, high, seed):
    rng = np.random.default_rng(seed)
    return rng.uniform(low, high, N).astype(dtype)


def _available(name):
    return name in tembrolix.__all__ if hasattr(tembrolix, "__all__") else hasattr(tembrolix, name)


def cases():
    # (name, SciPy peer, argument range, float64 target)
    unary = [
        ("gamma", sc.gamma, (-20, 30), 1.0),
        ("gammaln", sc.gammaln, (-20, 200), 1.0),
        ("lambertw", sc.lambertw, (-0.3, 50), 2.0),
    ]
    for name, peer, (low, high), target in unary:
        if not hasattr(tembrolix, name):
            continue
        ours = getattr(tembrolix, name)
        for dtype in (np.float64, np.float32, np.float16):
            x = _data(dtype, low, high, 1)
            yield (f"{name} {np.dtype(dtype).name}", lambda f=ours, x=x: f(x), lambda f=peer, x=x: f(x),
                   target if dtype == np.float64 else 0.0)
    if hasattr(tembrolix, "binom"):
        n = np.floor(_data(np.float64, 0, 60, 2))
        k = np.floor(_data(np.float64, 0, 30, 3))
        yield ("binom float64 integral", lambda: tembrolix.binom(n, k), lambda: sc.binom(n, k), 2.0)
        nr = _data(np.float64, -20, 60, 4)
        kr = _data(np.float64, -5, 30, 5)
        yield ("binom float64 real", lambda: tembrolix.binom(nr, kr), lambda: sc.binom(nr, kr), 2.0)
    if hasattr(tembrolix, "loggamma"):
        z = _data(np.float64, -20, 20, 6) + 1j * _data(np.float64, -20, 20, 7)
        try:
            tembrolix.loggamma(z[:1])
        except TypeError:
            return
        yield ("loggamma complex128", lambda: tembrolix.loggamma(z), lambda: sc.loggamma(z), 1.5)
