"""Complex exp, log, sin, cos, sinh, cosh and power: accuracy against mpmath
over the whole plane and at the hard places, the special values on both sides
of the branch cut, the invalid flag, and agreement with NumPy's complex ufuncs
where both follow C99 (with the deliberate differences listed)."""

import math
import warnings

import mpmath
import numpy as np
import pytest

from tembrolix import _core

UNARY = ["exp", "log", "sin", "cos", "sinh", "cosh"]
MP = {"exp": mpmath.exp, "log": mpmath.log, "sin": mpmath.sin, "cos": mpmath.cos, "sinh": mpmath.sinh,
      "cosh": mpmath.cosh}
TYPES = {"complex128": np.float64, "complex64": np.float32}


def sample(name, dtype, seed, n=400):
    """Points over the whole plane and at the places where the formulas are
    hard: tiny and huge parts, the unit circle, near overflow, large
    trigonometric arguments."""
    part = TYPES[dtype]
    rng = np.random.default_rng(seed)
    top = 300 if part is np.float64 else 37
    sign = lambda: rng.choice([-1.0, 1.0], n)  # noqa: E731
    plane = sign() * 10.0 ** rng.uniform(-top, top, n) + 1j * sign() * 10.0 ** rng.uniform(-top, top, n)
    moderate = rng.uniform(-20, 20, n) + 1j * rng.uniform(-20, 20, n)
    angle = rng.uniform(-math.pi, math.pi, n)
    radius = 1 + sign() * 10.0 ** rng.uniform(-15 if part is np.float64 else -7, -1, n)
    circle = radius * np.exp(1j * angle)
    edge = (710 if part is np.float64 else 88.7) + rng.uniform(-2, 35, n)
    big = sign() * edge + 1j * rng.uniform(-4, 4, n)
    if name in ("sin", "cos"):
        big = big.imag + 1j * big.real
    trig = rng.uniform(-3, 3, n) + 1j * sign() * 10.0 ** rng.uniform(0, 12, n)
    if name in ("sin", "cos"):
        trig = trig.imag + 1j * trig.real
    with np.errstate(all="ignore"):
        return np.concatenate([plane, moderate, circle, big, trig]).astype(dtype)


def ulp_error(ours, ref, part):
    """|ours - ref| in units of the spacing at |ref|; parts of ref beyond the
    largest value of the type must be infinities of the same sign."""
    big = float(np.finfo(part).max)
    for o, r in ((ours.real, ref.real), (ours.imag, ref.imag)):
        if abs(r) > big:
            if not (math.isinf(o) and (o > 0) == (r > 0)):
                return math.inf
    if abs(ref.real) > big or abs(ref.imag) > big:
        return 0.0
    if not (math.isfinite(ours.real) and math.isfinite(ours.imag)):
        return math.inf
    d = abs(mpmath.mpc(float(ours.real), float(ours.imag)) - ref)
    with np.errstate(over="ignore"):
        scale = float(np.spacing(part(min(float(abs(ref)), big))))
    return float(d) / max(scale, float(np.finfo(part).smallest_subnormal))


def worst(values, ours, refs, part):
    errors = [ulp_error(o, r, part) for o, r in zip(ours, refs)]
    k = int(np.argmax(errors))
    return errors[k], values[k]


@pytest.mark.parametrize("dtype", ["complex128", "complex64"])
@pytest.mark.parametrize("name", UNARY)
def test_accuracy_against_mpmath(name, dtype):
    part = TYPES[dtype]
    z = sample(name, dtype, 7)
    with np.errstate(all="ignore"):
        ours = getattr(_core, name)(z)
    mpmath.mp.prec = 160
    refs = [MP[name](mpmath.mpc(float(v.real), float(v.imag))) for v in z]
    error, where = worst(z, ours, refs, part)
    print(f"\n    {name:5} {dtype:10} worst {error:.2f} ulp of |f(z)| at z = {where!r}")
    assert error <= 6, (name, dtype, where)


@pytest.mark.parametrize("dtype", ["complex128", "complex64"])
def test_power_accuracy_against_mpmath(dtype):
    # The error of e^t grows with |t| = |w log z| (t carries a rounding of
    # its own), so the bound is a few ulp times (1 + |t|).
    part = TYPES[dtype]
    rng = np.random.default_rng(3)
    n = 600
    top = 30 if part is np.float64 else 4
    z = (rng.choice([-1, 1], n) * 10.0 ** rng.uniform(-top, top, n)
         + 1j * rng.choice([-1, 1], n) * 10.0 ** rng.uniform(-top, top, n)).astype(dtype)
    w = (rng.uniform(-3, 3, n) + 1j * rng.uniform(-3, 3, n)).astype(dtype)
    with np.errstate(all="ignore"):
        ours = _core.power(z, w)
    mpmath.mp.prec = 160
    worst_ratio, where = 0.0, None
    for a, b, o in zip(z, w, ours):
        za, wb = mpmath.mpc(float(a.real), float(a.imag)), mpmath.mpc(float(b.real), float(b.imag))
        ref = mpmath.exp(wb * mpmath.log(za))
        t = float(abs(wb * mpmath.log(za)))
        ratio = ulp_error(o, ref, part) / (1 + t)
        if ratio > worst_ratio:
            worst_ratio, where = ratio, (a, b)
    print(f"\n    power {dtype:10} worst {worst_ratio:.2f} ulp per (1 + |w log z|) at (z, w) = {where!r}")
    assert worst_ratio <= 4, where


# ---------------------------------------------------------------------------
# Special values.

PI = math.pi
NAN = math.nan
INF = math.inf

SPECIAL = [
    ("log", complex(0.0, 0.0), (-INF, 0.0)),
    ("log", complex(-0.0, 0.0), (-INF, PI)),
    ("log", complex(-0.0, -0.0), (-INF, -PI)),
    ("log", complex(-1.0, 0.0), (0.0, PI)),
    ("log", complex(-1.0, -0.0), (0.0, -PI)),
    ("log", complex(-2.0, -0.0), (math.log(2), -PI)),
    ("log", complex(1.0, 0.0), (0.0, 0.0)),
    ("log", complex(INF, NAN), (INF, NAN)),
    ("log", complex(NAN, -INF), (INF, NAN)),
    ("log", complex(INF, INF), (INF, PI / 4)),
    ("log", complex(-INF, INF), (INF, 3 * PI / 4)),
    ("log", complex(0.0, NAN), (NAN, 0.0)),
    ("log", complex(-0.0, NAN), (NAN, PI)),
    ("log", complex(1.5e308, 1.5e308), (709.9482473405542, PI / 4)),
    ("exp", complex(0.0, 0.0), (1.0, 0.0)),
    ("exp", complex(1000.0, -0.0), (INF, -0.0)),
    ("exp", complex(NAN, 0.0), (NAN, 0.0)),
    ("exp", complex(INF, INF), (INF, NAN)),
    ("exp", complex(-INF, 1.0), (0.0, 0.0)),
    ("exp", complex(-INF, -INF), (0.0, -0.0)),
    ("exp", complex(1.0, INF), (NAN, NAN)),
    ("exp", complex(2000.0, 1.0), (INF, INF)),
    ("exp", complex(-2000.0, 1.0), (0.0, 0.0)),
    ("sinh", complex(INF, 0.0), (INF, 0.0)),
    ("sinh", complex(-0.0, 0.0), (-0.0, 0.0)),
    ("cosh", complex(-0.0, 0.0), (1.0, -0.0)),
    ("cosh", complex(0.0, INF), (NAN, 0.0)),
    ("sin", complex(-0.0, 0.0), (-0.0, 0.0)),
    ("sin", complex(INF, 0.0), (NAN, 0.0)),
    ("cos", complex(0.0, 0.0), (1.0, -0.0)),
    ("cos", complex(-0.0, 0.0), (1.0, 0.0)),
]


def same(a, b):
    if math.isnan(a) and math.isnan(b):
        return True
    return a == b and math.copysign(1, a) == math.copysign(1, b)


@pytest.mark.parametrize("name, z, expected", SPECIAL, ids=[f"{c[0]}{c[1]}" for c in SPECIAL])
def test_special_values(name, z, expected):
    with np.errstate(all="ignore"):
        r = getattr(_core, name)(np.array([z]))[0]
    assert same(r.real, expected[0]) and same(r.imag, expected[1]), r


POWER_SPECIAL = [
    (complex(5.0, -3.0), complex(0.0, -0.0), (1.0, 0.0)),
    (complex(NAN, NAN), complex(0.0, 0.0), (1.0, 0.0)),
    (complex(0.0, 0.0), complex(1.0, 5.0), (0.0, 0.0)),
    (complex(-0.0, -0.0), complex(2.0, 0.0), (0.0, 0.0)),
    (complex(0.0, 0.0), complex(-1.0, 0.0), (INF, 0.0)),
    (complex(-0.0, 0.0), complex(-1.0, 0.0), (-INF, 0.0)),
    (complex(-0.0, 0.0), complex(-2.0, 0.0), (INF, 0.0)),
    (complex(-2.0, 0.0), complex(3.0, 0.0), (-8.0, 0.0)),
    (complex(2.0, 0.0), complex(0.5, 0.0), (math.sqrt(2), 0.0)),
    (complex(1.0, 0.0), complex(NAN, 0.0), (1.0, 0.0)),
    (complex(-1.0, 0.0), complex(INF, 0.0), (1.0, 0.0)),
]


@pytest.mark.parametrize("z, w, expected", POWER_SPECIAL)
def test_power_special_values(z, w, expected):
    for dtype in ("complex128", "complex64"):
        with np.errstate(all="ignore"):
            r = _core.power(np.array([z], dtype), np.array([w], dtype))[0]
        assert same(float(r.real), float(np.float32(expected[0]) if dtype == "complex64" else expected[0]))
        assert same(float(r.imag), expected[1]), (dtype, r)
    cube = _core.power(np.array([-8 + 0j]), np.array([1 / 3 + 0j]))[0]
    assert abs(cube - (1 + 1.7320508075688772j)) < 1e-15


def test_mended_overflow():
    # Finite results whose intermediates overflow: |z| above the largest
    # double, and e^x (or sinh x) beyond it beside a small cos y.
    r = _core.log(np.array([1.5e308 + 1.5e308j, -1.7e308 - 1.7e308j]))
    assert r[0].real == 709.9482473405542
    assert math.isclose(r[1].real, float(mpmath.log(abs(mpmath.mpc(-1.7e308, -1.7e308)))), rel_tol=5e-16)
    e = _core.exp(np.array([711 + 1.5j]))[0]
    assert math.isclose(e.real, 4.2956066747130044e307, rel_tol=5e-16) and math.isinf(e.imag)
    s = _core.sinh(np.array([711 + 1.5j, 712 + 1.5j]))
    assert math.isclose(s[0].real, 2.1478033373565022e307, rel_tol=5e-16) and math.isinf(s[0].imag)
    assert math.isclose(s[1].real, 5.838334783039872e307, rel_tol=5e-16)
    with np.errstate(over="ignore"):
        e32 = _core.exp(np.array([89.5 + 1.5j], np.complex64))[0]
    assert math.isclose(e32.real, 5.236052659733748e37, rel_tol=2e-7)
    assert math.isclose(_core.log(np.array([3e38 + 3e38j], np.complex64))[0].real, 88.94341941272182,
                        rel_tol=2e-7)
    # Beyond the exponent clamp: e^x sin y and cosh x sin y of a tiny y.
    with np.errstate(over="ignore"):
        e = _core.exp(np.array([1200 + 1e-300j]))[0]
        s = _core.sinh(np.array([1200 + 1e-300j]))[0]
        e32 = _core.exp(np.array([191 + 1e-45j], np.complex64))[0]
    assert math.isinf(e.real) and math.isclose(e.imag, 1.4235682191229454e221, rel_tol=5e-16)
    assert math.isinf(s.real) and math.isclose(s.imag, 7.117841095614727e220, rel_tol=5e-16)
    assert math.isclose(e32.imag, 1.2496163232454466e38, rel_tol=3e-7)
    # The logarithm inside the Lambert W; x/|z|^2 of arctanh is a subnormal.
    w = _core.lambertw(np.array([1.5e308 + 1.5e308j]))[0]
    assert math.isclose(w.real, 703.3923319004384, rel_tol=3e-16)
    assert math.isclose(w.imag, 0.7842831628461723, rel_tol=3e-16)
    for x, y in [(1.5e308, 1.5e308), (-1.7e308, 1e308)]:
        a = _core.arctanh(np.array([complex(x, y)]))[0]
        exact = mpmath.mpf(x) / (mpmath.mpf(x) ** 2 + mpmath.mpf(y) ** 2)
        assert 0 < abs(a.real) and abs(a.real - float(exact)) <= 1e-323 and a.imag == PI / 2
    a32 = _core.arctanh(np.array([3e38 + 3e38j], np.complex64))[0]
    assert abs(a32.real - 1.6666666636e-39) <= 2e-45


def test_invalid_flag():
    # NaN from inputs without NaN raises the invalid flag; NaN inputs do not.
    with np.errstate(invalid="raise"):
        _core.log(np.array([complex(NAN, 0.0), complex(1.0, NAN)]))
        _core.exp(np.array([complex(NAN, 2.0)]))
        with pytest.raises(FloatingPointError):
            _core.sinh(np.array([complex(0.0, INF)]))
        with pytest.raises(FloatingPointError):
            _core.power(np.array([complex(INF, 1.0)]), np.array([0.5 + 1j]))
        _core.power(np.array([complex(NAN, 1.0)]), np.array([0.5 + 1j]))


def test_broadcast_and_strides_match_contiguous():
    rng = np.random.default_rng(1)
    z = rng.uniform(-5, 5, 9000) + 1j * rng.uniform(-5, 5, 9000)
    for name in UNARY:
        f = getattr(_core, name)
        np.testing.assert_array_equal(f(z[::3]), f(z[::3].copy()))
        np.testing.assert_array_equal(f(np.broadcast_to(z[4], (5000,))), np.full(5000, f(z[4:5])[0]))
    w = rng.uniform(-2, 2, 9000) + 1j * rng.uniform(-2, 2, 9000)
    np.testing.assert_array_equal(_core.power(z, w[7]), _core.power(z, np.full(9000, w[7])))
    np.testing.assert_array_equal(_core.power(z[3], w), _core.power(np.full(9000, z[3]), w))


# ---------------------------------------------------------------------------
# Agreement with NumPy on a grid of special and ordinary values. Finite
# parts agree within a few ulp (the real kernels round differently from the
# C library); infinities, NaNs and signed zeros agree exactly, except where
# C99 leaves the sign of a zero beside a NaN unspecified and where this
# library deliberately differs:
#
# - log(+-0 + NaN i) is NaN + 0i or NaN + pi i (the zero abscissa keeps its
#   half plane); NumPy gives NaN + NaN i. complex64 log of an infinite part
#   beside a NaN one is NaN + NaN i (the float64 modulus has no infinity
#   rule); complex128 gives +inf + NaN i as C99 does.
# - sin(x + 0i) has imaginary part y itself, +0 for +0 (NumPy: cos x * 0,
#   -0 where cos x < 0); sinh(0 + iy) has real part x itself likewise.
# - sin, cos, sinh and cosh of a value with an infinite part beside an
#   infinite or NaN one give NaN + NaN i (the products inf * NaN of the
#   split form); C99 gives an infinity in one part.
# - power: a real base with a real exponent whose power is real gives a zero
#   imaginary part of +0, and 0^w with re w > 0 is +0 + 0i whatever im w is.

GRID = [0.0, -0.0, 1.0, -1.0, 2.5, -2.5, INF, -INF, NAN]


def deliberate(name, z, dtype):
    x, y = z.real, z.imag
    if name == "log":
        infinite_beside_nan = (math.isinf(x) and math.isnan(y)) or (math.isnan(x) and math.isinf(y))
        return (x == 0 and math.isnan(y)) or (dtype == "complex64" and infinite_beside_nan)
    if name == "sin" and y == 0:
        return True
    if name == "sinh" and x == 0:
        return True
    both_not_finite = not (math.isfinite(x) or math.isfinite(y))
    return name != "exp" and both_not_finite and (math.isinf(x) or math.isinf(y))


def agree(ours, theirs, other_part_nan, part):
    if math.isfinite(ours) and math.isfinite(theirs) and (ours != 0 or theirs != 0):
        return abs(ours - theirs) <= 4 * np.spacing(part(max(abs(ours), abs(theirs))))
    if ours == 0 and theirs == 0 and other_part_nan:
        return True
    return same(ours, theirs)


@pytest.mark.parametrize("dtype", ["complex128", "complex64"])
@pytest.mark.parametrize("name", UNARY)
def test_agrees_with_numpy(name, dtype):
    part = TYPES[dtype]
    z = np.array([complex(a, b) for a in GRID for b in GRID], dtype)
    with np.errstate(all="ignore"), warnings.catch_warnings():
        warnings.simplefilter("ignore")
        ours, theirs = getattr(_core, name)(z), getattr(np, name)(z)
    differing = []
    for v, o, t in zip(z, ours, theirs):
        if deliberate(name, v, dtype):
            continue
        if not (agree(o.real, t.real, math.isnan(o.imag), part) and agree(o.imag, t.imag, math.isnan(o.real), part)):
            differing.append((v, o, t))
    assert not differing, differing


def test_power_agrees_with_numpy():
    rng = np.random.default_rng(4)
    z = rng.uniform(-4, 4, 2000) + 1j * rng.uniform(-4, 4, 2000)
    w = rng.uniform(-3, 3, 2000) + 1j * rng.uniform(-3, 3, 2000)
    ours, theirs = _core.power(z, w), np.power(z, w)
    scale = np.maximum(np.abs(theirs), np.finfo(float).tiny)
    assert (np.abs(ours - theirs) / scale).max() < 1e-13
