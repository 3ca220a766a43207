"""sample: the seeded generator reproduced by a plain Python model, goodness
of fit of every kind against scipy.stats (fixed seeds, so the outcome never
changes), the same seed giving the same bits, the shapes of `size` and the
error paths."""

import math

import numpy as np
import pytest
from scipy import stats

import tembrolix
from generator_model import ModelRng, model_uniform

D = tembrolix.distribution

N = 100_000


@pytest.mark.parametrize("seed", [0, 1, 7, 12345, 2**63, 2**64 - 1])
def test_model_reproduces_uniform(seed):
    ours = D.uniform(2, 4).sample(size=8, seed=seed)
    assert ours.tolist() == model_uniform(2.0, 4.0, 8, seed)


def test_model_reproduces_long_streams():
    # Across several refills of the generator.
    ours = D.uniform(-3, 5).sample(size=200, seed=99)
    assert ours.tolist() == model_uniform(-3.0, 5.0, 200, 99)
    # The first draw of seed 7 comes from the key word 0x3b400cc8.
    assert ModelRng(7).key[0] == 0x3B400CC8


# (our distribution, scipy's, a name) for the continuous kinds, with the
# parameter regimes that take different sampler paths.
CONTINUOUS = [
    (D.normal(1, 2), stats.norm(1, 2), "normal"),
    (D.uniform(-1, 3), stats.uniform(-1, 4), "uniform"),
    (D.beta(2, 3), stats.beta(2, 3), "beta"),
    (D.beta(0.5, 0.3), stats.beta(0.5, 0.3), "beta small shapes"),
    (D.cauchy(1, 2), stats.cauchy(1, 2), "cauchy"),
    (D.chi_squared(3), stats.chi2(3), "chi_squared"),
    (D.exponential(2), stats.expon(scale=0.5), "exponential"),
    (D.fisher(4, 6), stats.f(4, 6), "fisher"),
    (D.fisher(0.7, 1.5), stats.f(0.7, 1.5), "fisher small df"),
    (D.gamma(2, 3), stats.gamma(2, scale=3), "gamma"),
    (D.gamma(0.3, 1.5), stats.gamma(0.3, scale=1.5), "gamma below shape 1"),
    (D.gamma(1000, 0.01), stats.gamma(1000, scale=0.01), "gamma large shape"),
    (D.inverse_gamma(3, 2), stats.invgamma(3, scale=2), "inverse_gamma"),
    (D.laplace(1, 2), stats.laplace(1, 2), "laplace"),
    (D.logistic(1, 2), stats.logistic(1, 2), "logistic"),
    (D.log_normal(0.5, 0.75), stats.lognorm(0.75, scale=math.exp(0.5)), "log_normal"),
    (D.student_t(5), stats.t(5), "student_t"),
    (D.student_t(0.8), stats.t(0.8), "student_t small df"),
    (D.weibull(2, 3), stats.weibull_min(2, scale=3), "weibull"),
    (D.weibull(0.5, 1), stats.weibull_min(0.5), "weibull small shape"),
]


@pytest.mark.parametrize("ours, theirs, name", CONTINUOUS, ids=[c[2] for c in CONTINUOUS])
def test_continuous_goodness_of_fit(ours, theirs, name):
    s = ours.sample(size=N, seed=2024)
    assert np.isfinite(s).all()
    result = stats.kstest(s, theirs.cdf)
    print(f"{name}: KS statistic {result.statistic:.2e}, p = {result.pvalue:.3f}")
    assert result.pvalue > 1e-3


DISCRETE = [
    (D.binomial(20, 0.3), stats.binom(20, 0.3), "binomial inversion"),
    (D.binomial(30, 0.9), stats.binom(30, 0.9), "binomial mirrored inversion"),
    (D.binomial(1000, 0.3), stats.binom(1000, 0.3), "binomial BTRD"),
    (D.binomial(50, 0.8), stats.binom(50, 0.8), "binomial mirrored BTRD"),
    (D.binomial(10**7, 0.001), stats.binom(10**7, 0.001), "binomial BTRD wide"),
    (D.poisson(4), stats.poisson(4), "poisson multiplication"),
    (D.poisson(9.999), stats.poisson(9.999), "poisson below 10"),
    (D.poisson(10), stats.poisson(10), "poisson PTRS at 10"),
    (D.poisson(500), stats.poisson(500), "poisson PTRS"),
]


def chi_square_pvalue(samples, pmf, low, high):
    """Chi-square of the counts against the probabilities, with the tails
    below and above the bins of at least 5 expected counts pooled."""
    ks = np.arange(low, high + 1)
    expected = pmf(ks) * len(samples)
    keep = expected >= 5
    ks, expected = ks[keep], expected[keep]
    counts = np.array([(samples == k).sum() for k in ks], dtype=float)
    below = (samples < ks[0]).sum()
    above = (samples > ks[-1]).sum()
    rest = len(samples) - expected.sum()
    # The pooled tails as one more bin.
    counts = np.append(counts, below + above)
    expected = np.append(expected, rest)
    if expected[-1] < 5:
        counts[-2] += counts[-1]
        expected[-2] += expected[-1]
        counts, expected = counts[:-1], expected[:-1]
    return stats.chisquare(counts, expected).pvalue


@pytest.mark.parametrize("ours, theirs, name", DISCRETE, ids=[c[2] for c in DISCRETE])
def test_discrete_goodness_of_fit(ours, theirs, name):
    s = ours.sample(size=N, seed=2024)
    assert (s == np.floor(s)).all() and (s >= 0).all()
    low, high = theirs.ppf(1e-9), theirs.ppf(1 - 1e-9)
    p = chi_square_pvalue(s, theirs.pmf, int(low), int(high))
    print(f"{name}: chi-square p = {p:.3f}")
    assert p > 1e-3


def test_poisson_at_huge_rates():
    # The acceptance test needs the log-probability to better than 1e-12
    # relative here: k ln rate, rate and ln k! are each about 3e16.
    rate = 1e15
    s = D.poisson(rate).sample(size=20_000, seed=5)
    z = (s - rate) / math.sqrt(rate)
    result = stats.kstest(z, stats.norm.cdf)
    print(f"poisson(1e15): KS p = {result.pvalue:.3f}")
    assert result.pvalue > 1e-3


def test_binomial_at_huge_n():
    s = D.binomial(2**60, 0.25).sample(size=1000, seed=3)
    n = 2.0**60
    z = (s - n * 0.25) / math.sqrt(n * 0.25 * 0.75)
    assert np.isfinite(s).all() and abs(z.mean()) < 0.2 and 0.8 < z.std() < 1.2


@pytest.mark.parametrize("shapes", [(0.001, 0.001), (1e-5, 0.5), (0.002, 1e-4)])
def test_beta_and_fisher_with_tiny_shapes(shapes):
    # Both gamma draws underflow to 0 often here; the value then comes from
    # their logarithms.
    a, b = shapes
    beta = D.beta(a, b).sample(size=20_000, seed=8)
    assert not np.isnan(beta).any()
    assert ((beta >= 0) & (beta <= 1)).all()
    # Nearly all the mass is at the two ends, a share a / (a + b) at 1.
    share_high = (beta > 0.5).mean()
    assert share_high == pytest.approx(a / (a + b), abs=0.02)
    fisher = D.fisher(a, b).sample(size=20_000, seed=8)
    assert not np.isnan(fisher).any() and (fisher >= 0).all()


ALL_KINDS = [c[0] for c in CONTINUOUS] + [c[0] for c in DISCRETE]


@pytest.mark.parametrize("d", ALL_KINDS)
def test_same_seed_same_bits(d):
    a = d.sample(size=1000, seed=123456789)
    b = d.sample(size=1000, seed=123456789)
    assert a.tobytes() == b.tobytes()
    assert d.sample(seed=42) == d.sample(seed=42)
    assert d.sample(size=(4, 5), seed=1).tobytes() == d.sample(size=20, seed=1).tobytes()
    if d.is_discrete:
        return
    assert a.tobytes() != d.sample(size=1000, seed=123456790).tobytes()
    assert d.sample(size=1000).tobytes() != d.sample(size=1000).tobytes()


@pytest.mark.parametrize("d", [c[0] for c in CONTINUOUS[1:]] + [c[0] for c in DISCRETE])
def test_array_starts_with_the_single_value(d):
    # The array draws the same words as repeated single draws.
    assert d.sample(size=5, seed=77)[0] == d.sample(seed=77)


def test_normal_pairs():
    # The array uses both Box-Muller values; its first value is the single
    # one up to the order of two roundings.
    d = D.normal(3, 2)
    assert d.sample(size=1, seed=5)[0] == pytest.approx(d.sample(seed=5), rel=1e-15, abs=1e-15)
    odd = d.sample(size=7, seed=5)
    even = d.sample(size=8, seed=5)
    assert odd.tobytes() == even[:7].tobytes()
    # The next value after an odd count starts a new pair.
    assert d.sample(size=257, seed=5)[:256].tobytes() == d.sample(size=256, seed=5).tobytes()


def test_ranges():
    u = D.uniform(2, 4).sample(size=N, seed=1)
    assert ((u >= 2) & (u < 4)).all()
    e = D.exponential(1).sample(size=N, seed=1)
    assert ((e > 0) & np.isfinite(e)).all()
    assert D.binomial(0, 0.5).sample(size=10, seed=1).tolist() == [0.0] * 10
    assert D.binomial(10, 1.0).sample(size=10, seed=1).tolist() == [10.0] * 10
    b = D.binomial(5, 0.5).sample(size=N, seed=1)
    assert b.max() <= 5 and b.min() >= 0


@pytest.mark.parametrize("size, shape", [
    (0, (0,)), (3, (3,)), ((), ()), ((2, 3), (2, 3)), ([2, 3], (2, 3)), ((4, 0, 2), (4, 0, 2)),
    (np.int64(4), (4,)), (range(1, 3), (1, 2)), ((1,) * 40, (1,) * 32),
])
def test_sizes(size, shape):
    if len(shape) == 32 and len(size) == 40:
        # More dimensions than this NumPy allows: its own error.
        with pytest.raises(ValueError):
            D.normal().sample(size=size, seed=1)
        return
    s = D.normal().sample(size=size, seed=1)
    assert isinstance(s, np.ndarray) and s.shape == shape and s.dtype == np.float64
    assert s.flags.c_contiguous and s.flags.owndata is False or s.flags.c_contiguous


def test_zero_dimensional_and_scalar():
    assert type(D.normal().sample(seed=1)) is float
    assert type(D.normal().sample(size=None, seed=1)) is float
    z = D.uniform().sample(size=(), seed=1)
    assert z.shape == () and float(z) == D.uniform().sample(seed=1)


@pytest.mark.parametrize("call, error, notes", [
    (lambda d: d.sample(size=-1), TypeError, None),
    (lambda d: d.sample(size="3"), TypeError, None),
    (lambda d: d.sample(size=2.5), TypeError, None),
    (lambda d: d.sample(size=[2, -1]), OverflowError, None),
    (lambda d: d.sample(size=[2, "x"]), TypeError, None),
    (lambda d: d.sample(size=[2, 2**64]), OverflowError, None),
    (lambda d: d.sample(seed=-1), OverflowError, ["while processing 'seed'"]),
    (lambda d: d.sample(seed=2**64), OverflowError, ["while processing 'seed'"]),
    (lambda d: d.sample(seed=1.5), TypeError, ["while processing 'seed'"]),
    (lambda d: d.sample(seed="1"), TypeError, ["while processing 'seed'"]),
    # The seed is looked at before the size.
    (lambda d: d.sample(size="x", seed=-1), OverflowError, ["while processing 'seed'"]),
])
def test_sample_errors(call, error, notes):
    with pytest.raises(error) as raised:
        call(D.normal())
    assert getattr(raised.value, "__notes__", None) == notes


def is_panic(error):
    return type(error).__name__ == "PanicException" and not isinstance(error, Exception)


@pytest.mark.parametrize("size", [(2**62, 2**62), (2**64 - 1,), 2**63, (3, 2**63 - 1)])
def test_overflowing_shapes_stop_before_allocating(size):
    with pytest.raises(BaseException) as raised:
        D.normal().sample(size=size, seed=1)
    assert is_panic(raised.value)


def test_too_large_for_numpy():
    # The element count fits, its bytes do not: NumPy's own error.
    with pytest.raises(ValueError):
        D.normal().sample(size=(2**31, 2**31), seed=1)
