"""erf, erfc, erfinv, erfcinv, gammainc, gammaincc and gammaincinv: accuracy
against mpmath (ulps for erf and erfc, round trips for the inverses,
relative error on the directly computed side of the incomplete gamma pair),
agreement with scipy.special on random grids, the points where the plain
loops fail, the float32 and float16 paths, and the invalid-operation
warning of every domain error."""

import importlib.util
import math
import pathlib
import re

import mpmath
import numpy as np
import pytest
import scipy.special as sc

import tembrolix as t

mpmath.mp.prec = 160
RNG = np.random.default_rng(13)
ROOT = pathlib.Path(__file__).resolve().parents[2]


def ulp_error(computed, exact):
    c = float(computed)
    if exact == 0:
        return 0.0 if c == 0 else math.inf
    if math.isnan(c) or math.isinf(c):
        return math.inf
    e = max(int(mpmath.floor(mpmath.log(abs(exact), 2))), -1022)
    return float(abs(mpmath.mpf(c) - exact) / mpmath.mpf(2) ** (e - 52))


def worst(pairs):
    return max(pairs, key=lambda p: p[0], default=(0.0, None))


# ---------------------------------------------------------------------------
# erf and erfc.

ERF_GRID = np.concatenate([
    RNG.uniform(-6, 6, 3000), 10.0 ** RNG.uniform(-310, 0.5, 400), -(10.0 ** RNG.uniform(-310, 0.5, 200)),
    RNG.uniform(0.8, 1.3, 300), RNG.uniform(2.8, 2.9, 100), RNG.uniform(5.9, 6.1, 50),
    np.array([0.84375, 0.84374999999999989, 1.25, 1.2499999999999998, 2.857142857142857,
              2.8571428571428568, 0.25, 0.24999999999999997, 5e-324, 2.2250738585072014e-308]),
])
ERFC_GRID = np.concatenate([ERF_GRID, RNG.uniform(6, 27.3, 1000), -RNG.uniform(0, 28, 200)])


def test_erf_erfc_table():
    x = np.array([0.0, -0.0, 6.0, -6.0, np.inf, -np.inf, 5.999, np.nan])
    assert list(t.erf(x)[:7]) == [0.0, -0.0, 1.0, -1.0, 1.0, -1.0, 1.0]
    assert np.signbit(t.erf(-0.0)) and np.isnan(t.erf(np.nan))
    c = t.erfc(np.array([0.0, -0.0, 27.5, 28.0, -28.0, np.inf, -np.inf]))
    assert list(c) == [1.0, 1.0, 0.0, 0.0, 2.0, 0.0, 2.0]
    assert t.erfc(-1.0) == 2.0 - t.erfc(1.0)
    assert 0 < t.erfc(27.0) < 2.2250738585072014e-308 < t.erfc(26.5)
    assert t.erf(np.float32(4)) == 1 and t.erfc(np.float32(-30)) == 2 and t.erfc(np.float32(30)) == 0


# Regions of erf and erfc, with the worst error their formulas allow: within
# 2 ulps except where the fixed formulas themselves carry a little more.
# erf beyond 1.25 is 1 - e^(-s) with s from the E1 fit (2.11 ulps at worst,
# near 1.273); erfc on [0.25, 0.84375) is fdlibm's 0.5 - ((x - 0.5) + x y)
# (2.2 near 0.83), and beyond 1.25 e^D / a, whose exponent D carries the
# roundings of R/S and of (z - a)(a + z) and whose exponential and division
# round once more (3.2 ulps at worst).
ERF_REGIONS = [
    ("erf", -1.25, 1.25, 2.0), ("erf", 1.25, 6.0, 2.25), ("erf", -6.0, -1.25, 2.25),
    ("erfc", -1.25, 0.25, 2.0), ("erfc", 0.25, 1.25, 2.25), ("erfc", 1.25, 27.3, 3.5), ("erfc", -28.0, -1.25, 2.0),
]


@pytest.mark.parametrize("name, low, high, bound", ERF_REGIONS)
def test_erf_erfc_ulps_by_region(name, low, high, bound):
    grid = ERF_GRID if name == "erf" else ERFC_GRID
    grid = np.concatenate([grid[(grid >= low) & (grid < high)], RNG.uniform(low, high, 1500)])
    exact = getattr(mpmath, name)
    e, x = worst((ulp_error(r, exact(mpmath.mpf(float(x)))), x) for x, r in zip(grid, getattr(t, name)(grid)))
    print(f"{name} float64 on [{low}, {high}): worst {e:.3f} ulp at {x!r}")
    assert e <= bound


def test_error_functions_agree_with_scipy():
    x = RNG.uniform(-8, 8, 200000)
    assert np.allclose(t.erf(x), sc.erf(x), rtol=4.5e-16, atol=0)
    # SciPy's erfc (Cephes) is itself off by a few 1e-15 in the tail.
    assert np.allclose(t.erfc(x), sc.erfc(x), rtol=1e-14, atol=0)
    p = RNG.uniform(-1, 1, 200000)
    assert np.allclose(t.erfinv(p), sc.erfinv(p), rtol=2e-15, atol=1e-300)
    q = np.concatenate([RNG.uniform(0, 2, 100000), 10.0 ** RNG.uniform(-300, 0, 100000)])
    assert np.allclose(t.erfcinv(q), sc.erfcinv(q), rtol=2e-15, atol=1e-300)


@pytest.mark.parametrize("name", ["erf", "erfc"])
def test_erf_erfc_float32_and_float16(name):
    x = RNG.uniform(-5, 5, 4000).astype(np.float32)
    ours = getattr(t, name)(x)
    assert ours.dtype == np.float32
    exact = getattr(sc, name)(x.astype(np.float64))
    scale = np.maximum(np.abs(exact), 1e-30 if name == "erf" else 0)
    tol = 4 * np.spacing(np.float32(1)) if name == "erf" else 4e-6
    assert np.max(np.abs(ours - exact) / np.where(scale > 0, scale, 1)) <= tol
    h = x.astype(np.float16)
    assert np.array_equal(getattr(t, name)(h), getattr(t, name)(h.astype(np.float32)).astype(np.float16),
                          equal_nan=True)


# ---------------------------------------------------------------------------
# erfinv and erfcinv.

def test_erfinv_table():
    with np.errstate(invalid="ignore"):
        r = t.erfinv(np.array([0.0, -0.0, 1.0, -1.0, 1.5]))
        c = t.erfcinv(np.array([0.0, 2.0, 1.0, -0.1, 2.1]))
    assert list(r[:4]) == [0.0, -0.0, np.inf, -np.inf] and np.signbit(r[1]) and np.isnan(r[4])
    assert list(c[:3]) == [np.inf, -np.inf, 0.0] and np.isnan(c[3:]).all()
    for dtype in (np.float32, np.float16):
        z = t.erfinv(np.array([0.0, -0.0, 1.0, -1.0], dtype))
        assert z.dtype == dtype and list(z) == [0.0, -0.0, np.inf, -np.inf] and np.signbit(z[1])
    assert np.isfinite(t.erfcinv(np.float32(1e-45)))


def test_erfinv_erfcinv_accuracy():
    p = np.concatenate([RNG.uniform(-1, 1, 1500), 1 - 10.0 ** RNG.uniform(-15, -0.3, 300),
                        np.array([0.5, 0.5000000000000001, 0.4999999999999999])])
    q = np.concatenate([10.0 ** RNG.uniform(-300, 0.3, 1500), 2 - 10.0 ** RNG.uniform(-15, -0.2, 300),
                        np.array([1e-300, 1e-40, 3.7e-44, 3.8e-44, 0.5, 1.5])])
    e1 = worst((ulp_error(r, mpmath.erfinv(mpmath.mpf(float(v)))), v) for v, r in zip(p, t.erfinv(p)))
    e2 = worst((ulp_error(r, mp_erfcinv(v)), v) for v, r in zip(q, t.erfcinv(q)))
    print(f"erfinv float64: worst {e1[0]:.3f} ulp at {e1[1]!r}; erfcinv: {e2[0]:.3f} ulp at {e2[1]!r}")
    assert e1[0] <= 4 and e2[0] <= 4
    # Round trips through the forward functions.
    mid = p[np.abs(p) < 0.999]
    assert np.max(np.abs(t.erf(t.erfinv(mid)) - mid)) <= 4e-16
    small = q[(q > 1e-300) & (q < 1)]
    d = t.erfcinv(small)
    # One ulp of d moves erfc(d) by about 2 d^2 ulps.
    assert np.all(np.abs(t.erfc(d) / small - 1) <= 4.5e-16 * (1 + 2 * d * d))
    # Below the normal range erfc(d) itself carries fewer digits, and so
    # does the Halley correction built on it.
    sub = np.array([1e-310, 1e-320, 5e-324])
    assert all(abs(r / float(mp_erfcinv(v)) - 1) < 1e-4 for v, r in zip(sub, t.erfcinv(sub)))


def test_erfinv_float32_start_only():
    x = RNG.uniform(-0.999, 0.999, 4000).astype(np.float32)
    r = t.erfinv(x)
    assert r.dtype == np.float32
    assert np.max(np.abs(r - sc.erfinv(x.astype(np.float64))) / np.abs(sc.erfinv(x.astype(np.float64)))) < 2e-6
    q = (10.0 ** RNG.uniform(-30, 0.3, 2000)).astype(np.float32)
    assert np.max(np.abs(t.erfcinv(q) / sc.erfcinv(q.astype(np.float64)) - 1)) < 2e-6


# ---------------------------------------------------------------------------
# gammainc and gammaincc.

def mp_pq(a, x):
    """P and Q, each from its own integral so that neither loses digits."""
    a, x = mpmath.mpf(float(a)), mpmath.mpf(float(x))
    return mpmath.gammainc(a, 0, x, regularized=True), mpmath.gammainc(a, x, mpmath.inf, regularized=True)


def mp_erfcinv(q):
    """erfcinv(q) = erfinv(1 - q), with the precision that 1 - q needs."""
    q = float(q)
    bits = 160 + max(0, -math.frexp(q)[1]) if q < 1 else 160
    with mpmath.workprec(bits):
        return +(-mpmath.erfinv(mpmath.mpf(q) - 1))


def test_gammainc_table():
    assert t.gammainc(2.0, 0.0) == 0 and t.gammaincc(2.0, 0.0) == 1
    assert t.gammainc(2.0, np.inf) == 1 and t.gammaincc(2.0, np.inf) == 0
    x = np.array([1e-3, 0.5, 1.0, 4.0, 30.0])
    assert np.allclose(t.gammainc(1.0, x), -np.expm1(-x), rtol=3e-16, atol=0)
    assert np.allclose(t.gammainc(0.5, x), t.erf(np.sqrt(x)), rtol=4e-16, atol=0)
    assert t.gammainc(1000.0, 1.0) == 0 and t.gammaincc(1000.0, 1.0) == 1


def test_gammainc_accuracy():
    a = np.concatenate([10.0 ** RNG.uniform(-3, 3, 700), RNG.uniform(0.5, 30, 300)])
    x = a * 10.0 ** RNG.uniform(-1, 1, a.size)
    x[:100] = a[:100] * RNG.uniform(0.97, 1.03, 100)
    p, q = t.gammainc(a, x), t.gammaincc(a, x)
    rel, absolute = [], []
    for ai, xi, pi, qi in zip(a, x, p, q):
        mp, mq = mp_pq(ai, xi)
        series = xi < ai + 1
        computed, exact, other, other_exact = (pi, mp, qi, mq) if series else (qi, mq, pi, mp)
        if exact > 1e-290:
            rel.append((abs(computed - exact) / exact, (ai, xi)))
        absolute.append((abs(other - other_exact), (ai, xi)))
    (er, wr), (ea, wa) = worst(rel), worst(absolute)
    print(f"gammainc: worst relative {float(er):.3g} at {wr}, complement absolute {float(ea):.3g} at {wa}")
    assert er <= 2e-14 and ea <= 2e-14


@pytest.mark.parametrize("a, x, p", [
    (1e10, 1e10 - 1, mpmath.mpf("0.4999973403847972")),
    (1e12, 1e12 + 1e4, None),
    (1e13, 1e13, None),
    (1e14, 1e14 + 1e7, None),
    (1e30, 1e30, None),
])
def test_gammainc_large_a_near_x(a, x, p):
    # Neither loop converges near x = a for large a (the Temme region).
    if p is None:
        with mpmath.workdps(60):
            # mpmath's upper integral converges there; at x = a = 1e30 the
            # expansion's first terms are exact to far below float64.
            p = 1 - mpmath.gammainc(mpmath.mpf(a), mpmath.mpf(x), mpmath.inf, regularized=True) if a < 1e20 else \
                mpmath.mpf(0.5) + 1 / (3 * mpmath.sqrt(2 * mpmath.pi * a))
    assert abs(t.gammainc(a, x) - p) <= 1e-13 * p
    assert abs(t.gammaincc(a, x) - (1 - p)) <= 1e-13


def test_gammainc_huge_x_and_tiny_a():
    assert t.gammainc(1.0, 1.2e77) == 1 and t.gammainc(2.0, 1e100) == 1 and t.gammaincc(2.0, 1e100) == 0
    # Q(a, x) -> a E1(x) as a -> 0; on the series side Q is 1 - P, good to
    # an absolute 2^-53.
    assert t.gammainc(1e-310, 0.5) == 1
    assert abs(t.gammaincc(1e-310, 0.5) - 1e-310 * float(mpmath.e1(0.5))) <= 2.0 ** -53
    assert abs(t.gammaincc(1e-308, 0.9) - 1e-308 * float(mpmath.e1(0.9))) <= 2.0 ** -53
    assert abs(t.gammainc(1e-308, 0.9) - 1) <= 2e-16 and np.isfinite(t.gammaincc(1e-308, 0.9))
    assert abs(t.gammainc(5e-324, 0.5) - 1) <= 2e-16


def test_gammainc_agrees_with_scipy():
    a = RNG.uniform(0.01, 50, 20000)
    x = RNG.uniform(0, 80, 20000)
    assert np.allclose(t.gammainc(a, x), sc.gammainc(a, x), rtol=1e-12, atol=1e-15)
    assert np.allclose(t.gammaincc(a, x), sc.gammaincc(a, x), rtol=1e-12, atol=1e-15)
    a32, x32 = a.astype(np.float32), x.astype(np.float32)
    r32 = t.gammainc(a32, x32)
    assert r32.dtype == np.float32
    assert np.allclose(r32, sc.gammainc(a32.astype(float), x32.astype(float)), rtol=2e-6, atol=2e-7)
    a16, x16 = a32[:3000].astype(np.float16), x32[:3000].astype(np.float16)
    assert np.array_equal(t.gammaincc(a16, x16), t.gammaincc(a16.astype(np.float32), x16.astype(np.float32))
                          .astype(np.float16))


def test_temme_coefficients_match_their_generator():
    spec = importlib.util.spec_from_file_location("gen", ROOT / "tools" / "gen_temme_coefficients.py")
    gen = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(gen)
    source = (ROOT / "src" / "transcendental" / "incomplete_gamma.cpp").read_text()
    for k, ck in enumerate(gen.coefficients()):
        body = re.search(rf"temme_c{k}\[\d+\] = \{{(.*?)\}};", source, re.S).group(1)
        values = [float(v) for v in body.replace("\n", " ").split(",") if v.strip()]
        assert values == [float(c) for c in reversed(ck)]


# ---------------------------------------------------------------------------
# gammaincinv.

def test_gammaincinv_table():
    for a in (1e-20, 0.5, 1.0, 3.0, 1e4):
        assert t.gammaincinv(a, 0.0) == 0 and t.gammaincinv(a, 1.0) == np.inf
    assert abs(t.gammaincinv(1.0, 0.5) - math.log(2)) <= 1.5e-8 * math.log(2)
    # The small-p start (exact identity P(2, x) ~ x^2/2 there; mpmath for a = 30).
    assert abs(t.gammaincinv(2.0, 1e-30) / (math.sqrt(2) * 1e-15) - 1) <= 1e-8
    root = mpmath.findroot(lambda v: mpmath.gammainc(30, 0, v, regularized=True) - mpmath.mpf("1e-45"), 0.38)
    assert abs(t.gammaincinv(30.0, 1e-45) / float(root) - 1) <= 1e-8


def test_gammaincinv_round_trip_and_scipy():
    a = 10.0 ** RNG.uniform(-2, 3, 3000)
    p = RNG.uniform(0, 1, 3000)
    x = t.gammaincinv(a, p)
    # Where the inverse lies below the normal range (small a and p) its rounding
    # moves P by more than the bound.
    ok = (p > 1e-300) & (p < 1 - 1e-12) & (x >= np.finfo(float).tiny)
    back = t.gammainc(a[ok], x[ok])
    assert np.max(np.abs(back - p[ok]) / np.minimum(p[ok], 1 - p[ok])) < 1e-6
    assert np.allclose(x, sc.gammaincinv(a, p), rtol=5e-8, atol=0)
    x32 = t.gammaincinv(a.astype(np.float32), p.astype(np.float32))
    assert x32.dtype == np.float32
    ref = t.gammaincinv(a.astype(np.float32).astype(float), p.astype(np.float32).astype(float))
    assert np.array_equal(x32, ref.astype(np.float32))


# ---------------------------------------------------------------------------
# Domain errors: NaN and NumPy's invalid-value warning; a NaN input gives NaN
# without the warning.

@pytest.mark.parametrize("name, args", [
    ("erfinv", (1.5,)), ("erfinv", (-1.01,)), ("erfcinv", (-0.1,)), ("erfcinv", (2.1,)),
    ("gammainc", (0.0, 1.0)), ("gammainc", (-1.0, 1.0)), ("gammainc", (np.inf, 1.0)), ("gammainc", (1.0, -1.0)),
    ("gammaincc", (0.0, 1.0)), ("gammaincc", (2.0, -0.5)),
    ("gammaincinv", (0.0, 0.5)), ("gammaincinv", (-2.0, 0.5)), ("gammaincinv", (np.inf, 0.5)),
    ("gammaincinv", (1.0, 1.5)), ("gammaincinv", (1.0, -0.1)),
])
@pytest.mark.parametrize("dtype", [np.float64, np.float32, np.float16])
def test_domain_errors_warn(name, args, dtype):
    f = getattr(t, name)
    arrays = [np.full(5, v, dtype) for v in args]
    with np.errstate(invalid="raise"):
        with pytest.raises(FloatingPointError):
            f(*arrays)
    with np.errstate(invalid="ignore"):
        assert np.isnan(f(*arrays)).all()
    with np.errstate(invalid="raise"):
        assert np.isnan(f(*[np.full(5, np.nan, dtype)] + arrays[1:])).all()


@pytest.mark.parametrize("name", ["erf", "erfc"])
def test_erf_never_warns(name):
    with np.errstate(all="raise"):
        getattr(t, name)(np.array([np.nan, np.inf, -np.inf, 1e308, 5e-324]))
