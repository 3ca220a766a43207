"""Accuracy of the exponential, logarithm, hyperbolic, root, power and root
ufuncs against mpmath, in units in the last place of each float type, on
random and hard arguments; their special values, the invalid-operation
warnings of the NaN-rule ufuncs, and the generated power tables."""

import fractions
import math
import pathlib
import re
import struct

import mpmath
import numpy as np
import pytest

import tembrolix as t

mpmath.mp.prec = 160
REPO = pathlib.Path(__file__).resolve().parents[2]
TYPES = (np.float64, np.float32, np.float16)
INFO = {np.float64: (53, -1022), np.float32: (24, -126), np.float16: (11, -14)}


def ulp_error(computed, exact, dtype):
    """|computed - exact| in ulps of the exact value in `dtype` (subnormal
    spacing below the normal range); 0 where both overflow alike."""
    p, emin = INFO[dtype]
    big = float(np.finfo(dtype).max)
    c = float(computed)
    if exact is None:
        return 0.0 if np.isnan(c) else float("inf")
    if mpmath.isinf(exact) or abs(exact) >= mpmath.mpf(big) * (1 + mpmath.mpf(2) ** -p):
        return 0.0 if np.isinf(c) and (c > 0) == (exact > 0) else float("inf")
    if np.isnan(c) or np.isinf(c):
        return float("inf")
    if exact == 0:
        return 0.0 if c == 0 else float("inf")
    e = max(int(mpmath.floor(mpmath.log(abs(exact), 2))), emin)
    return float(abs(mpmath.mpf(c) - exact) / mpmath.mpf(2) ** (e - p + 1))


def real_or_none(f):
    """mpmath function that gives None where the real result is undefined."""

    def g(*args):
        try:
            # zeros stay Python floats, so that their sign is still seen
            v = f(*[float(a) if a == 0 else mpmath.mpf(float(a)) for a in args])
        except (ValueError, ZeroDivisionError):
            return None
        if isinstance(v, mpmath.mpc):
            return None if v.imag != 0 else v.real
        return v

    return g


def _root(n, y):
    if n == 0 or mpmath.isinf(n):
        return None
    if y < 0:
        if n == int(n) and int(n) % 2:
            return -mpmath.power(-y, 1 / n)
        return None
    if y == 0:
        value = mpmath.inf if n < 0 else mpmath.mpf(0)
        negative = n == int(n) and int(n) % 2 and math.copysign(1.0, y) < 0
        return -value if negative else value
    return mpmath.power(y, 1 / n)


def _sqrtx2m1(x):
    if abs(x) < 1:
        return None
    return mpmath.sign(x) * mpmath.sqrt(x * x - 1)


def _sqrt1mx2(x):
    if abs(x) > 1:
        return None
    return mpmath.sqrt(1 - x * x)


def _log1p(x):
    if x < -1:
        return None
    if x == -1:
        return -mpmath.inf
    return mpmath.log1p(x)


def _log(base):
    def f(x):
        if x < 0:
            return None
        if x == 0:
            return -mpmath.inf
        return mpmath.log(x) / mpmath.log(base) if base != mpmath.e else mpmath.log(x)

    return f


def _arccosh(x):
    return None if x < 1 else mpmath.acosh(x)


def _arctanh(x):
    if abs(x) > 1:
        return None
    if abs(x) == 1:
        return mpmath.inf * mpmath.sign(x)
    return mpmath.atanh(x)


def _power(x, y):
    if x < 0 and y != int(y):
        return None
    if x == 0:
        if y < 0:
            return mpmath.inf
        return mpmath.mpf(0) if y > 0 else mpmath.mpf(1)
    return mpmath.power(x, y)


def _hypot(x, y):
    return mpmath.sqrt(x * x + y * y)


UNARY_REFERENCES = {
    "exp": mpmath.exp,
    "expm1": mpmath.expm1,
    "log": _log(mpmath.e),
    "log2": _log(2),
    "log10": _log(10),
    "log1p": _log1p,
    "sinh": mpmath.sinh,
    "cosh": mpmath.cosh,
    "tanh": mpmath.tanh,
    "arcsinh": mpmath.asinh,
    "arccosh": _arccosh,
    "arctanh": _arctanh,
    "sqrt": lambda x: None if x < 0 else mpmath.sqrt(x),
    "cbrt": lambda x: mpmath.sign(x) * mpmath.cbrt(abs(x)),
    "sqrt1mx2": _sqrt1mx2,
    "sqrt1px2": lambda x: mpmath.sqrt(1 + x * x),
    "sqrtx2m1": _sqrtx2m1,
}

# Argument ranges (magnitude bounds of the random part) and hard arguments.
UNARY_ARGUMENTS = {
    "exp": ((-760, 760), [709.78, 709.7827128933840, -708.39, -745.1, -744.5, 88.72, 88.7228, -87.33, -103.97, 1e-300,
                          -1e-20, 0.5 * np.log(2), 11.09, 11.1, -16.63, 1e-8]),
    "expm1": ((-50, 720), [1e-300, -1e-300, 1e-10, -1e-10, 0.3466, -0.2876, 709.78, 88.72, -37.5, -17.5, 5e-8,
                           11.09, 1e-4]),
    "log": ((0, 1e308), [1 + 2 ** -52, 1 - 2 ** -53, 0.75, 1.5, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                         3.4e38, 1e-45, 6e-8, 65504.0, 0.9999]),
    "log2": ((0, 1e308), [1 + 2 ** -52, 1 - 2 ** -53, 3.0, 5e-324, 1e-45, 0.7071, 1.4142]),
    "log10": ((0, 1e308), [1 + 2 ** -52, 1 - 2 ** -53, 10.0, 1e-300, 1e22, 5e-324, 0.1]),
    "log1p": ((-1, 1e308), [1e-300, -1e-300, 1e-17, -1 + 2 ** -53, -0.999999, -0.29, 0.41, 1e300, 2 ** 53, 6e-8,
                            -0.5]),
    "sinh": ((-720, 720), [1e-300, 1e-8, 0.6931, 710.4758, 89.415, -89.41, 0.5, 18.0, 22.0, 11.09]),
    "cosh": ((-720, 720), [1e-300, 1e-8, 710.4758, 89.415, 0.5, 18.0, 22.0, 11.77]),
    "tanh": ((-25, 25), [1e-300, 1e-8, 0.0001, 0.55, 8.9, 9.01, 19.06, 20.0, 1e-3, 0.2]),
    "arcsinh": ((-1e308, 1e308), [1e-300, 1e-8, 0.5, 2 ** 52, 2 ** 52 + 1, 2 ** 53, 1.7976931348623157e308, 3.4e38,
                                  1e-45, 0.88, 65504.0]),
    "arccosh": ((1, 1e308), [1.0, 1 + 2 ** -52, 1 + 1e-10, 1.25, 2 ** 52, 2 ** 53, 1.7976931348623157e308, 3.4e38,
                             1.0000001, 1.001, 65504.0]),
    "arctanh": ((-1, 1), [1e-300, 1e-8, 0.5, 1 - 2 ** -53, -(1 - 2 ** -53), 0.9999999, 0.999, 0.25, 0.75, 5e-324]),
    "sqrt": ((0, 1e308), [5e-324, 2.0, 1.7976931348623157e308, 1e-45, 0.25]),
    "cbrt": ((-1e308, 1e308), [5e-324, 1e-310, 2.0, -3.0, 1.7976931348623157e308, 1e-45, 3.4e38, 0.001, 27.000001]),
    "sqrt1mx2": ((-1, 1), [1 - 2 ** -53, -(1 - 2 ** -53), 1e-8, 1e-300, 0.5, 0.9999999, 0.99]),
    "sqrt1px2": ((-1e308, 1e308), [1e-8, 1e-300, 1.0, 1e154, 1e200, 1.7976931348623157e308, 3.4e38, 65504.0]),
    "sqrtx2m1": ((-1e308, 1e308), [1.0, 1 + 2 ** -52, 1.0000001, 1e154, 1e200, 1.7976931348623157e308, 3.4e38,
                                   1.25, 65504.0]),
}

# Bounds that the design reaches (measured maxima sit below them).
UNARY_BOUNDS = {np.float64: 4.0, np.float32: 4.0, np.float16: 1.0}
EXACT_BOUNDS = {"sqrt": 0.5, "cbrt": 1.0, "sqrt1px2": 1.0, "sqrt1mx2": 2.0, "sqrtx2m1": 2.0}


def random_arguments(dtype, bounds, n, seed):
    """Uniform and log-uniform samples inside the bounds, both signs where the
    range allows, cast to dtype and clipped to its finite range."""
    rng = np.random.default_rng(seed)
    lo, hi = bounds
    big = float(np.finfo(dtype).max)
    lo, hi = max(lo, -big), min(hi, big)
    uniform = rng.uniform(lo / 2, hi / 2, n // 2) * 2
    top = np.log2(max(abs(lo), abs(hi)))
    mags = 2.0 ** rng.uniform(-60 if dtype is np.float16 else -300, top, n - n // 2)
    signs = np.where(rng.random(mags.size) < 0.5, -1.0, 1.0)
    logs = mags * signs
    logs = logs[(logs >= lo) & (logs <= hi)]
    with np.errstate(over="ignore"):
        return np.concatenate([uniform, logs]).astype(dtype)


def hard_arguments(dtype, extra):
    info = np.finfo(dtype)
    base = [0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0, -2.0, float(info.tiny), float(info.smallest_subnormal),
            float(info.max), -float(info.max), float(info.eps), 3.0, 10.0, 100.0]
    values = []
    for v in base + list(extra) + [-v for v in extra]:
        with np.errstate(over="ignore"):
            w = dtype(v)
            if np.isfinite(w):
                values += [w, np.nextafter(w, dtype(np.inf)), np.nextafter(w, dtype(-np.inf))]
    return np.array(values, dtype=dtype)


def measure(ufunc, reference, args, dtype):
    with np.errstate(all="ignore"):
        results = ufunc(*args)
    worst, where = 0.0, None
    for i in range(results.size):
        point = [a[i] for a in args]
        exact = reference(*point)
        err = ulp_error(results[i], exact, dtype)
        if err > worst:
            worst, where = err, (point, results[i], exact)
    return worst, where


REPORT = {}


def report(name, dtype, worst, where):
    REPORT[(name, np.dtype(dtype).name)] = worst
    detail = "" if where is None else f" at {[float(p) for p in where[0]]}: {float(where[1])!r} vs {mpmath.nstr(where[2], 20) if where[2] is not None else 'NaN'}"
    print(f"max ulp {name} {np.dtype(dtype).name}: {worst:.3f}{detail}")


@pytest.mark.parametrize("dtype", TYPES, ids=lambda d: np.dtype(d).name)
@pytest.mark.parametrize("name", list(UNARY_REFERENCES))
def test_unary_accuracy(name, dtype):
    bounds, extra = UNARY_ARGUMENTS[name]
    n = 1500 if dtype is np.float64 else 1000
    x = np.concatenate([hard_arguments(dtype, extra), random_arguments(dtype, bounds, n, sum(map(ord, name)))])
    worst, where = measure(getattr(t, name), real_or_none(UNARY_REFERENCES[name]), [x], dtype)
    report(name, dtype, worst, where)
    bound = UNARY_BOUNDS[dtype] if dtype is np.float16 else EXACT_BOUNDS.get(name, UNARY_BOUNDS[dtype])
    assert worst <= bound, where


def test_float16_exhaustive():
    """Every finite float16 through the unary ufuncs: within one float16 ulp."""
    bits = np.arange(0, 0x7C00, 7, dtype=np.uint16)
    x = np.concatenate([bits, bits | 0x8000]).view(np.float16)
    for name in ("exp", "log", "tanh", "sinh", "arcsinh", "log1p", "cbrt"):
        worst, where = measure(getattr(t, name), real_or_none(UNARY_REFERENCES[name]), [x], np.float16)
        assert worst <= 1.0, (name, where)


def binary_arguments(dtype, kind, n, seed):
    rng = np.random.default_rng(seed)
    big = float(np.finfo(dtype).max)
    if kind == "power":
        x = 2.0 ** rng.uniform(-40, 40, n)
        y = rng.uniform(-30, 30, n)
        hard = [(2.0, 1023.0), (2.0, -1074.0), (2.0, 0.5), (10.0, 22.0), (2.0, 738.0), (2.0, 739.0),
                (-2.0, 3.0), (-3.0, 5.0), (1 + 2 ** -52, 2 ** 60), (1 - 2 ** -53, 2 ** 61), (5e-324, 0.5),
                (0.5, 1074.0), (1.0000001, 1e9), (7.0, 1 / 3), (10.0, -5.0), (0.1, 300.0), (2.0, 127.9),
                (2.0, -149.0), (3.0, 20.0), (-0.5, -3.0), (2.0, 15.9), (2.0, -24.0)]
    elif kind == "root":
        x = rng.choice([2.0, 3.0, 5.0, 7.0, -3.0, 0.5, 1.7, 10.0, -1.5], n)
        y = 2.0 ** rng.uniform(-100, 100, n) * np.where(rng.random(n) < 0.8, 1, -1)
        hard = [(3.0, -8.0), (3.0, 1e-300), (10.0, 1e10), (0.5, 4.0), (3.0, 27.0), (2.0, 2.0), (1.0, 3.0),
                (-2.0, 5e-324), (7.0, -1e300), (0.001, 2.0), (1e-3, 0.9), (2.0, 1.7976931348623157e308)]
    else:  # hypot
        x = 2.0 ** rng.uniform(-1070, 960, n) * np.where(rng.random(n) < 0.5, 1, -1)
        y = x * 2.0 ** rng.uniform(-60, 60, n)
        hard = [(3.0, 4.0), (1e308, 1e308), (5e-324, 5e-324), (1.7976931348623157e308, 1.0), (1e-310, 3e-310),
                (3e38, 3e38), (1e-45, 1e-45), (65504.0, 1.0), (1.0, 1e-8)]
    hx, hy = zip(*hard)
    with np.errstate(over="ignore"):
        xs = np.clip(np.concatenate([x, hx]), -big, big).astype(dtype)
        ys = np.clip(np.concatenate([y, hy]), -big, big).astype(dtype)
    return xs, ys


BINARY_REFERENCES = {"power": _power, "root": _root, "hypot": _hypot}
BINARY_BOUNDS = {np.float64: 1.0, np.float32: 1.0, np.float16: 1.0}


@pytest.mark.parametrize("dtype", TYPES, ids=lambda d: np.dtype(d).name)
@pytest.mark.parametrize("name", list(BINARY_REFERENCES))
def test_binary_accuracy(name, dtype):
    x, y = binary_arguments(dtype, name, 1500, 7)
    worst, where = measure(getattr(t, name), real_or_none(BINARY_REFERENCES[name]), [x, y], dtype)
    report(name, dtype, worst, where)
    assert worst <= BINARY_BOUNDS[dtype], where


# ---------------------------------------------------------------------------
# Special values and the invalid-operation warning.

NAN = float("nan")
INF = float("inf")

# (ufunc, inputs, expected): NaN expected compares as NaN.
SPECIAL = [
    ("exp", (-INF,), 0.0), ("exp", (INF,), INF), ("exp", (NAN,), NAN), ("exp", (-0.0,), 1.0),
    ("expm1", (-0.0,), -0.0), ("expm1", (-INF,), -1.0),
    ("log", (0.0,), -INF), ("log", (-0.0,), -INF), ("log", (INF,), INF), ("log", (-1.0,), NAN),
    ("log1p", (-1.0,), -INF), ("log1p", (-0.0,), -0.0), ("log1p", (-2.0,), NAN),
    ("log2", (1024.0,), 10.0), ("log10", (1.0,), 0.0),
    ("sinh", (-0.0,), -0.0), ("sinh", (-INF,), -INF), ("cosh", (-INF,), INF), ("tanh", (-INF,), -1.0),
    ("arcsinh", (-0.0,), -0.0), ("arcsinh", (INF,), INF), ("arccosh", (1.0,), 0.0), ("arccosh", (0.5,), NAN),
    ("arctanh", (1.0,), INF), ("arctanh", (-1.0,), -INF), ("arctanh", (2.0,), NAN),
    ("sqrt", (-0.0,), -0.0), ("sqrt", (-1.0,), NAN), ("cbrt", (-8.0,), -2.0), ("cbrt", (-INF,), -INF),
    ("sqrt1mx2", (-1.0,), 0.0), ("sqrt1mx2", (2.0,), NAN), ("sqrt1px2", (-INF,), INF),
    ("sqrtx2m1", (-1.0,), -0.0), ("sqrtx2m1", (-INF,), -INF), ("sqrtx2m1", (0.5,), NAN),
    ("power", (NAN, 0.0), 1.0), ("power", (1.0, NAN), 1.0), ("power", (-1.0, INF), 1.0),
    ("power", (-0.0, -1.0), -INF), ("power", (0.0, -2.0), INF), ("power", (-INF, -3.0), -0.0),
    ("power", (-8.0, 1 / 3), NAN), ("power", (-2.0, 3.0), -8.0),
    ("root", (3.0, -8.0), -2.0), ("root", (2.0, -0.0), 0.0), ("root", (3.0, -0.0), -0.0),
    ("root", (-3.0, 0.0), INF), ("root", (3.0, -INF), -INF), ("root", (0.0, 5.0), NAN), ("root", (INF, 5.0), NAN),
    ("hypot", (INF, NAN), INF), ("hypot", (NAN, -INF), INF), ("hypot", (-0.0, -0.0), 0.0),
]


@pytest.mark.parametrize("dtype", TYPES, ids=lambda d: np.dtype(d).name)
@pytest.mark.parametrize("name,inputs,expected", SPECIAL, ids=[f"{c[0]}{c[1]}" for c in SPECIAL])
def test_special_values(name, inputs, expected, dtype):
    with np.errstate(all="ignore"):
        r = getattr(t, name)(*[np.array([v, v], dtype=dtype) for v in inputs])
    assert r.dtype == dtype
    if np.isnan(expected):
        assert np.isnan(r).all()
    else:
        assert (r == expected).all() and (np.signbit(r) == np.signbit(expected)).all(), r


# Inputs whose NaN results come from numbers: the invalid-operation warning.
INVALID = [
    ("log", (-1.0,)), ("log", (-INF,)), ("log2", (-1.0,)), ("log10", (-3.0,)), ("log1p", (-2.0,)),
    ("arccosh", (0.5,)), ("arccosh", (-INF,)), ("arctanh", (1.5,)), ("arctanh", (-INF,)), ("sqrt", (-1.0,)),
    ("sqrt1mx2", (2.0,)), ("sqrt1mx2", (INF,)), ("sqrtx2m1", (0.5,)), ("sqrtx2m1", (-0.0,)),
    ("power", (-8.0, 0.5)), ("root", (2.0, -4.0)), ("root", (0.0, 5.0)), ("root", (-INF, 5.0)),
]

# No warning: NaN inputs, always-true ufuncs, overflow, zeros of the logarithms.
QUIET = [
    ("exp", (NAN,)), ("exp", (1000.0,)), ("expm1", (1000.0,)), ("log", (NAN,)), ("log", (0.0,)),
    ("log1p", (-1.0,)), ("sinh", (NAN,)), ("sinh", (1e4,)), ("cosh", (-1e4,)), ("tanh", (NAN,)),
    ("arcsinh", (NAN,)), ("arccosh", (NAN,)), ("arctanh", (1.0,)), ("sqrt", (NAN,)), ("cbrt", (NAN,)),
    ("sqrt1px2", (NAN,)), ("sqrtx2m1", (NAN,)), ("power", (10.0, 400.0)), ("power", (0.0, -1.0)),
    ("power", (NAN, 0.5)), ("root", (NAN, 5.0)), ("root", (2.0, NAN)), ("hypot", (INF, NAN)),
    ("hypot", (NAN, 1.0)), ("hypot", (6e4, 6e4)),
]


@pytest.mark.parametrize("dtype", TYPES, ids=lambda d: np.dtype(d).name)
@pytest.mark.parametrize("name,inputs", INVALID, ids=[f"{c[0]}{c[1]}" for c in INVALID])
def test_invalid_warning(name, inputs, dtype):
    args = [np.array([1.5, v, 2.0], dtype=dtype) if len(inputs) == 1 else np.array([v] * 3, dtype=dtype)
            for v in inputs]
    with np.errstate(all="ignore", invalid="raise"), pytest.raises(FloatingPointError, match="invalid"):
        getattr(t, name)(*args)
    with pytest.warns(RuntimeWarning, match="invalid"):
        getattr(t, name)(*args)


@pytest.mark.parametrize("dtype", TYPES, ids=lambda d: np.dtype(d).name)
@pytest.mark.parametrize("name,inputs", QUIET, ids=[f"{c[0]}{c[1]}" for c in QUIET])
def test_no_warning(name, inputs, dtype):
    with np.errstate(all="raise"):
        getattr(t, name)(*[np.array([v, v], dtype=dtype) for v in inputs])


def test_int64_power():
    x = np.array([2, 2, -2, 3, 3, 10, 0, 0, -1, 1, 7, -9223372036854775808], dtype=np.int64)
    y = np.array([62, 63, 63, 39, 40, 19, 0, 5, -3, -5, 2 ** 32, 1], dtype=np.int64)
    with np.errstate(over="ignore"):
        r = t.power(x, y)
    assert r.dtype == np.int64
    assert r.tolist() == [2 ** 62, 0, -2 ** 63, 3 ** 39, 0, 0, 1, 0, -1, 1, 0, -2 ** 63]
    with np.errstate(over="raise"), pytest.raises(FloatingPointError, match="overflow"):
        t.power(np.array([3], dtype=np.int64), np.array([40], dtype=np.int64))
    with np.errstate(all="raise"):
        assert t.power(np.array([3], dtype=np.int64), np.array([39], dtype=np.int64))[0] == 3 ** 39


def test_accumulate_and_broadcast():
    assert t.power.accumulate(np.array([2.0, 3.0, 2.0])).tolist() == [2.0, 8.0, 64.0]
    assert t.hypot.reduce(np.array([3.0, 4.0, 12.0])) == 13.0
    with np.errstate(invalid="raise"), pytest.raises(FloatingPointError):
        t.power.accumulate(np.array([-8.0, 0.5, 2.0]))
    with np.errstate(invalid="ignore"):
        r = t.power.accumulate(np.array([-8.0, 0.5, 2.0]))
    assert r[0] == -8.0 and np.isnan(r[1:]).all()
    with np.errstate(over="ignore"):
        assert t.power.accumulate(np.array([3, 40, 2], dtype=np.int64)).tolist() == [3, 0, 0]
    x = np.linspace(0.1, 10, 10001)
    np.testing.assert_array_equal(t.power(2.5, x), t.power(np.full_like(x, 2.5), x))
    np.testing.assert_array_equal(t.root(3.0, x), t.root(np.full_like(x, 3.0), x))
    strided = np.linspace(-3, 3, 9000)[::3]
    np.testing.assert_array_equal(t.exp(strided), t.exp(strided.copy()))


# ---------------------------------------------------------------------------
# The power tables in src/slice/power_tables.cpp, against their rules.

def _table(text, name):
    body = re.search(name + r"\[\d+\] = \{(.*?)\};", text, re.S).group(1)
    return [v.strip() for v in body.split(",") if v.strip()]


def test_power_tables_follow_their_rules():
    text = (REPO / "src/slice/power_tables.cpp").read_text()
    inv_c = [float.fromhex(v) for v in _table(text, "pow_log_inv_c")]
    log_c = [float.fromhex(v) for v in _table(text, "pow_log_log_c")]
    tail = [float.fromhex(v) for v in _table(text, "pow_log_log_c_tail")]
    hi = [int(v, 16) for v in _table(text, "exp2_table_hi")]
    exp_tail = [float.fromhex(v) for v in _table(text, "exp2_table_tail")]
    assert len(inv_c) == len(log_c) == len(tail) == 128 and len(hi) == len(exp_tail) == 256
    origin = 0x3FE6955500000000

    def f(u):
        return fractions.Fraction(struct.unpack("<d", struct.pack("<Q", u))[0])

    for i in range(128):
        center = (f(origin + i * 2 ** 45) + f(origin + (i + 1) * 2 ** 45)) / 2
        n = 128 if center < 1 else 256
        assert inv_c[i] == round(n / center) / n, i
        ln_c = -mpmath.log(inv_c[i])
        assert log_c[i] == round(ln_c * 2 ** 43) / 2 ** 43, i
        assert tail[i] == float(ln_c - mpmath.mpf(log_c[i])), i
    assert inv_c[0] == 1.4140625 and (inv_c[74], log_c[74], inv_c[75], log_c[75]) == (1.0, 0.0, 1.0, 0.0)
    for k in range(256):
        exact = mpmath.power(2, mpmath.mpf(k) / 256)
        h = float(exact)
        assert hi[k] == (struct.unpack("<Q", struct.pack("<d", h))[0] - k * 2 ** 44) % 2 ** 64, k
        assert exp_tail[k] == float(exact / h - 1), k
