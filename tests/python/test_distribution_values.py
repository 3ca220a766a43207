"""pdf, cdf and quantile of every distribution against scipy.stats on interior
points of moderate parameters (mpmath where SciPy is wrong), quantile(cdf(x))
round trips, and the accurate forms at huge parameters."""

import math
import pathlib
import re
import subprocess
import sys

import mpmath
import numpy as np
import pytest
from scipy import stats

from tembrolix._core import distribution as dist

# (name, our distribution, scipy's frozen distribution); moderate parameters.
CONTINUOUS = [
    ("normal", dist.normal(1.5, 2.0), stats.norm(1.5, 2.0)),
    ("uniform", dist.uniform(-1.0, 3.0), stats.uniform(-1.0, 4.0)),
    ("beta", dist.beta(2.5, 0.7), stats.beta(2.5, 0.7)),
    ("beta_small", dist.beta(0.4, 0.6), stats.beta(0.4, 0.6)),
    ("cauchy", dist.cauchy(-0.5, 1.5), stats.cauchy(-0.5, 1.5)),
    ("chi_squared", dist.chi_squared(5.0), stats.chi2(5.0)),
    ("exponential", dist.exponential(2.5), stats.expon(scale=1 / 2.5)),
    ("fisher", dist.fisher(4.0, 9.0), stats.f(4.0, 9.0)),
    ("gamma", dist.gamma(3.5, 0.5), stats.gamma(3.5, scale=0.5)),
    ("inverse_gamma", dist.inverse_gamma(2.5, 1.5), stats.invgamma(2.5, scale=1.5)),
    ("laplace", dist.laplace(0.5, 2.0), stats.laplace(0.5, 2.0)),
    ("logistic", dist.logistic(-1.0, 0.7), stats.logistic(-1.0, 0.7)),
    ("log_normal", dist.log_normal(0.3, 0.8), stats.lognorm(0.8, scale=math.exp(0.3))),
    ("student_t", dist.student_t(4.5), stats.t(4.5)),
    ("weibull", dist.weibull(1.7, 2.5), stats.weibull_min(1.7, scale=2.5)),
]

DISCRETE = [
    ("binomial", dist.binomial(40, 0.3), stats.binom(40, 0.3)),
    ("binomial_skew", dist.binomial(90, 0.04), stats.binom(90, 0.04)),
    ("poisson", dist.poisson(6.5), stats.poisson(6.5)),
    ("poisson_larger", dist.poisson(45.0), stats.poisson(45.0)),
]

# Interior probabilities: cdf values stay well inside (0, 1).
P_GRID = np.linspace(0.02, 0.98, 97)

# Documented accuracy: about 1e-13 relative.
TOLERANCE = 1e-13


def relative_errors(ours, theirs):
    # Relative, except near a zero of the value (the median of a symmetric
    # kind), where it is absolute.
    ours, theirs = np.asarray(ours), np.asarray(theirs)
    return np.abs(ours - theirs) / np.maximum(np.abs(theirs), 1e-3)


def report(what, name, points, errors):
    i = int(np.argmax(errors))
    print(f"{what} {name}: worst relative error {errors[i]:.2e} at {points[i]!r}")
    return errors[i]


def mp_t_quantile(df, p):
    # scipy's t.ppf is off by up to 2e-9 here (df = 4.5, p = 0.96).
    with mpmath.workdps(40):
        tail = min(p, 1 - p)
        y = mpmath.findroot(lambda y: mpmath.betainc(df / 2, 0.5, 0, y, regularized=True) - 2 * tail,
                            (mpmath.mpf("1e-30"), mpmath.mpf(1)), solver="anderson")
        t = mpmath.sqrt(df * (1 - y) / y)
        return float(t if p >= 0.5 else -t)


QUANTILE_ORACLES = {"student_t": lambda p: np.array([mp_t_quantile(4.5, v) for v in p])}


@pytest.mark.parametrize("name,ours,peer", CONTINUOUS, ids=[c[0] for c in CONTINUOUS])
def test_continuous_against_scipy(name, ours, peer):
    x = peer.ppf(P_GRID)
    want_quantile = QUANTILE_ORACLES.get(name, peer.ppf)(P_GRID)
    worst = [
        report("pdf", name, x, relative_errors(ours.pdf(x), peer.pdf(x))),
        report("cdf", name, x, relative_errors(ours.cdf(x), peer.cdf(x))),
        report("quantile", name, P_GRID, relative_errors(ours.quantile(P_GRID), want_quantile)),
    ]
    assert max(worst) < TOLERANCE


@pytest.mark.parametrize("name,ours,peer", DISCRETE, ids=[c[0] for c in DISCRETE])
def test_discrete_against_scipy(name, ours, peer):
    k = np.arange(peer.ppf(0.001), peer.ppf(0.999) + 1)
    report_pdf = report("pdf", name, k, relative_errors(ours.pdf(k), peer.pmf(k)))
    report_cdf = report("cdf", name, k, relative_errors(ours.cdf(k + 0.5), peer.cdf(k)))
    assert max(report_pdf, report_cdf) < TOLERANCE
    # The quantile is the least k whose cdf reaches p (1 - 1e-14); scipy's
    # ppf is the least k whose cdf reaches p. They agree unless cdf(k) lies
    # within that margin of p.
    q = ours.quantile(P_GRID)
    assert np.all(q == np.floor(q))
    assert np.all(ours.cdf(q) >= P_GRID * 0.99999999999999)
    assert np.all((q == 0) | (ours.cdf(q - 1) < P_GRID * 0.99999999999999))
    assert np.array_equal(q, peer.ppf(P_GRID))


@pytest.mark.parametrize("name,ours,peer", CONTINUOUS, ids=[c[0] for c in CONTINUOUS])
def test_continuous_round_trip(name, ours, peer):
    x = peer.ppf(np.linspace(0.05, 0.95, 91))
    back = ours.quantile(ours.cdf(x))
    errors = np.abs(back - x) / np.maximum(np.abs(x), 1e-300)
    # The quantile's condition number |F / (x f)| amplifies the cdf's rounding.
    condition = np.abs(ours.cdf(x) / (np.maximum(np.abs(x), 1e-300) * ours.pdf(x)))
    worst = report("round trip", name, x, errors / np.maximum(condition, 1.0))
    assert worst < 1e-13


@pytest.mark.parametrize("name,ours,peer", DISCRETE, ids=[c[0] for c in DISCRETE])
def test_discrete_round_trip(name, ours, peer):
    k = np.arange(peer.ppf(0.001), peer.ppf(0.999) + 1)
    assert np.array_equal(ours.quantile(ours.cdf(k)), k)


# ---------------------------------------------------------------------------
# Huge parameters, where SciPy is wrong too (t.pdf(0, 1e15) = 8.66).


def mp_t_pdf0(df):
    df = mpmath.mpf(df)
    return mpmath.exp(mpmath.loggamma((df + 1) / 2) - mpmath.loggamma(df / 2)) / mpmath.sqrt(df * mpmath.pi)


def mp_poisson_pmf(rate, k):
    rate, k = mpmath.mpf(rate), mpmath.mpf(k)
    return mpmath.exp(k * mpmath.log(rate) - rate - mpmath.loggamma(k + 1))


def mp_binomial_pmf(n, p, k):
    n, p, k = mpmath.mpf(n), mpmath.mpf(p), mpmath.mpf(k)
    return mpmath.exp(mpmath.loggamma(n + 1) - mpmath.loggamma(k + 1) - mpmath.loggamma(n - k + 1)
                      + k * mpmath.log(p) + (n - k) * mpmath.log1p(-p))


# Up to df = 1000 the factor is the log-gamma difference (about 2e-13 at
# worst there); above it the asymptotic series.
@pytest.mark.parametrize("df,tolerance", [(10.5, 1e-15), (999.0, 3e-13), (1000.0, 3e-13), (1000.5, 1e-15),
                                          (1e4, 1e-15), (1e8, 1e-15), (1e15, 1e-15), (1e100, 1e-15),
                                          (1e308, 1e-15)])
def test_student_t_factor_for_large_df(df, tolerance):
    with mpmath.workdps(60 + int(math.log10(df))):
        want = mp_t_pdf0(df)
        x = 1.7
        want_x = want * mpmath.power(1 + mpmath.mpf(x) ** 2 / df, -(mpmath.mpf(df) + 1) / 2)
        assert abs(dist.student_t(df).pdf(0.0) / want - 1) < tolerance
        # The density away from 0 keeps that accuracy.
        assert abs(dist.student_t(df).pdf(x) / want_x - 1) < tolerance + 1e-14


# Below the switch at 1000 the probabilities keep the log-gamma difference
# (about 1e-12 at worst there); from it on the saddle-point form.
@pytest.mark.parametrize("rate,tolerance", [(999.0, 3e-12), (1000.0, 1e-13), (5e3, 1e-13), (1e6, 1e-13),
                                            (1e10, 1e-13), (1e15, 1e-13), (3e17, 1e-13)])
def test_poisson_pmf_for_large_rates(rate, tolerance):
    mpmath.mp.dps = 50
    ks = np.floor(rate + np.array([-4.0, -1.0, 0.0, 0.5, 2.0, 3.5]) * math.sqrt(rate))
    got = dist.poisson(rate).pdf(ks)
    errors = np.array([abs(g / float(mp_poisson_pmf(rate, k)) - 1) for g, k in zip(got, ks)])
    assert report("poisson pdf", rate, ks, errors) < tolerance


def test_poisson_pmf_at_1e15():
    assert dist.poisson(1e15).pdf(1e15) == pytest.approx(1.261566261010079919e-8, rel=1e-14)


@pytest.mark.parametrize("n,p,tolerance", [(999, 0.3, 3e-12), (1000, 0.3, 1e-13), (10**6, 0.7, 1e-13),
                                           (10**15, 0.5, 1e-13), (10**12, 1e-9, 1e-13), (2**53, 0.25, 1e-13)])
def test_binomial_pmf_for_large_n(n, p, tolerance):
    mpmath.mp.dps = 50
    mean, sd = n * p, math.sqrt(n * p * (1 - p))
    ks = np.unique(np.clip(np.floor(mean + np.array([-4.0, -1.0, 0.0, 1.0, 3.0]) * sd), 0, n))
    got = dist.binomial(n, p).pdf(ks)
    errors = np.array([abs(g / float(mp_binomial_pmf(n, p, k)) - 1) for g, k in zip(got, ks)])
    assert report("binomial pdf", n, ks, errors) < tolerance


def test_binomial_pmf_at_1e15():
    assert dist.binomial(10**15, 0.5).pdf(5e14) == pytest.approx(2.5231325220201594175e-8, rel=1e-14)


def test_weibull_pdf_where_the_power_overflows():
    # scipy gives NaN here; the density is 0 to every digit.
    assert dist.weibull(3.0, 0.5).pdf(1e308) == 0.0
    assert dist.weibull(3.0, 1e-10).pdf(np.array([1e300, 1.7e308])).tolist() == [0.0, 0.0]


def test_fisher_cdf_where_the_terms_overflow():
    # df1 x overflows: the argument of the incomplete beta is 1.
    assert dist.fisher(10.0, 3.0).cdf(1e308) == 1.0
    # df2 + df1 x overflows with both terms finite: the argument is divided by
    # the larger term first. F(1, 1e300) is chi-squared(1) to working
    # precision, whose cdf there is 1 (it was 0 from y = t / inf).
    assert dist.fisher(1.0, 1e300).cdf(1.7976931348623157e308) == 1.0
    assert dist.fisher(1.0, 1e308).cdf(1e308) == pytest.approx(1.0, abs=1e-15)
    assert dist.fisher(2.0, 1e300).cdf(1.7e308) == 1.0


# (distribution, p, mean, sd): beyond 2^53 neighbouring doubles are more than
# 1 apart; the searches still end, next to the normal approximation's
# quantile (the skew is far below a unit there). The binomial cdf at such n
# is as good as q = 1 - p rounded: about 1e-7 relative at n = 2^63, p = 1e-3,
# which moves the quantile by 1e-7 standard deviations.
HUGE = [
    (lambda: dist.binomial(2**60, 0.5), 0.5, 2.0**59, 2.0**29),
    (lambda: dist.binomial(2**60, 0.3), 0.9, 0.3 * 2.0**60, math.sqrt(0.21 * 2.0**60)),
    (lambda: dist.binomial(2**63, 1e-3), 0.2, 1e-3 * 2.0**63, math.sqrt(0.999e-3 * 2.0**63)),
    (lambda: dist.binomial(2**64 - 1, 0.5), 0.999, 2.0**63, 2.0**31),
    (lambda: dist.poisson(2.0**60), 0.5, 2.0**60, 2.0**30),
    (lambda: dist.poisson(1e20), 0.1, 1e20, 1e10),
    # Here the whole mass lies between two neighbouring doubles.
    (lambda: dist.poisson(1e300), 0.3, 1e300, 1e150),
    (lambda: dist.poisson(1e308), 0.5, 1e308, 1e154),
    (lambda: dist.poisson(1.7e308), 0.999, 1.7e308, 1.3e154),
]


@pytest.mark.parametrize("make,p,mean,sd", HUGE)
def test_discrete_quantile_searches_end(make, p, mean, sd):
    q = make().quantile(p)
    assert q == math.floor(q)
    want = mean + sd * float(stats.norm.ppf(p))
    if want == mean:
        # The mass sits at the mean: the quantile is the mean or the next double.
        assert q in (mean, math.nextafter(mean, math.inf))
    else:
        assert abs(q - want) <= 2 * math.ulp(want) + 1e-6 * sd


def test_stirling_table_matches_its_generator():
    root = pathlib.Path(__file__).resolve().parents[2]
    source = (root / "src" / "distribution" / "density.cpp").read_text()
    table = re.search(r"stirling_error_table\[16\] = \{(.*?)\};", source, re.S).group(1)
    values = [float.fromhex(v.strip()) if "0x" in v else float(v) for v in table.split(",") if v.strip()]
    generated = subprocess.run([sys.executable, str(root / "tools" / "gen_stirling_errors.py")],
                               capture_output=True, text=True, check=True).stdout
    expected = [float.fromhex(v.strip().rstrip(",")) for v in generated.split()]
    assert values == expected
