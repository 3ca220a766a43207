"""Tolerant comparisons, floor, int64 remainder and gcd against NumPy.

The tolerant operations are measured against NumPy's way of getting the same
answer (np.isclose, or np.floor with an np.isclose step) and against NumPy's
exact operation, which does less work: there the target is to stay within 2x.
"""

import numpy as np

import tembrolix as tx

N = 10**6


def cases():
    rng = np.random.default_rng(0)
    x = rng.standard_normal(N) * 100
    y = x * (1 + rng.choice([0.0, 1e-15, 1e-10], N))
    ct = tx.CT

    def numpy_tolerant_equal():
        return np.isclose(x, y, rtol=ct, atol=0)

    def numpy_tolerant_less():
        return (x < y) & ~np.isclose(x, y, rtol=ct, atol=0)

    def numpy_tolerant_floor():
        f = np.floor(x)
        u = f + 1
        return np.where(np.isclose(u, x, rtol=ct, atol=0), u, f)

    yield "equal float64 1e6, ct 1e-14 vs np.isclose", lambda: tx.equal(x, y, ct), numpy_tolerant_equal, 5.0
    yield "equal float64 1e6, ct 1e-14 vs exact np.equal", lambda: tx.equal(x, y, ct), lambda: np.equal(x, y), 0.5
    yield "less float64 1e6, ct 1e-14 vs np.isclose", lambda: tx.less(x, y, ct), numpy_tolerant_less, 5.0
    yield "less float64 1e6, ct 1e-14 vs exact np.less", lambda: tx.less(x, y, ct), lambda: np.less(x, y), 0.5
    yield "floor float64 1e6, ct 1e-14 vs np.floor + np.isclose", lambda: tx.floor(x, ct), numpy_tolerant_floor, 5.0
    yield "floor float64 1e6, ct 1e-14 vs exact np.floor", lambda: tx.floor(x, ct), lambda: np.floor(x), 0.5

    a = rng.integers(-(2**62), 2**62, N)
    b = rng.integers(-(2**62), 2**62, N)
    seven = np.int64(7)
    yield "remainder int64 1e6 by broadcast 7", lambda: tx.remainder(a, seven, ct), lambda: np.remainder(a, seven), 1.5
    big = np.int64(1000000007)
    yield "remainder int64 1e6 by broadcast 1e9+7", lambda: tx.remainder(a, big, ct), lambda: np.remainder(a, big), 1.5
    yield "gcd int64 1e6", lambda: tx.gcd(a, b, ct), lambda: np.gcd(a, b), 1.0
