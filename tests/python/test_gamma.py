"""gamma, gammaln, loggamma, binom and lambertw: table values, accuracy against
mpmath in units in the last place (absolute error near the zeros of ln Γ),
agreement with scipy.special on random points, and the invalid-operation
warnings of the NaN-rule loops."""

import math

import mpmath
import numpy as np
import pytest
import scipy.special as sc

import tembrolix as t

mpmath.mp.prec = 160
INFO = {np.float64: (53, -1022), np.float32: (24, -126), np.float16: (11, -14)}
RNG = np.random.default_rng(12)


def ulp_error(computed, exact, dtype=np.float64):
    """|computed - exact| in ulps of the exact value in `dtype`; 0 where both
    overflow alike, inf where only one does."""
    p, emin = INFO[dtype]
    big = float(np.finfo(dtype).max)
    c = float(computed)
    # Values from the largest finite number plus half its ulp on round to inf.
    if mpmath.isinf(exact) or abs(exact) >= mpmath.mpf(big) * (1 + mpmath.mpf(2) ** -(p + 1)):
        return 0.0 if np.isinf(c) and (c > 0) == (exact > 0) else math.inf
    if math.isnan(c) or math.isinf(c):
        return math.inf
    if exact == 0:
        return 0.0 if c == 0 else math.inf
    e = max(int(mpmath.floor(mpmath.log(abs(exact), 2))), emin)
    return float(abs(mpmath.mpf(c) - exact) / mpmath.mpf(2) ** (e - p + 1))


def worst(pairs):
    """The largest error and its argument from (error, argument) pairs."""
    return max(pairs, key=lambda p: p[0], default=(0.0, None))


def is_pole(x):
    return x <= 0 and x == math.floor(x)


# Hard places: near the poles and the zeros of ln Γ at 1 and 2, tiny and huge
# arguments, overflow thresholds, subnormals.
GAMMA_GRID = np.concatenate([
    RNG.uniform(-180, 180, 1500), RNG.uniform(0, 3, 1000), RNG.uniform(-6, 0, 500),
    10.0 ** RNG.uniform(-300, 2.2, 500), RNG.uniform(0.5, 171.6, 500),
    np.array([-3 + 1e-9, -3 - 1e-9, -1e-10, 1e-10, 1 + 2**-40, 2 - 2**-40, 171.62, 0.5, 1.5, 2.5,
              -0.5, -170.5, -100.5, 1e-308, 2.5e-308, -1e-308]),
])


# ---------------------------------------------------------------------------
# gamma and gammaln, real.

def test_gamma_values():
    x = np.array([1, 5, 0.5, -0.5, 171.6, 171.8, 0.0, -0.0, np.inf, 5e-324, -5e-324, 2.0**-1023])
    with np.errstate(all="ignore"):
        r = t.gamma(x)
    assert abs(r[0] - 1) <= 2.3e-16 and abs(r[1] - 24) <= 1.5e-14
    assert abs(r[2] - math.sqrt(math.pi)) <= 7e-16 and abs(r[3] + 2 * math.sqrt(math.pi)) <= 2e-15
    assert np.isfinite(r[4]) and r[5] == np.inf
    assert r[6] == np.inf and r[7] == -np.inf and r[8] == np.inf
    assert r[9] == np.inf and r[10] == -np.inf and r[11] == 2.0**1023
    assert t.gamma(np.float32(36)) == np.inf and t.gamma(np.float32(-0.5)) == np.float32(-3.5449078)
    assert t.gammaln(np.float32(-2.5)) == np.float32(-0.056243718)
    assert t.gammaln(1e-20) == 46.051701859880914 and t.gammaln(-1e-20) == 46.051701859880914
    for pole in (0.0, -0.0, -3.0, np.inf, -np.inf):
        assert t.gammaln(pole) == np.inf


def test_gamma_of_tiny_arguments_is_the_reciprocal():
    """Below the normal range Γ(x) = 1/x - γ + ... rounds to 1/x: correctly
    rounded and signed, infinite where 1/x overflows."""
    x = np.concatenate([10.0 ** RNG.uniform(-323.5, -307.66, 400), [5e-324, 2e-311, 1.9e-311, 5.6e-309, 2.2e-308]])
    x = np.concatenate([x, -x])
    with np.errstate(over="ignore", divide="ignore"):
        np.testing.assert_array_equal(t.gamma(x), 1.0 / x)


def test_gamma_accuracy_float64():
    errors = []
    for x, r in zip(GAMMA_GRID, t.gamma(GAMMA_GRID)):
        if not is_pole(x):
            errors.append((ulp_error(r, mpmath.gamma(mpmath.mpf(float(x)))), x))
    e, x = worst(errors)
    print(f"gamma float64: worst {e:.2f} ulp at {x!r}")
    # exp_core's degree-10 polynomial alone reaches 2.4 ulps; the products
    # with the Lanczos sum add a little.
    assert e <= 4.5


def test_gammaln_accuracy_float64():
    """Relative error away from the zeros of ln Γ (|ln Γ| >= 1), split at the
    reflection x = 1/2; absolute error (in 2^-52) where |ln Γ| < 1."""
    far, reflected, absolute = [], [], []
    for x, r in zip(GAMMA_GRID, t.gammaln(GAMMA_GRID)):
        if is_pole(x):
            assert r == np.inf
            continue
        exact = mpmath.log(abs(mpmath.gamma(mpmath.mpf(float(x)))))
        if abs(exact) < 1:
            absolute.append((float(abs(mpmath.mpf(float(r)) - exact) / mpmath.mpf(2) ** -52), x))
        elif x >= 0.5:
            far.append((ulp_error(r, exact), x))
        else:
            reflected.append((ulp_error(r, exact), x))
    (er, xr), (ef, xf), (ea, xa) = worst(far), worst(reflected), worst(absolute)
    print(f"gammaln float64: worst {er:.2f} ulp at {xr!r} for x >= 1/2, {ef:.2f} ulp at {xf!r} below 1/2, "
          f"absolute {ea:.2f} x 2^-52 at {xa!r} where |ln Γ| < 1")
    # The Lanczos term in plain float64 and exp_core's polynomial bound
    # these, not the double-double parts.
    assert er <= 4.0
    assert ef <= 9.0
    assert ea <= 6.0


@pytest.mark.parametrize("dtype", [np.float32, np.float16])
def test_gamma_gammaln_accuracy_narrow(dtype):
    if dtype == np.float16:
        bits = np.arange(0, 2**16, dtype=np.uint16)
        x = bits.view(np.float16)
        x = x[np.isfinite(x)]
    else:
        x = np.concatenate([RNG.uniform(-40, 40, 2000), RNG.uniform(0, 3, 1000)]).astype(np.float32)
    with np.errstate(all="ignore"):
        g, gl = t.gamma(x), t.gammaln(x)
    assert g.dtype == dtype and gl.dtype == dtype
    eg, el = [], []
    for xi, a, b in zip(x.astype(np.float64), g, gl):
        if is_pole(xi):
            continue
        exact = mpmath.gamma(mpmath.mpf(float(xi)))
        eg.append((ulp_error(a, exact, dtype), xi))
        lg = mpmath.log(abs(exact))
        if abs(lg) >= 0.5:
            el.append((ulp_error(b, lg, dtype), xi))
        else:  # absolute error near the zeros, in ulps of 1/2
            el.append((float(abs(mpmath.mpf(float(b)) - lg) / mpmath.mpf(2) ** -INFO[dtype][0]), xi))
    (a, xa), (b, xb) = worst(eg), worst(el)
    print(f"{np.dtype(dtype).name}: gamma worst {a:.3f} ulp at {xa!r}, gammaln worst {b:.3f} ulp at {xb!r}")
    assert a <= 1.0 and b <= 1.0


def test_gamma_flags():
    with np.errstate(invalid="raise"):
        for dtype in (np.float16, np.float32, np.float64):
            with pytest.raises(FloatingPointError):
                t.gamma(np.array([2.0, -2.0], dtype=dtype))
            t.gamma(np.array([np.nan, 0.0, -0.0, 200.0], dtype=dtype))
            t.gammaln(np.array([0.0, -1.0, -np.inf, np.nan], dtype=dtype))


def test_gamma_gammaln_agree_with_scipy():
    x = np.concatenate([RNG.uniform(-170, 172, 20000), RNG.uniform(-5, 5, 20000)])
    assert np.allclose(t.gamma(x), sc.gamma(x), rtol=1e-13, atol=0)
    assert np.allclose(t.gammaln(x), sc.gammaln(x), rtol=1e-13, atol=1e-14)
    x32 = x.astype(np.float32)
    with np.errstate(over="ignore"):
        assert np.allclose(t.gamma(x32), sc.gamma(x32), rtol=3e-6, atol=0)
    assert np.allclose(t.gammaln(x32), sc.gammaln(x32), rtol=3e-6, atol=1e-6)
    # Deliberate differences, on the poles and infinities only: SciPy gives
    # Γ(-0) = +inf, Γ(-n) = +inf, Γ(-inf) = -inf and ln Γ(-inf) = -inf; here
    # Γ(-0) = -inf (1/x), Γ(-n) = Γ(-inf) = NaN with the invalid warning, and
    # ln Γ(-inf) = +inf like every other pole.
    special = np.array([0.0, -0.0, -1.0, -np.inf, np.inf])
    with np.errstate(all="ignore"):
        np.testing.assert_array_equal(t.gamma(special), [np.inf, -np.inf, np.nan, np.nan, np.inf])
        np.testing.assert_array_equal(sc.gamma(special), [np.inf, np.inf, np.inf, -np.inf, np.inf])
        np.testing.assert_array_equal(t.gammaln(special), [np.inf] * 5)
        np.testing.assert_array_equal(sc.gammaln(special), [np.inf, np.inf, np.inf, -np.inf, np.inf])


# ---------------------------------------------------------------------------
# lambertw, real.

E_INV = -0.36787944117144233  # the float64 nearest to -1/e


def _w(x):
    v = mpmath.lambertw(mpmath.mpf(float(x)))
    return v.real if isinstance(v, mpmath.mpc) else v


LAMBERTW_GRID = np.concatenate([
    RNG.uniform(E_INV, 0, 2000), E_INV + 10.0 ** RNG.uniform(-17, -0.5, 1500),
    10.0 ** RNG.uniform(-320, 308, 2000), -(10.0 ** RNG.uniform(-320, -0.5, 1000)), RNG.uniform(-0.37, 10, 1500),
    np.array([-0.875 / math.e, np.nextafter(-0.875 / math.e, 0), np.nextafter(-0.875 / math.e, -1),
              -0.5 / math.e, np.nextafter(-0.5 / math.e, 0), np.nextafter(-0.5 / math.e, -1),
              5e-324, -5e-324, 2.0**-54, -(2.0**-54), 1.0, math.e, 1e300, 1.7976931348623157e308]),
])
LAMBERTW_GRID = LAMBERTW_GRID[LAMBERTW_GRID >= E_INV]


def test_lambertw_values():
    x = np.array([0.0, -0.0, np.inf, -np.inf, np.nan, E_INV, -0.3679, 1.0, math.e, 1e300, 5e-324, -5e-324])
    with np.errstate(invalid="ignore"):
        r = t.lambertw(x)
    assert r[0] == 0 and not np.signbit(r[0]) and r[1] == 0 and np.signbit(r[1]) and r[2] == np.inf
    assert np.isnan(r[3]) and np.isnan(r[4]) and r[5] == -1 and np.isnan(r[6])
    assert abs(r[7] - 0.5671432904097838) <= 1.2e-16 and abs(r[8] - 1) <= 2.3e-16
    assert abs(r[9] - 684.2472086297608) <= 1.2e-13
    assert r[10] == 5e-324 and r[11] == -5e-324
    assert t.lambertw(np.float32(-0.36787945)) == -1
    with np.errstate(invalid="raise"):
        t.lambertw(np.array([np.nan, 1.0]))
        for dtype in (np.float16, np.float32, np.float64):
            with pytest.raises(FloatingPointError):
                t.lambertw(np.array([1.0, -1.0], dtype=dtype))


def test_lambertw_accuracy_float64():
    errors = [(ulp_error(r, _w(x)), x) for x, r in zip(LAMBERTW_GRID, t.lambertw(LAMBERTW_GRID))]
    e, x = worst(errors)
    print(f"lambertw float64: worst {e:.2f} ulp at {x!r}")
    # Two Fritsch steps without a final correction: their own roundings
    # leave up to about 3 ulps between -0.32 and -0.18.
    assert e <= 3.0


@pytest.mark.parametrize("dtype", [np.float32, np.float16])
def test_lambertw_accuracy_narrow(dtype):
    if dtype == np.float16:
        x = np.arange(0, 2**16, dtype=np.uint16).view(np.float16)
    else:
        with np.errstate(over="ignore"):
            x = LAMBERTW_GRID.astype(np.float32)
    x = x[np.isfinite(x) & (x.astype(np.float64) >= -0.36787944)]
    r = t.lambertw(x)
    assert r.dtype == dtype
    e, xw = worst((ulp_error(ri, _w(xi), dtype), xi) for xi, ri in zip(x.astype(np.float64), r))
    print(f"lambertw {np.dtype(dtype).name}: worst {e:.3f} ulp at {xw!r}")
    assert e <= 0.501


def test_lambertw_agrees_with_scipy():
    x = np.concatenate([RNG.uniform(-0.36, 0, 20000), RNG.uniform(0, 1e4, 20000), 10.0 ** RNG.uniform(-300, 300, 5000)])
    assert np.allclose(t.lambertw(x), sc.lambertw(x).real, rtol=1e-14, atol=0)
    x32 = x[x < 3e38].astype(np.float32)
    assert np.allclose(t.lambertw(x32), sc.lambertw(x32).real, rtol=2e-7, atol=0)
    # Deliberate differences: SciPy returns the complex W, whose real part is
    # finite below -1/e and +inf at -inf, and gives NaN at the float64 -1/e;
    # here a real x below -1/e and -inf give NaN with the invalid warning, and
    # the float64 -1/e gives -1.
    with np.errstate(invalid="ignore"):
        ours = t.lambertw(np.array([-0.3679, -np.inf, E_INV]))
    theirs = sc.lambertw(np.array([-0.3679, -np.inf, E_INV]))
    assert np.isnan(ours[0]) and np.isfinite(theirs[0].real)
    assert np.isnan(ours[1]) and theirs[1].real == np.inf
    assert ours[2] == -1 and np.isnan(theirs[2].real)


def test_lambertw_series_is_generated():
    import pathlib
    import subprocess
    import sys

    repo = pathlib.Path(__file__).resolve().parents[2]
    text = subprocess.run([sys.executable, str(repo / "tools/gen_lambertw_series.py")], check=True,
                          capture_output=True, text=True).stdout
    assert text == (repo / "src/transcendental/lambertw_series.hpp").read_text()


# ---------------------------------------------------------------------------
# loggamma and gamma, complex.

def _part_error(computed, exact, eps):
    """Error of one part: in units of eps times the part where it is at least
    1 in magnitude, absolute (in eps) where it is smaller."""
    scale = max(abs(exact), mpmath.mpf(1))
    return float(abs(mpmath.mpf(float(computed)) - exact) / (scale * eps))


COMPLEX_GRID = np.concatenate([
    RNG.uniform(-20, 20, 1500) + 1j * RNG.uniform(-20, 20, 1500),
    RNG.uniform(-0.5, 8, 800) + 1j * RNG.uniform(-8, 8, 800),
    RNG.uniform(-6, 0.2, 500) + 1j * 10.0 ** RNG.uniform(-12, 0, 500),
    10.0 ** RNG.uniform(-5, 3, 300) * np.exp(1j * RNG.uniform(-3.1, 3.1, 300)),
    np.array([0.1, 0.09999999999999999, 3 + 7j, 0.05 + 7j, -0.2 + 7j, 2 + 6.9999j, -2.5 + 1e-300j, 1 + 1e-10j]),
])


def test_loggamma_values():
    z = np.array([-0.5 + 0j, complex(-0.5, -0.0), -1.5 + 0j, 0j, complex(-0.0, 0), -3 + 0j, complex(-3, -0.0),
                  complex(np.inf, 0), complex(1, np.nan)])
    with np.errstate(invalid="ignore"):
        r = t.loggamma(z)
    assert abs(r[0].real - 1.2655121234846454) <= 7e-16 and r[0].imag == -math.pi
    assert r[1].imag == math.pi and abs(r[2].imag + 2 * math.pi) <= 1e-15
    assert all(np.isnan(v.real) and np.isnan(v.imag) for v in r[3:])
    with np.errstate(invalid="raise"):
        with pytest.raises(FloatingPointError):
            t.loggamma(np.array([-2 + 0j]))
        with pytest.raises(FloatingPointError):
            t.gamma(np.array([-2 + 0j]))
        t.gamma(np.array([complex(-2, np.nan)]))


def test_loggamma_near_the_poles():
    """1 - e^(2πiz) is formed without cancellation close to the poles."""
    r = t.loggamma(np.array([1e-20j, -3 + 3e-17j, -1 + 1e-12j]))
    for z, v in zip([1e-20j, -3 + 3e-17j, -1 + 1e-12j], r):
        exact = mpmath.loggamma(mpmath.mpc(z.real, z.imag))
        assert abs(v.real - float(exact.real)) <= 4e-15 * abs(float(exact.real)), z
        assert abs(v.imag - float(exact.imag)) <= 4e-15 * max(abs(float(exact.imag)), 1), z
    r64 = t.loggamma(np.array([1e-20j, -2 + 1e-10j], dtype=np.complex64))
    assert abs(r64[0].real - 46.0517) < 1e-4 and abs(r64[1].real - 22.3327) < 1e-3
    # Γ(1e-20 i): finite, -1e20 i to float64 precision in norm.
    g = t.gamma(np.array([1e-20j]))[0]
    assert abs(g.imag + 1e20) <= 1e5 and abs(g.real) <= 1e5


@pytest.mark.parametrize("dtype", [np.complex128, np.complex64])
def test_loggamma_accuracy(dtype):
    z = COMPLEX_GRID.astype(dtype)
    with np.errstate(invalid="ignore"):
        r = t.loggamma(z)
    assert r.dtype == dtype
    eps = mpmath.mpf(2) ** (-52 if dtype == np.complex128 else -23)
    re, im = [], []
    for zi, ri in zip(z.astype(np.complex128), r):
        if zi.imag == 0 and is_pole(zi.real):
            continue
        exact = mpmath.loggamma(mpmath.mpc(zi.real, zi.imag))
        re.append((_part_error(ri.real, exact.real, eps), zi))
        im.append((_part_error(ri.imag, exact.imag, eps), zi))
    (a, za), (b, zb) = worst(re), worst(im)
    print(f"loggamma {np.dtype(dtype).name}: real part worst {a:.2f} ulp at {za!r}, "
          f"imaginary part worst {b:.2f} ulp at {zb!r} (absolute below 1)")
    # The reflection adds terms of size π|x| and the Stirling sum terms of
    # size |z| ln |z|; where the value is much smaller they cancel, and the
    # error is that of the terms: tens of ulps of the value there.
    bound = 128
    assert a <= bound and b <= bound


def test_loggamma_gamma_agree_with_scipy():
    z = RNG.uniform(-30, 30, 20000) + 1j * RNG.uniform(-30, 30, 20000)
    ours, theirs = t.loggamma(z), sc.loggamma(z)
    assert np.allclose(ours.real, theirs.real, rtol=1e-12, atol=1e-12)
    assert np.allclose(ours.imag, theirs.imag, rtol=1e-12, atol=1e-12)
    z = RNG.uniform(-10, 10, 20000) + 1j * RNG.uniform(-5, 5, 20000)
    assert np.allclose(t.gamma(z), sc.gamma(z), rtol=1e-11, atol=0)
    # Deliberate differences: SciPy's loggamma gives -inf at the poles and
    # +inf + iπ-multiples for some non-finite z; here every pole and every
    # non-finite part gives NaN + NaN i with the invalid warning (Γ itself has
    # no finite logarithm there).
    with np.errstate(invalid="ignore"):
        assert np.isnan(t.loggamma(np.array([0j]))[0].real)
    assert sc.loggamma(np.array([0j]))[0].real == np.inf or np.isnan(sc.loggamma(np.array([0j]))[0].real)


# ---------------------------------------------------------------------------
# binom.

def test_binom_values():
    n = np.array([5, 10, 5, 0, 5, 5, 3, -1, -2, -2, 1202, 1000, np.inf, np.inf, 5, 2.5, 2.5, -0.5, 1022])
    k = np.array([2, 3, 0, 0, -0.0, 7, np.inf, 3, 3, 2, 601, 500, 0, 3, -1, -1, 1, 2, 511])
    r = t.binom(n, k)
    assert list(r[:11]) == [10, 120, 1, 1, 1, 0, 0, -1, -4, 3, np.inf]
    assert abs(r[11] / 2.7028824094543655e299 - 1) < 1e-14
    assert r[12] == 1 and r[13] == np.inf and r[14] == 0 and r[15] == 0
    assert abs(r[16] - 2.5) <= 4e-15 and abs(r[17] - 0.375) <= 1e-15 and r[17] > 0
    # No overflow before the result does.
    assert abs(r[18] / float(math.comb(1022, 511)) - 1) < 1e-13
    f = t.binom(np.float32([126, 162, 100]), np.float32([63, 81, 20]))
    assert abs(f[0] / np.float32(math.comb(126, 63)) - 1) < 1e-5 and f[1] == np.inf
    assert abs(f[2] / 5.3598e20 - 1) < 1e-4
    with np.errstate(invalid="raise"):
        with pytest.raises(FloatingPointError):
            t.binom(np.array([-1.0]), np.array([-1.0]))
        t.binom(np.array([np.nan, 2.0]), np.array([2.0, np.nan]))
    np.testing.assert_array_equal(t.binom(5.0, np.array([0.0, 1, 2, 6])), [1, 5, 10, 0])


def test_binom_exact_integers():
    """Integral arguments against Python's exact binomials."""
    errors = []
    for n in list(range(0, 70)) + [100, 500, 1000, 1022, 1100]:
        for k in sorted({0, 1, 2, 3, n // 3, n // 2, max(n - 1, 0), n} | set(range(0, min(n, 600), 37))):
            exact = math.comb(n, k)
            if exact > 1.7976931348623157e308:
                continue
            errors.append((ulp_error(t.binom(float(n), float(k)), mpmath.mpf(exact)), (n, k)))
            # C(-m, k) = (-1)^k C(m + k - 1, k).
            if n > 0 and k <= 300:
                neg = (-1) ** k * math.comb(n + k - 1, k)
                if abs(neg) < 1.7976931348623157e308:
                    errors.append((ulp_error(t.binom(float(-n), float(k)), mpmath.mpf(neg)), (-n, k)))
    e, where = worst(errors)
    print(f"binom float64 on integers: worst {e:.2f} ulp at C{where}")
    # Exact while every intermediate product C(c, e + 1) (e + 1) stays below 2^53.
    assert all(err == 0 for err, (n, k) in errors if math.comb(abs(n) + (k if n < 0 else 0), k) * (k + 1) < 2**53)
    assert e <= 200  # one rounding per product and quotient beyond 2^53


def test_binom_large_non_integral_n():
    """The product over the k factors serves a non-integral n of large
    magnitude, where the log-gamma difference loses its digits."""
    cases = [(1e15 + 0.5, 2), (1e10 + 0.5, 2), (-1e12 - 0.25, 3), (2.0**20 + 0.5, 600), (3e6 + 0.5, 50)]
    for n, k in cases:
        exact = mpmath.binomial(mpmath.mpf(n), k)
        assert ulp_error(t.binom(n, float(k)), exact) <= 8, (n, k)
    for n, k in [(1024.5, 2), (100000.5, 2), (2000.25, 5)]:
        exact = mpmath.binomial(mpmath.mpf(float(np.float32(n))), k)
        assert ulp_error(t.binom(np.float32(n), np.float32(k)), exact, np.float32) <= 8, (n, k)


def test_binom_accuracy_gamma_path():
    n = RNG.uniform(-30, 60, 3000)
    k = RNG.uniform(-5, 30, 3000)
    r = t.binom(n, k)
    errors = []
    for ni, ki, ri in zip(n, k, r):
        exact = mpmath.binomial(mpmath.mpf(ni), mpmath.mpf(ki))
        if abs(exact) > 1e-300:
            errors.append((float(abs(mpmath.mpf(ri) - exact) / abs(exact)), (ni, ki)))
    e, where = worst(errors)
    print(f"binom float64 on random reals: worst relative error {e:.3g} at {where}")
    # e^(difference of log-gammas of size up to ~100): a few 1e-14, more
    # where n - k + 1 falls close to a pole and its rounding is amplified.
    assert e <= 1e-10


def test_binom_agrees_with_scipy():
    n = np.floor(RNG.uniform(0, 60, 20000))
    k = np.floor(RNG.uniform(0, 30, 20000))
    np.testing.assert_allclose(t.binom(n, k), sc.binom(n, k), rtol=1e-13, atol=0)
    n = RNG.uniform(-20, 60, 20000)
    k = RNG.uniform(0, 30, 20000)
    np.testing.assert_allclose(t.binom(n, k), sc.binom(n, k), rtol=1e-9, atol=1e-300)
    # Deliberate differences: at n = -1 with k = -1 SciPy gives a number and
    # here the pole of n + 1 gives NaN; for k negative integral and n not
    # integral both give 0.
    with np.errstate(invalid="ignore"):
        assert np.isnan(t.binom(-1.0, -1.0))


def test_binom_complex():
    n = np.array([5 + 0j, 2 + 0j, 2 + 0j, -1 + 0j, 3 + 1j])
    k = np.array([2 + 0j, 3 + 0j, -1 + 0j, 1 + 0j, 1 + 0.5j])
    with np.errstate(invalid="ignore"):
        r = t.binom(n, k)
    assert abs(r[0] - 10) < 1e-13 and r[1] == 0 and r[2] == 0 and np.isnan(r[3].real)
    exact = complex(mpmath.binomial(mpmath.mpc(3, 1), mpmath.mpc(1, 0.5)))
    assert abs(r[4] - exact) < 1e-13 * abs(exact)
    with np.errstate(invalid="ignore"):
        assert t.binom(n.astype(np.complex64), k.astype(np.complex64)).dtype == np.complex64


# ---------------------------------------------------------------------------
# lambertw, complex.

def test_lambertw_complex_values():
    z = np.array([complex(np.nan, 0), complex(0, np.nan), complex(np.inf, 0), complex(-np.inf, 0),
                  complex(0, np.inf), 0j, complex(-0.0, -0.0), complex(E_INV, 0), complex(E_INV, -0.0),
                  -1 + 0j, 1 + 0j])
    r = t.lambertw(z)
    assert all(np.isnan(v.real) and np.isnan(v.imag) for v in r[:2])
    assert r[2] == complex(np.inf, 0) and r[3] == complex(np.inf, math.pi) and r[4] == complex(np.inf, math.pi / 2)
    assert r[5] == 0 and np.signbit(r[6].real) and np.signbit(r[6].imag)
    assert r[7].real == -1 and abs(r[7].imag - 8.2e-9) < 1e-10 and abs(r[8].imag + 8.2e-9) < 1e-10
    assert abs(r[9] - complex(-0.31813150520476424, 1.3372357014306893)) < 1e-15
    assert abs(r[10] - 0.5671432904097838) < 2.3e-16 and r[10].imag == 0
    r64 = t.lambertw(z.astype(np.complex64))
    assert r64.dtype == np.complex64
    np.testing.assert_array_equal(r64[9:], r[9:].astype(np.complex64))


def test_lambertw_complex_accuracy():
    z = np.concatenate([
        RNG.uniform(-10, 10, 1500) + 1j * RNG.uniform(-10, 10, 1500),
        E_INV + 10.0 ** RNG.uniform(-8, 0, 800) * np.exp(1j * RNG.uniform(-3.1, 3.1, 800)),
        10.0 ** RNG.uniform(-300, 300, 500) * np.exp(1j * RNG.uniform(-3.1, 3.1, 500)),
        RNG.uniform(-1, 1.5, 500) + 1j * RNG.uniform(-1, 1, 500),
    ])
    r = t.lambertw(z)
    eps = mpmath.mpf(2) ** -52
    errors = []
    for zi, ri in zip(z, r):
        exact = mpmath.lambertw(mpmath.mpc(zi.real, zi.imag))
        # Normwise: |error| in units of 2^-52 |W|.
        errors.append((float(abs(mpmath.mpc(ri.real, ri.imag) - exact) / (abs(exact) * eps)), zi))
    e, where = worst(errors)
    print(f"lambertw complex128: worst normwise error {e:.2f} x 2^-52 |W| at {where!r}")
    # Halley's stopping rule (a step below 2^-53 of the iterate) leaves the
    # roundings of the last step: a few units.
    assert e <= 8


def test_lambertw_complex_agrees_with_scipy():
    z = RNG.uniform(-50, 50, 20000) + 1j * RNG.uniform(-50, 50, 20000)
    np.testing.assert_allclose(t.lambertw(z), sc.lambertw(z), rtol=1e-14)
    # Just beyond the Padé box the logarithmic start alone stalls on a point
    # that solves nothing (z = 1.5094 - 0.1345i); the Padé start takes over.
    z = RNG.uniform(1.5, 1.6, 20000) + 1j * RNG.uniform(-0.2, 0.2, 20000)
    np.testing.assert_allclose(t.lambertw(z), sc.lambertw(z), rtol=1e-14)
    w = t.lambertw(np.array([1.5093740250748162 - 0.13446973505195636j]))[0]
    assert abs(w * np.exp(w) - (1.5093740250748162 - 0.13446973505195636j)) < 1e-15
    # Deliberate differences: SciPy gives NaN at the float64 -1/e, and for
    # z = i inf; here W(-1/e) = -1 + 8.2e-9 i (e z + 1 has no tolerance) and
    # W(i inf) = inf + i π/2 (the argument of z).
    assert np.isnan(sc.lambertw(complex(E_INV, 0)).real)
    assert t.lambertw(np.array([complex(0, np.inf)]))[0] == complex(np.inf, math.pi / 2)
