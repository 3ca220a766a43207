"""Error functions and the incomplete gamma pair against scipy.special on 1e6
float64 values: erf and erfc (target 1x SciPy's speed), erfinv (2x),
gammainc (1.5x), gammaincinv (2x); erfcinv and gammaincc for information."""

import numpy as np
import scipy.special as sc

import tembrolix

N = 1_000_000


def _uniform(low, high, seed):
    return np.random.default_rng(seed).uniform(low, high, N)


def cases():
    x = _uniform(-5, 5, 1)
    p = _uniform(-1, 1, 2)
    q = _uniform(0, 2, 3)
    a = _uniform(0.1, 20, 4)
    g = _uniform(0, 25, 5)
    u = _uniform(0, 1, 6)
    unary = [("erf", x, 1.0), ("erfc", x, 1.0), ("erfinv", p, 2.0), ("erfcinv", q, 0.0)]
    for name, data, target in unary:
        ours, peer = getattr(tembrolix, name), getattr(sc, name)
        yield (f"{name} float64", lambda f=ours, d=data: f(d), lambda f=peer, d=data: f(d), target)
    binary = [("gammainc", g, 1.5), ("gammaincc", g, 0.0), ("gammaincinv", u, 2.0)]
    for name, second, target in binary:
        ours, peer = getattr(tembrolix, name), getattr(sc, name)
        yield (f"{name} float64", lambda f=ours, s=second: f(a, s), lambda f=peer, s=second: f(a, s), target)
