"""Tolerant comparisons, floor and ceil, remainder, gcd and lcm from Python."""

import math
import random
from fractions import Fraction

import numpy as np
import pytest

import tembrolix as tx

INT64_MIN = -(2**63)
INT64_MAX = 2**63 - 1


@pytest.mark.parametrize(
    "name, types",
    [
        ("equal", ["eed->?", "ffd->?", "ddd->?", "FFd->?", "DDd->?"]),
        ("not_equal", ["eed->?", "ffd->?", "ddd->?", "FFd->?", "DDd->?"]),
        ("less", ["eed->?", "ffd->?", "ddd->?"]),
        ("less_equal", ["eed->?", "ffd->?", "ddd->?"]),
        ("greater", ["eed->?", "ffd->?", "ddd->?"]),
        ("greater_equal", ["eed->?", "ffd->?", "ddd->?"]),
        ("floor", ["ed->e", "fd->f", "dd->d", "Fd->F", "Dd->D"]),
        ("ceil", ["ed->e", "fd->f", "dd->d", "Fd->F", "Dd->D"]),
        ("remainder", ["lld->l", "eed->e", "ffd->f", "ddd->d", "FFd->F", "DDd->D"]),
        ("gcd", ["lld->l", "eed->e", "ffd->f", "ddd->d", "FFd->F", "DDd->D"]),
        ("lcm", ["lld->l", "eed->e", "ffd->f", "ddd->d"]),
    ],
)
def test_type_signatures(name, types):
    assert getattr(tx, name).types == types


# ---------------------------------------------------------------------------
# int64 remainder, gcd and lcm against Python's integers


def random_int64(rng, n):
    values = [INT64_MIN, INT64_MIN + 1, -1, 0, 1, INT64_MAX, 2**62, -(2**62), 7, -8]
    while len(values) < n:
        bits = rng.randrange(64)
        values.append(rng.randrange(-(2**bits), 2**bits))
    return np.array(values, dtype=np.int64)


def floored_remainder(x, y):
    return x if y == 0 else x % y


def expected_or_overflow(value):
    return (value, False) if value < 2**63 else (0, True)


@pytest.fixture(scope="module")
def int_pairs():
    rng = random.Random(4)
    x = random_int64(rng, 3000)
    y = random_int64(rng, 3000)
    rng.shuffle(y)
    # pairs whose gcd is 2^63
    edge = np.array([INT64_MIN, INT64_MIN, 0], dtype=np.int64)
    return np.concatenate([x, edge]), np.concatenate([y, edge[::-1]])


def test_int64_remainder_slice_divisor(int_pairs):
    x, y = int_pairs
    with np.errstate(all="raise"):
        got = tx.remainder(x, y, tx.CT)
    assert got.tolist() == [floored_remainder(a, b) for a, b in zip(x.tolist(), y.tolist())]


@pytest.mark.parametrize("divisor", [7, 8, INT64_MIN, -7, -1, 1, 0, 3, INT64_MAX, 10**18 + 9])
def test_int64_remainder_broadcast_divisor(int_pairs, divisor):
    x, _ = int_pairs
    with np.errstate(all="raise"):
        got = tx.remainder(x, np.int64(divisor), 0.0)
        strided = tx.remainder(x[::3], np.full(len(x[::3]), divisor, dtype=np.int64), 0.5)
    expected = [floored_remainder(a, divisor) for a in x.tolist()]
    assert got.tolist() == expected
    assert strided.tolist() == expected[::3]


def test_int64_remainder_broadcast_dividend():
    y = random_int64(random.Random(8), 500)
    got = tx.remainder(np.int64(INT64_MIN), y, 0.0)
    assert got.tolist() == [floored_remainder(INT64_MIN, b) for b in y.tolist()]


@pytest.mark.parametrize("op, oracle", [(tx.gcd, math.gcd), (tx.lcm, math.lcm)])
def test_int64_gcd_lcm(int_pairs, op, oracle):
    x, y = int_pairs
    pairs = list(zip(x.tolist(), y.tolist()))
    expected = [expected_or_overflow(oracle(a, b)) for a, b in pairs]
    with np.errstate(over="ignore"):
        got = op(x, y, tx.CT)
    assert got.tolist() == [v for v, _ in expected]
    overflowing = [i for i, (_, over) in enumerate(expected) if over]
    assert overflowing
    with np.errstate(over="raise"):
        with pytest.raises(FloatingPointError):
            op(x[overflowing[:1]], y[overflowing[:1]], 0.0)
        fine = [i for i, (_, over) in enumerate(expected) if not over]
        assert op(x[fine], y[fine], 0.0).tolist() == [expected[i][0] for i in fine]


@pytest.mark.parametrize("divisor", [7, 8, INT64_MIN])
@pytest.mark.parametrize("op, oracle", [(tx.gcd, math.gcd), (tx.lcm, math.lcm)])
def test_int64_gcd_lcm_broadcast(int_pairs, op, oracle, divisor):
    x, _ = int_pairs
    with np.errstate(over="ignore"):
        got = op(x, np.int64(divisor), 0.0)
    assert got.tolist() == [expected_or_overflow(oracle(a, divisor))[0] for a in x.tolist()]


@pytest.mark.parametrize(
    "op, x, y, expected, overflow",
    [
        (tx.lcm, -4, 6, 12, False),
        (tx.lcm, INT64_MIN, 1, 0, True),
        (tx.lcm, INT64_MIN, -1, 0, True),
        (tx.lcm, 2**62, 2, 2**62, False),
        (tx.lcm, 0, 5, 0, False),
        (tx.gcd, INT64_MIN, 0, 0, True),
        (tx.gcd, -12, 18, 6, False),
        (tx.remainder, -7, 3, 2, False),
        (tx.remainder, 7, -3, -2, False),
        (tx.remainder, INT64_MIN, -1, 0, False),
        (tx.remainder, 5, INT64_MIN, -9223372036854775803, False),
    ],
)
def test_int64_flags(op, x, y, expected, overflow):
    with np.errstate(all="raise"):
        if overflow:
            with pytest.raises(FloatingPointError, match="overflow"):
                op(np.array([x]), np.array([y]), 0.0)
        else:
            assert op(np.array([x]), np.array([y]), 0.0).tolist() == [expected]


# ---------------------------------------------------------------------------
# floor and ceil


SPECIALS = [0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 2.5, -2.5, 1e-300, -1e-300, 5e-324, -5e-324, np.inf, -np.inf, np.nan,
            2.0**52 + 0.5, 2.0**53 + 2, -(2.0**53) - 2, 1e300, 2.9999999999999996]


def float_samples(dtype, n=5000, seed=1):
    rng = np.random.default_rng(seed)
    info = np.finfo(dtype)
    bits = {np.float16: np.uint16, np.float32: np.uint32, np.float64: np.uint64}[dtype]
    raw = rng.integers(0, np.iinfo(bits).max, size=n, dtype=bits, endpoint=True).view(dtype)
    scaled = (rng.standard_normal(n) * 10.0 ** rng.integers(0, int(math.log10(info.max)), n)).astype(dtype)
    with np.errstate(all="ignore"):
        return np.concatenate([np.array(SPECIALS).astype(dtype), raw, scaled])


@pytest.mark.parametrize("dtype", [np.float16, np.float32, np.float64])
@pytest.mark.parametrize("ct", [0.0, -0.0, 1.0, -0.5, np.nan, np.inf])
def test_exact_floor_and_ceil_match_numpy_bit_for_bit(dtype, ct):
    x = float_samples(dtype)
    for ours, theirs in [(tx.floor, np.floor), (tx.ceil, np.ceil)]:
        with np.errstate(all="raise"):
            got = ours(x, ct)
        assert got.dtype == x.dtype
        with np.errstate(invalid="ignore"):  # NumPy's own signal for signalling NaNs
            expected = theirs(x)
        uint = {2: np.uint16, 4: np.uint32, 8: np.uint64}[x.itemsize]
        nan = np.isnan(expected)
        assert np.array_equal(np.isnan(got), nan)
        assert np.array_equal(got[~nan].view(uint), expected[~nan].view(uint))


@pytest.mark.parametrize(
    "x, ct, expected",
    [
        (2.9999999999999996, 1e-14, 3.0),
        (2.9999999999999996, 0.0, 2.0),
        (-1e-20, 1e-14, -1.0),
        (-0.0, 1e-14, 0.0),
        (1e14, 1e-14, 1e14 + 1),
        (2.0**53 + 2, 1e-300, 2.0**53 + 2),  # floor(x) itself where floor(x) + 1 is not representable
        (-(2.0**53) - 2, 1e-300, -(2.0**53) - 2),
    ],
)
def test_tolerant_floor_values(x, ct, expected):
    got = tx.floor(np.array([x, x]), ct)
    assert got.tolist() == [expected, expected]
    assert math.copysign(1, got[0]) == math.copysign(1, expected)


def test_tolerant_ceil_and_complex_floor():
    assert [math.copysign(1, v) for v in tx.ceil(np.array([0.0, -0.0, -0.5]), 1e-14)] == [-1, -1, -1]
    z = np.array([0.3 + 0.4j, 0.7 + 0.4j, 0.6 + 0.6j, 0.5 + 0.4999999999999999j])
    assert tx.floor(z, 1e-14).tolist() == [0j, 1 + 0j, 1j, 1 + 0j]
    assert tx.floor(z, 0.0).tolist()[3] == 0j
    assert tx.ceil(np.array([0.4 + 0.4j], dtype=np.complex64), 1e-14).tolist() == [1 + 0j]
    assert tx.floor(np.array([2.5], dtype=np.float16), tx.CT).tolist() == [2.0]


# ---------------------------------------------------------------------------
# comparisons


COMPARISONS = [tx.equal, tx.not_equal, tx.less, tx.less_equal, tx.greater, tx.greater_equal]


@pytest.mark.parametrize("dtype", [np.float16, np.float32, np.float64, np.complex64, np.complex128])
@pytest.mark.parametrize("ct", [0.0, 1e-14, 0.5, np.nan, 2.0])
def test_comparisons_never_warn(dtype, ct):
    values = np.array([np.nan, np.inf, -np.inf, 0.0, -0.0, 1.0, 1e-300, 5e-324, 1e308, -1e308, 3.0])
    if np.issubdtype(dtype, np.complexfloating):
        with np.errstate(invalid="ignore"):
                values = np.concatenate([values, values * 1j, values + np.nan * 1j,
                                     np.array([np.inf + 1j, 1e308 + 1e308j])])
    with np.errstate(all="ignore"):
        values = values.astype(dtype)
    x, y = np.meshgrid(values, values)
    ufuncs = COMPARISONS if not np.issubdtype(dtype, np.complexfloating) else [tx.equal, tx.not_equal]
    with np.errstate(all="raise"):
        for op in ufuncs:
            got = op(x, y, ct)
            assert got.dtype == np.bool_
            op(x[0], y[0][0], ct)  # broadcast operand
    with np.errstate(all="raise"):
        eq = tx.equal(x, y, ct)
        assert np.array_equal(tx.not_equal(x, y, ct), ~eq)
        assert not eq[np.isnan(x) | np.isnan(y)].any()


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_exact_comparisons_match_numpy(dtype):
    x = float_samples(dtype, 2000, seed=2)
    y = np.concatenate([x[1:], x[:1]])
    y[::7] = x[::7]
    with np.errstate(all="raise"):
        for ours, theirs in zip(COMPARISONS, [np.equal, np.not_equal, np.less, np.less_equal, np.greater,
                                              np.greater_equal]):
            assert np.array_equal(ours(x, y, 0.0), theirs(x, y))


def test_tolerant_comparison_values():
    assert tx.equal(1.0, 1.00000000000001, tx.CT)
    assert not tx.equal(1.0, 1.00000000000001, 0.0)
    assert tx.less(1.0, 1.00000000000003, tx.CT)
    assert not tx.less(1.0, 1.00000000000001, tx.CT)
    assert tx.greater_equal(1.0, 1.00000000000001, tx.CT)
    assert tx.equal(np.float16(1024), np.float16(1025), 0.0009757)
    assert not tx.equal(np.float16(1024), np.float16(1025), 0.0009756)
    assert tx.equal(np.float32(0), np.float32(1), 0.99999999)
    assert not tx.equal(0.0, 1.0, 0.99999999)
    assert tx.equal(1e20 + 1j, 1e20 + 2j, tx.CT)


# ---------------------------------------------------------------------------
# float remainder, gcd and lcm


@pytest.mark.parametrize(
    "x, y, ct, expected",
    [
        (7.5, 2.0, 0.0, 1.5),
        (-7.5, 2.0, 0.0, 0.5),
        (7.5, -2.0, 0.0, -0.5),
        (0.3, 0.1, 1e-14, 0.0),
        (0.3, 0.1, 0.0, 0.09999999999999998),
        (2.5, 1.0, 0.18, -0.5),
        (-1e-20, 1.0, 1e-14, 1.0),
        (1e300, 1e-300, 1e-14, 0.0),  # an overflowing quotient never gives an infinity
        (1e300, 1e-300, 0.0, math.fmod(1e300, 1e-300)),
    ],
)
def test_float_remainder_values(x, y, ct, expected):
    with np.errstate(all="raise"):
        assert tx.remainder(np.array([x]), np.array([y]), ct).tolist() == [expected]
        assert tx.remainder(np.array([x, x]), y, ct).tolist() == [expected] * 2


def test_float_failures_raise_invalid():
    with np.errstate(invalid="raise"):
        with pytest.raises(FloatingPointError):
            tx.remainder(np.array([1.0]), np.array([np.inf]), 0.0)
        with pytest.raises(FloatingPointError):
            tx.gcd(np.array([np.inf]), np.array([2.0]), 1e-14)
        with pytest.raises(FloatingPointError):
            tx.remainder(np.array([1 + 0j]), np.array([np.inf + 0j]), 1e-14)
        # a NaN input excuses a NaN result
        assert np.isnan(tx.remainder(np.array([np.nan]), np.array([2.0]), 0.0)[0])
        assert np.isnan(tx.lcm(np.array([np.nan]), np.array([1.0]), 0.0)[0])


def reference_gcd(ct, x, y):
    """The real gcd with Python's fractions: the convergent test and the final
    division both exact, the conversion float(Fraction) correctly rounded."""
    if not (math.isfinite(x) and math.isfinite(y)):
        return math.nan
    big, small = max(abs(x), abs(y)), min(abs(x), abs(y))
    if small == 0:
        return big
    if big == int(big) and small == int(small) and ct <= 1e-14 and big * small < 1e14 and big <= 2**51 - 1:
        return float(math.gcd(int(big), int(small)))
    q = Fraction(big) / Fraction(small)
    bound = Fraction(ct) * q
    p, d = q.numerator, q.denominator
    h2, h1, k2, k1 = 0, 1, 1, 0
    while True:
        a = p // d
        h2, h1 = h1, a * h1 + h2
        k2, k1 = k1, a * k1 + k2
        if abs(Fraction(h1, k1) - q) <= bound:
            break
        p, d = d, p % d
    return float(Fraction(big) / h1)


@pytest.mark.parametrize("ct", [0.0, 1e-14, 1e-9, 1e-6, 1e-3, 0.3])
def test_float_gcd_against_fractions(ct):
    rng = np.random.default_rng(12)
    x = np.concatenate([rng.standard_normal(300) * 10.0 ** rng.integers(-300, 300, 300),
                        np.round(rng.standard_normal(100) * 1000) / 8,
                        np.array([0.3, 0.1, 1.0, math.pi, 2.0, 0.0, 1e15, 5e-324, 1.7976931348623157e308])])
    with np.errstate(over="ignore"):
        y = np.concatenate([x[1:] * rng.uniform(0.5, 3, len(x) - 1), x[:1]])
    y[-9:] = [0.1, 0.3, math.pi, 1.0, 2.0000001, -7.5, 3.0, 1.0, 3.0]
    got = tx.gcd(x, y, ct)
    expected = [reference_gcd(ct, a, b) for a, b in zip(x.tolist(), y.tolist())]
    assert got.tolist() == expected
    lcm = tx.lcm(x, y, ct)
    with np.errstate(all="ignore"):
        expected_lcm = np.abs(np.where(np.array(expected) == 0, 0.0, x / np.array(expected) * y))
    assert np.array_equal(lcm, expected_lcm)


def test_float_gcd_lcm_values():
    assert tx.gcd(0.3, 0.1, 0.0) == 2.7755575615628914e-17
    assert tx.gcd(0.3, 0.1, tx.CT) == 0.09999999999999999
    assert tx.gcd(1.0, math.pi, 1e-3) == 0.14279966607226333
    assert tx.lcm(-4.0, 6.0, 0.0) == 12.0
    assert tx.lcm(4.0, -6.0, 1e-14) == 12.0
    assert tx.lcm(np.float16(-4), np.float16(6), 0.0) == 12.0
    assert tx.lcm(0.5, 0.75, 0.0) == 1.5
    assert tx.gcd(np.float32(0.5), np.float32(0.75), 0.0) == np.float32(0.25)
    assert tx.gcd(11 + 3j, 1 + 8j, 0.0) == 2 + 1j
    assert tx.gcd(-6 + 8j, 0j, 0.0) == 8 + 6j
    assert tx.remainder(5 + 3j, 2 + 0j, tx.CT) == 1 - 1j
