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
    assert text == (repo / "src/special/lambertw_series.hpp").read_text()
