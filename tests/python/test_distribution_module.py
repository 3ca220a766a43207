"""The submodule distribution: the class Distribution, the sixteen constructors
with their defaults, checks and texts, and the argument handling of pdf, cdf
and quantile over scalars and arrays of any shape."""

import math

import numpy as np
import pytest

import tembrolix

D = tembrolix.distribution

NAMES = ["normal", "uniform", "beta", "cauchy", "chi_squared", "exponential", "fisher", "gamma",
         "inverse_gamma", "laplace", "logistic", "log_normal", "student_t", "weibull", "binomial", "poisson"]

# One distribution of every kind, with moderate parameters.
ONE_OF_EACH = [D.normal(1, 2), D.uniform(-1, 3), D.beta(2, 3), D.cauchy(1, 2), D.chi_squared(3),
               D.exponential(2), D.fisher(4, 6), D.gamma(2, 3), D.inverse_gamma(3, 2), D.laplace(1, 2),
               D.logistic(1, 2), D.log_normal(0.5, 0.75), D.student_t(5), D.weibull(2, 3), D.binomial(20, 0.3),
               D.poisson(4)]


def test_module_and_all():
    assert D.__name__ == "distribution"
    assert D.__all__ == ["Distribution"] + NAMES
    for name in NAMES:
        assert getattr(D, name).__module__ == "distribution"


def test_class():
    cls = D.Distribution
    assert cls.__name__ == "Distribution"
    assert cls.__module__ == "tembrolix.distribution"
    assert cls.__doc__ == ("A probability distribution, with a density, a cumulative distribution, a quantile "
                           "function and a sampler.")
    assert all(type(d) is cls for d in ONE_OF_EACH)
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        cls.__new__(cls)
    d = D.normal()
    with pytest.raises(AttributeError):
        d.is_discrete = True
    with pytest.raises(AttributeError):
        d.extra = 1
    assert cls.is_discrete.__doc__ == "Whether the distribution's values are whole numbers."


@pytest.mark.parametrize("name, doc", [
    ("pdf", "pdf($self, x)\n--\n\nThe density at each item of `x`, or for a discrete distribution the probability "
            "of each."),
    ("cdf", "cdf($self, x)\n--\n\nThe probability of a value at most each item of `x`."),
    ("quantile", "quantile($self, p)\n--\n\nThe least value whose `cdf` is at least each item of `p`. A `p` outside "
                 "0 to 1 gives NaN."),
    ("sample", "sample($self, size=None, seed=None)\n--\n\nValues drawn from the distribution: one float with no "
               "`size`, or else an array of shape `size`. The same `seed` gives the same\nvalues."),
])
def test_method_docstrings(name, doc):
    signature, text = doc.split("\n--\n\n")
    method = getattr(D.Distribution, name)
    assert method.__doc__ == text
    assert method.__text_signature__ == signature[len(name):]


@pytest.mark.parametrize("name, doc", [
    ("normal", "normal(mean=..., sd=...)\n--\n\nThe normal distribution with this mean and standard deviation."),
    ("uniform", "uniform(min=..., max=...)\n--\n\nThe uniform distribution from `min` to `max`."),
    ("beta", "beta(a, b)\n--\n\nThe beta distribution with shapes `a` and `b`."),
    ("cauchy", "cauchy(location=..., scale=...)\n--\n\nThe Cauchy distribution with this location and scale."),
    ("chi_squared", "chi_squared(df)\n--\n\nThe chi-squared distribution with `df` degrees of freedom."),
    ("exponential", "exponential(rate=...)\n--\n\nThe exponential distribution with this rate."),
    ("fisher", "fisher(df1, df2)\n--\n\nThe F distribution with `df1` and `df2` degrees of freedom."),
    ("gamma", "gamma(shape, scale)\n--\n\nThe gamma distribution with this shape and scale."),
    ("inverse_gamma", "inverse_gamma(shape, scale)\n--\n\nThe inverse gamma distribution with this shape and scale."),
    ("laplace", "laplace(location=..., scale=...)\n--\n\nThe Laplace distribution with this location and scale."),
    ("logistic", "logistic(location=..., scale=...)\n--\n\nThe logistic distribution with this location and scale."),
    ("log_normal", "log_normal(location=..., scale=...)\n--\n\nThe log-normal distribution whose logarithm has mean "
                   "`location` and standard deviation `scale`."),
    ("student_t", "student_t(df)\n--\n\nStudent's t distribution with `df` degrees of freedom."),
    ("weibull", "weibull(shape, scale)\n--\n\nThe Weibull distribution with this shape and scale."),
    ("binomial", "binomial(n, p)\n--\n\nThe binomial distribution of the successes in `n` trials, each with "
                 "probability `p`."),
    ("poisson", "poisson(rate)\n--\n\nThe Poisson distribution with this rate."),
])
def test_constructor_docstrings(name, doc):
    signature, text = doc.split("\n--\n\n")
    function = getattr(D, name)
    assert function.__doc__ == text
    assert function.__text_signature__ == signature[len(name):]


def test_is_discrete():
    assert [d.is_discrete for d in ONE_OF_EACH] == [False] * 14 + [True, True]
    assert D.binomial(3, 0.5).is_discrete is True
    assert D.chi_squared(2).is_discrete is False


# The defaults, seen through values that pin the parameters down.
@pytest.mark.parametrize("made, same", [
    (D.normal(), D.normal(0, 1)),
    (D.normal(sd=2), D.normal(0, 2)),
    (D.uniform(), D.uniform(0, 1)),
    (D.exponential(), D.exponential(1)),
    (D.cauchy(), D.cauchy(0, 1)),
    (D.laplace(), D.laplace(0, 1)),
    (D.logistic(), D.logistic(0, 1)),
    (D.log_normal(), D.log_normal(0, 1)),
    (D.log_normal(scale=2.0), D.log_normal(0, 2)),
    (D.gamma(scale=2, shape=3), D.gamma(3, 2)),
    (D.binomial(p=0.25, n=7), D.binomial(7, 0.25)),
])
def test_defaults_and_keywords(made, same):
    x = np.array([-1.5, 0.25, 0.5, 2.0, 3.0])
    np.testing.assert_array_equal(made.pdf(x), same.pdf(x))
    assert made.sample(size=4, seed=3).tobytes() == same.sample(size=4, seed=3).tobytes()


FINITE = "distribution parameters must be finite"


@pytest.mark.parametrize("call, text", [
    (lambda: D.normal(0, 0), "the standard deviation must be positive"),
    (lambda: D.normal(0, -1), "the standard deviation must be positive"),
    (lambda: D.normal(math.nan, 1), FINITE),
    (lambda: D.normal(0, math.inf), FINITE),
    (lambda: D.normal(math.inf, -1), FINITE),
    (lambda: D.uniform(1, 1), "the minimum must be below the maximum"),
    (lambda: D.uniform(-1e308, 1e308), FINITE),
    (lambda: D.beta(0, 1), "the shapes must be positive"),
    (lambda: D.cauchy(0, 0), "the scale must be positive"),
    (lambda: D.chi_squared(-1), "the degrees of freedom must be positive"),
    (lambda: D.exponential(0), "the rate must be positive"),
    (lambda: D.fisher(1, 0), "the degrees of freedom must be positive"),
    (lambda: D.gamma(2, 0), FINITE),
    (lambda: D.gamma(2, 1e-310), FINITE),
    (lambda: D.gamma(2, -1), "the shape and scale must be positive"),
    (lambda: D.inverse_gamma(2, 0), "the shape and scale must be positive"),
    (lambda: D.laplace(0, -2), "the scale must be positive"),
    (lambda: D.logistic(math.inf, 1), FINITE),
    (lambda: D.log_normal(0, 0), "the scale must be positive"),
    (lambda: D.student_t(0), "the degrees of freedom must be positive"),
    (lambda: D.weibull(2, 0), "the shape and scale must be positive"),
    (lambda: D.binomial(10, 1.5), "the probability must be from 0 to 1"),
    (lambda: D.binomial(10, -0.1), "the probability must be from 0 to 1"),
    (lambda: D.binomial(10, math.nan), FINITE),
    (lambda: D.poisson(-1), "the rate must not be negative"),
])
def test_invalid_parameters(call, text):
    with pytest.raises(ValueError) as error:
        call()
    assert error.value.args == (text,)


def test_valid_edges():
    assert D.binomial(0, 0.5).sample(seed=1) == 0
    assert D.poisson(0).sample(seed=1) == 0
    assert D.binomial(2**64 - 1, 1).sample(seed=1) == 2.0**64
    # n above 2^53 is kept as the nearest float64.
    assert D.binomial(2**53 + 1, 1.0).sample(seed=1) == 2.0**53
    assert D.student_t(1).pdf(0.0) == pytest.approx(1 / math.pi, rel=1e-15)


class Floaty:
    def __float__(self):
        return 2.5


class Indexy:
    def __index__(self):
        return 6


@pytest.mark.parametrize("call, error, note", [
    (lambda: D.normal(None), TypeError, "while processing 'mean'"),
    (lambda: D.normal(0, "1"), TypeError, "while processing 'sd'"),
    (lambda: D.binomial(-1, 0.5), OverflowError, "while processing 'n'"),
    (lambda: D.binomial(2**64, 0.5), OverflowError, "while processing 'n'"),
    (lambda: D.binomial(2.0, 0.5), TypeError, "while processing 'n'"),
    (lambda: D.binomial(10, "x"), TypeError, "while processing 'p'"),
    (lambda: D.gamma(10**400, 1), OverflowError, "while processing 'shape'"),
])
def test_conversion_errors(call, error, note):
    with pytest.raises(error) as raised:
        call()
    assert raised.value.__notes__ == [note]


def test_conversions_accept_numbers():
    assert D.normal(Floaty(), np.float32(2)).pdf(2.5) == D.normal(2.5, 2).pdf(2.5)
    assert D.binomial(Indexy(), 0.5).pdf(6.0) == pytest.approx(0.5**6, rel=1e-14)
    assert D.binomial(np.uint64(6), True).sample(seed=2) == 6
    assert D.exponential(3).pdf(0.0) == D.exponential(3.0).pdf(0.0)


@pytest.mark.parametrize("call, message", [
    (lambda: D.beta(1), "beta() missing 1 required positional argument: 'b'"),
    (lambda: D.normal(0, 1, 2), "normal() takes from 0 to 2 positional arguments but 3 were given"),
    (lambda: D.poisson(), "poisson() missing 1 required positional argument: 'rate'"),
    (lambda: D.normal(mu=0), "normal() got an unexpected keyword argument 'mu'"),
    (lambda: D.gamma(1, shape=2), "gamma() got multiple values for argument 'shape'"),
    (lambda: D.normal().pdf(), "Distribution.pdf() missing 1 required positional argument: 'x'"),
    (lambda: D.normal().pdf(x=1, y=2), "Distribution.pdf() got an unexpected keyword argument 'y'"),
    (lambda: D.normal().sample(1, 2, 3), "Distribution.sample() takes from 0 to 2 positional arguments but 3 were "
                                         "given"),
])
def test_argument_matching(call, message):
    with pytest.raises(TypeError) as error:
        call()
    assert str(error.value) == message


# ---------------------------------------------------------------------------
# pdf, cdf and quantile over scalars and arrays.

METHODS = ["pdf", "cdf", "quantile"]


def points(method):
    return np.array([0.1, 0.25, 0.5, 0.9, 0.02, 0.75]) if method == "quantile" else \
        np.array([0.3, 1.0, 2.5, -0.5, 4.0, 6.0])


@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("d", ONE_OF_EACH, ids=NAMES)
def test_scalars_and_shapes(method, d):
    f = getattr(d, method)
    x = points(method)
    flat = f(x)
    assert flat.dtype == np.float64 and flat.shape == (6,)
    # Each element is the scalar result.
    for v, r in zip(x, flat):
        s = f(float(v))
        assert type(s) is float
        assert s == r or (math.isnan(s) and math.isnan(r))
    grid = x.reshape(2, 3)
    np.testing.assert_array_equal(f(grid), flat.reshape(2, 3))
    np.testing.assert_array_equal(f(grid.T), flat.reshape(2, 3).T)  # a view that is not row-major
    np.testing.assert_array_equal(f(x[::-2]), flat[::-2])
    np.testing.assert_array_equal(f(list(x)), flat)
    np.testing.assert_array_equal(f(grid.tolist()), flat.reshape(2, 3))
    assert type(f(np.float64(x[0]))) is float
    assert type(f(np.array(x[0]))) is float
    empty = f(np.zeros((0, 3)))
    assert empty.shape == (0, 3) and empty.dtype == np.float64


def test_any_number_of_dimensions():
    d = D.normal()
    deepest = np.full((1,) * 32, 0.5)
    assert d.pdf(deepest).shape == (1,) * 32
    shaped = np.linspace(-2, 2, 2 * 3 * 1 * 4 * 2).reshape(2, 3, 1, 4, 2)
    np.testing.assert_array_equal(d.pdf(shaped[:, ::2, :, ::-1]).ravel(), d.pdf(shaped[:, ::2, :, ::-1].ravel()))


def test_other_element_types_convert():
    d = D.normal()
    expected = d.pdf(np.array([1.0, 2.0, 3.0]))
    for dtype in ["i8", "i4", "f4", "f2", "u1", ">f8"]:
        np.testing.assert_array_equal(d.pdf(np.array([1, 2, 3], dtype=dtype)), expected)
    np.testing.assert_array_equal(d.pdf([1, 2, 3]), expected)
    np.testing.assert_array_equal(d.pdf((1, 2, 3)), expected)
    # An array of another type keeps its shape, also with rows of one element.
    assert d.pdf(np.ones((3, 1), dtype=np.int64)).shape == (3, 1)
    assert d.pdf(np.ones((3, 1), dtype=np.float32)).shape == (3, 1)


def test_argument_is_not_changed():
    x = np.array([0.5, 1.5])
    x.flags.writeable = False
    D.normal().pdf(x)
    np.testing.assert_array_equal(x, [0.5, 1.5])


@pytest.mark.parametrize("argument, error", [
    ("abc", ValueError),
    ([10**400], OverflowError),
    ({"a": 1}, TypeError),
    (object(), TypeError),
])
def test_conversion_failures_are_numpys(argument, error):
    with pytest.raises(error) as raised:
        D.normal().pdf(argument)
    assert raised.value.__notes__ == ["while processing 'x'"]


class Interrupting:
    """A sequence whose items cannot be read for a reason that is not a
    conversion failure."""

    def __init__(self, error):
        self.error = error

    def __len__(self):
        return 2

    def __getitem__(self, i):
        raise self.error


@pytest.mark.parametrize("error", [KeyboardInterrupt, MemoryError])
def test_sequence_step_lets_other_errors_pass(error):
    with pytest.raises(error):
        D.normal().pdf(Interrupting(error))


def test_out_of_domain_gives_nan():
    assert D.exponential().pdf(-1.0) == 0.0
