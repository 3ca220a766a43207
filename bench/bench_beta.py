"""betainc and betaincinv against scipy.special on 1e6 float64 values: shapes
log-uniform in [0.1, 100] and x or p uniform in (0, 1), all three as arrays
(target 1.5x for betainc, 2x for betaincinv); for information also with
scalar shapes over an array of x or p, the call a distribution's cdf or
quantile makes."""

import numpy as np
import scipy.special as sc

import tembrolix

N = 1_000_000


def _grid(seed):
    rng = np.random.default_rng(seed)
    a = np.exp(rng.uniform(np.log(0.1), np.log(100), N))
    b = np.exp(rng.uniform(np.log(0.1), np.log(100), N))
    return a, b, rng.uniform(0, 1, N)


def cases():
    a, b, x = _grid(1)
    yield ("betainc float64", lambda: tembrolix.betainc(a, b, x), lambda: sc.betainc(a, b, x), 1.5)
    yield ("betaincinv float64", lambda: tembrolix.betaincinv(a, b, x), lambda: sc.betaincinv(a, b, x), 2.0)
    yield ("betainc float64, scalar shapes", lambda: tembrolix.betainc(2.5, 7.0, x),
           lambda: sc.betainc(2.5, 7.0, x), 0.0)
    yield ("betaincinv float64, scalar shapes", lambda: tembrolix.betaincinv(2.5, 7.0, x),
           lambda: sc.betaincinv(2.5, 7.0, x), 0.0)
