"""Complex sqrt, tan, tanh, the inverse trigonometric and hyperbolic
functions, sqrt1mx2, sqrt1px2 and sqrtx2m1 from Python: edge values (signed
zeros on both sides of every branch cut, infinities, NaN parts), accuracy
against mpmath in ulps of |f(z)| on random points over the whole plane and on
hard ones, agreement with NumPy's C99 special values with the list of
deliberate differences, and the invalid-operation flag."""

import math

import mpmath
import numpy as np
import pytest

import tembrolix as t

RNG_SEED = 20261227
INF = math.inf
NAN = math.nan
PI = math.pi
HALF_PI = math.pi / 2

FUNCTIONS = ["sqrt", "tan", "tanh", "arcsin", "arccos", "arctan", "arcsinh", "arccosh", "arctanh",
             "sqrt1mx2", "sqrt1px2", "sqrtx2m1"]

J = mpmath.mpc(0, 1)
REFERENCE = {
    "sqrt": mpmath.sqrt, "tan": mpmath.tan, "tanh": mpmath.tanh,
    "arcsin": mpmath.asin, "arccos": mpmath.acos, "arctan": mpmath.atan,
    "arcsinh": mpmath.asinh, "arccosh": mpmath.acosh, "arctanh": mpmath.atanh,
    "sqrt1mx2": lambda z: mpmath.sqrt(1 - z) * mpmath.sqrt(1 + z),
    "sqrt1px2": lambda z: mpmath.sqrt(1 + J * z) * mpmath.sqrt(1 - J * z),
    "sqrtx2m1": lambda z: mpmath.sqrt(z - 1) * mpmath.sqrt(z + 1),
}

# Bounds on the worst normwise error, in ulps of |f(z)|. The float32 forms
# compute in float32, so the bounds are alike for both types. tan and tanh
# take tan y as the quotient of the fast sine and cosine, each good to about
# an ulp, and reach about 4.6 ulp; the others stay near 3.
BOUNDS = {"tan": 6.0, "tanh": 6.0}
BOUND = 4.0


def parts(z):
    return (float(z.real), float(z.imag))


def same(a, b):
    """Equal as IEEE values: NaN matches NaN, zeros match by sign."""
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return a == b and math.copysign(1, a) == math.copysign(1, b)


def call(name, x, y, dtype):
    z = np.empty(1, dtype=dtype)
    z.real = x
    z.imag = y
    with np.errstate(all="ignore"):
        return parts(getattr(t, name)(z)[0])


# ---------------------------------------------------------------------------
# Edge values, exact to the bit (complex128; the float32 forms where the
# values are exact in float32 too).

S3 = 1.7320508075688772
ACOSH2 = 1.3169578969248166
EDGES = [
    # name, x, y, re, im, also float32
    ("sqrt", -4, 0.0, 0.0, 2.0, True), ("sqrt", -4, -0.0, 0.0, -2.0, True),
    ("sqrt", 4, 0.0, 2.0, 0.0, True), ("sqrt", 0.0, 0.0, 0.0, 0.0, True),
    ("sqrt", -0.0, -0.0, 0.0, -0.0, True), ("sqrt", -0.0, 0.0, 0.0, 0.0, True),
    ("sqrt", NAN, INF, INF, INF, True), ("sqrt", -INF, 1, 0.0, INF, True),
    ("sqrt", INF, 1, INF, 0.0, True), ("sqrt", 1, -INF, INF, -INF, True),
    ("sqrt", INF, NAN, INF, NAN, False), ("sqrt", -INF, NAN, NAN, INF, False),
    ("sqrt", 1e-310, 1e-310, 1.0986841134678082e-155, 4.550898605622267e-156, False),
    ("sqrt", 1e308, 1e308, 1.09868411346781e+154, 4.5508986056222734e+153, False),
    # |z| above the largest double.
    ("sqrt", 1.5e308, 1.5e308, 1.345607733249115e154, 5.5736897274590134e153, False),
    ("sqrt1mx2", 0.0, 0.0, 1.0, 0.0, True), ("sqrt1mx2", 0.5, 0.0, 0.8660254037844386, 0.0, False),
    ("sqrt1mx2", 3, 4, 4.0803321728351385, -2.940937034462574, False),
    ("sqrt1mx2", 1e200, 1e200, 1e200, -1e200, False),
    ("sqrt1mx2", 2, 0.0, 0.0, -S3, False), ("sqrt1mx2", 2, -0.0, 0.0, S3, False),
    ("sqrt1mx2", INF, 0.0, NAN, -INF, True),
    ("sqrt1px2", 0.0, 2, 0.0, S3, False), ("sqrt1px2", 0.0, -2, 0.0, -S3, False),
    ("sqrt1px2", 3, 4, 3.0609339876666697, 3.9203720329648535, False),
    ("sqrtx2m1", 0.0, 0.0, 0.0, 1.0, True), ("sqrtx2m1", 2, -0.0, S3, -0.0, False),
    ("sqrtx2m1", 0.5, 0.0, 0.0, 0.8660254037844386, False),
    ("sqrtx2m1", 3, 4, 2.940937034462574, 4.0803321728351385, False),
    ("sqrtx2m1", -2, 0.0, -S3, 0.0, False), ("sqrtx2m1", INF, 0.0, INF, NAN, True),
    ("arcsin", 2, 0.0, HALF_PI, ACOSH2, False), ("arcsin", 2, -0.0, HALF_PI, -ACOSH2, False),
    ("arcsin", -2, 0.0, -HALF_PI, ACOSH2, False), ("arcsin", 1e-300, 1e-300, 1e-300, 1e-300, False),
    ("arcsin", 1e300, 1e300, 0.7853981633974483, 691.8152486690536, False),
    ("arcsin", INF, 1, NAN, INF, True), ("arcsin", 0.0, NAN, NAN, NAN, True),
    ("arccos", 2, 0.0, 0.0, -ACOSH2, False), ("arccos", 2, -0.0, 0.0, ACOSH2, False),
    ("arccos", -2, 0.0, PI, -ACOSH2, False), ("arccos", 0.0, 0.0, HALF_PI, -0.0, False),
    ("arccos", 1, 0.0, 0.0, -0.0, True), ("arccos", INF, INF, HALF_PI, -INF, False),
    ("arccosh", -2, 0.0, ACOSH2, PI, False), ("arccosh", -2, -0.0, ACOSH2, -PI, False),
    ("arccosh", 0.5, 0.0, 0.0, 1.0471975511965979, False), ("arccosh", 1, 0.0, 0.0, 0.0, True),
    ("arccosh", INF, INF, INF, HALF_PI, False),
    ("arctanh", 2, 0.0, 0.5493061443340549, HALF_PI, False),
    ("arctanh", 2, -0.0, 0.5493061443340549, -HALF_PI, False),
    ("arctanh", 1, 0.0, INF, 0.0, True), ("arctanh", -1, 0.0, -INF, 0.0, True),
    ("arctanh", 0.0, 2, 0.0, 1.1071487177940904, False), ("arctanh", -0.0, 2, -0.0, 1.1071487177940904, False),
    ("arctanh", 1e300, 1e300, 4.999999999999999e-301, HALF_PI, False),
    ("arctanh", INF, 1, 0.0, HALF_PI, False), ("arctanh", -INF, 1, -0.0, HALF_PI, False),
    ("arctanh", 1, INF, 0.0, HALF_PI, False), ("arctanh", -1, -INF, -0.0, -HALF_PI, False),
    ("arctanh", NAN, INF, 0.0, HALF_PI, False),
    ("tanh", -0.0, 0.0, -0.0, 0.0, True), ("tanh", INF, 1, 1.0, 0.0, True),
    ("tanh", -INF, -2, -1.0, 0.0, True), ("tanh", INF, INF, 1.0, 0.0, True),
    ("tanh", INF, -INF, 1.0, -0.0, True), ("tanh", INF, NAN, 1.0, 0.0, True),
    ("tanh", 1, INF, NAN, NAN, True), ("tanh", NAN, 0.0, NAN, NAN, True),
    ("tan", 1, INF, 0.0, 1.0, True), ("tan", -2, -INF, 0.0, -1.0, True),
    ("tan", INF, INF, 0.0, 1.0, True), ("tan", -INF, INF, -0.0, 1.0, True),
    ("tan", NAN, INF, 0.0, 1.0, True), ("tan", INF, 1, NAN, NAN, True),
    ("tan", 0.0, -0.0, 0.0, -0.0, True),
]


@pytest.mark.parametrize("name,x,y,re,im,also32", EDGES)
def test_edge_values(name, x, y, re, im, also32):
    got = call(name, x, y, np.complex128)
    assert same(got[0], re) and same(got[1], im), (name, x, y, got)
    if also32:
        got = call(name, x, y, np.complex64)
        assert same(got[0], re) and same(got[1], im), (name, x, y, "complex64", got)


def test_float32_infinity_beside_nan():
    # The float32 modulus is taken without the infinity rule.
    for x, y in [(INF, NAN), (-INF, NAN)]:
        got = call("sqrt", x, y, np.complex64)
        assert math.isnan(got[0]) and math.isnan(got[1])


@pytest.mark.parametrize("dtype", [np.complex128, np.complex64])
def test_zeros_keep_their_signs(dtype):
    """tanh(x +- 0i) = tanh x +- 0i and tanh(+-0 + iy) = +-0 + i tan y; tan
    likewise rotated; sqrt and the inverse functions on both sides of each
    cut follow the sign of the zero."""
    for v in [0.5, -1.25, 3.0, 20.0]:
        for zero in (0.0, -0.0):
            got = call("tanh", v, zero, dtype)
            assert got[0] == pytest.approx(math.tanh(v), rel=4e-7) and same(got[1], zero)
            got = call("tanh", zero, v, dtype)
            assert same(got[0], zero) and got[1] == pytest.approx(math.tan(v), rel=4e-7)
            got = call("tan", v, zero, dtype)
            assert got[0] == pytest.approx(math.tan(v), rel=4e-7) and same(got[1], zero)
    # Each side of a cut gives the conjugate (or negated) value of the other.
    cuts = [("sqrt", -3.0), ("arcsin", 2.5), ("arcsin", -2.5), ("arccos", 2.5), ("arccos", -2.5),
            ("arccosh", 0.5), ("arccosh", -2.5), ("arctanh", 2.5), ("arctanh", -2.5), ("sqrtx2m1", -0.5),
            ("sqrt1mx2", 2.5), ("sqrt1mx2", -2.5)]
    for name, x in cuts:
        above = call(name, x, 0.0, dtype)
        below = call(name, x, -0.0, dtype)
        assert above[1] == -below[1] and above[1] != 0, (name, x, above, below)
    # Cuts along the imaginary axis: the sign of a zero real part.
    for name, y, k in [("arctan", 2.5, 0), ("arctan", -2.5, 0), ("arcsinh", 2.5, 0), ("arcsinh", -2.5, 0),
                       ("sqrt1px2", 2.5, 1), ("sqrt1px2", -2.5, 1)]:
        right = call(name, 0.0, y, dtype)
        left = call(name, -0.0, y, dtype)
        assert right[k] == -left[k] and right[k] != 0, (name, y, right, left)


# ---------------------------------------------------------------------------
# Accuracy against mpmath.

def exact(name, x, y):
    """f at x + iy by mpmath, or None where f has no finite value to compare
    with. mpmath loses parts far below 1 at a fixed precision, so the
    precision grows with the spread of exponents; a zero part is replaced by
    a signed 2^-300 min(|z|, 1), so that mpmath takes the side of the cut
    that the sign of the zero selects (the change near a branch point is
    about 2^-150)."""
    nonzero = [abs(v) for v in (x, y) if v != 0]
    if not nonzero:
        return None
    e_min = min(math.frexp(v)[1] for v in nonzero)
    e_max = max(math.frexp(v)[1] for v in nonzero)
    prec = 420 + max(0, -e_min) + max(0, e_max)

    def at(shift):
        def nudge(v):
            if v != 0:
                return mpmath.mpf(v)
            return mpmath.ldexp(1 if math.copysign(1, v) > 0 else -1, min(e_max, 0) - shift)
        with mpmath.workprec(prec):
            return REFERENCE[name](mpmath.mpc(nudge(x), nudge(y)))

    want = at(300)
    if x == 0 or y == 0:
        # On a pole or a singular point the value depends on the nudge.
        other = at(360)
        with mpmath.workprec(prec):
            if abs(want - other) > abs(want) * mpmath.mpf(2) ** -100:
                return None
    return want


def ulp_error(got, want, dtype):
    """Normwise error |got - want| in ulps of |want| in the part type."""
    mant, minexp = (52, -1022) if dtype == np.complex128 else (23, -126)
    with mpmath.workprec(180):
        size = abs(want)
        if size == 0:
            return 0.0 if got == (0.0, 0.0) else INF
        e = max(int(mpmath.floor(mpmath.log(size, 2))), minexp)
        ulp = mpmath.ldexp(1, e - mant)
        return float(abs(mpmath.mpc(*got) - want) / ulp)


def representable(want, dtype):
    top = 3.4028234663852886e38 if dtype == np.complex64 else 1.7976931348623157e308
    return mpmath.isfinite(want.real) and mpmath.isfinite(want.imag) and max(abs(want.real), abs(want.imag)) < top


def random_points(dtype, count, rng):
    """Parts with random signs and magnitudes spread log-uniformly over the
    whole range, subnormals included, with a share of exact zeros."""
    top, bottom = (308, -323) if dtype == np.complex128 else (38, -45)
    pts = []
    for _ in range(count):
        e = rng.uniform(bottom, top, size=2)
        v = np.sign(rng.uniform(-1, 1, size=2)) * 10.0 ** e
        if rng.uniform() < 0.05:
            v[rng.integers(2)] = 0.0
        pts.append((float(v[0]), float(v[1])))
    # Near the unit circle and moderate values, where most work happens.
    for _ in range(count):
        r = 10.0 ** rng.uniform(-3, 2)
        a = rng.uniform(-PI, PI)
        pts.append((r * math.cos(a), r * math.sin(a)))
    return pts


def hard_points(dtype):
    """Branch points, both sides of the cuts, tiny and huge arguments, near
    the poles of tan and tanh, and moduli above the largest finite value."""
    eps = float(np.finfo(dtype).eps)
    big = float(np.finfo(dtype).max)
    tiny = float(np.finfo(dtype).tiny)
    pts = []
    for c in (1.0, -1.0):
        for d in (eps, 1e-3, 1e-8):
            for y in (0.0, -0.0, d, -d, tiny):
                pts += [(c + d, y), (c - d, y), (c, y + d)]
    for y in (tiny, 1e-20, 1e-30, 1e-40, 1e-170, 1e-200, 5e-324):
        pts += [(1.0, y), (-1.0, -y), (y, 1.0), (-y, -1.0)]
    for y in (1.0 + eps, 1.0 - eps / 2, 1.0, 1.5, 2.0, 1e10):
        for x in (0.0, -0.0, 1e-10, -1e-10):
            pts += [(x, y), (x, -y)]
    for v in (tiny, tiny / 8, 1e-30, big / 4, big / 2, big, 1e18, 1e150, 3e153):
        pts += [(v, v), (-v, v), (v, -v), (v, 0.0), (0.0, v), (-v, 0.0), (0.5, v), (v, 0.5)]
    pts += [(big, big), (-big, -big), (big * 0.9, big * 0.7), (1.5e308, 1.5e308), (-1.5e308, 1e308)]
    for x in (HALF_PI, -HALF_PI, 3 * HALF_PI, 1e5 * HALF_PI, 2.0**23 + 0.5, 1e22, 355.0):
        for y in (0.0, 1e-20, 0.3, 21.9, 22.1, 700.0, 1e5):
            pts += [(x, y), (y, x)]
    return [p for p in pts if all(abs(v) <= big for v in p)]


def worst_error(name, dtype, points):
    z = np.array([complex(*p) for p in points], dtype=dtype)
    with np.errstate(all="ignore"):
        got = getattr(t, name)(z)
    worst = (0.0, None, None)
    for p, g in zip(z, got):
        x, y = parts(p)
        want = exact(name, x, y)
        if want is None or not representable(want, dtype):
            continue
        err = ulp_error(parts(g), want, dtype)
        if err > worst[0]:
            worst = (err, (x, y), parts(g))
    return worst


@pytest.mark.parametrize("dtype", [np.complex128, np.complex64])
@pytest.mark.parametrize("name", FUNCTIONS)
def test_accuracy(name, dtype):
    rng = np.random.default_rng([RNG_SEED, FUNCTIONS.index(name), dtype == np.complex64])
    points = random_points(dtype, 700, rng) + hard_points(dtype)
    err, where, got = worst_error(name, dtype, points)
    print(f"{name} {np.dtype(dtype).name}: worst {err:.2f} ulp at {where} -> {got}")
    assert err <= BOUNDS.get(name, BOUND), (name, where, got)


# ---------------------------------------------------------------------------
# NumPy's complex functions follow C99 Annex G for special values. Where the
# two differ, the Parts' formulas give the values listed here on purpose.

SPECIAL_PARTS = [0.0, -0.0, 1.0, -1.0, 2.0, -2.0, INF, -INF, NAN]

# Where NumPy and tembrolix differ on that grid, by function: every case is
# what the formulas give where an infinite part meets a zero or a NaN inside
# them, and C99 prescribes a limit instead:
# - a NaN part beside a zero: C99 keeps the zero (ctanh(NaN + 0i) = NaN + 0i,
#   casin(0 + NaN i) = 0 + NaN i); the formulas give NaN for both parts;
# - tan and tanh of an infinite trigonometric argument beside a zero: NaN for
#   both parts, where C99 keeps the zero;
# - arcsin, arcsinh: an infinite part times a zero part of a root gives NaN
#   for the angle (C99: +-pi/2);
# - arccos, arccosh of two infinite parts: the angle of the two roots, pi/2,
#   where C99 gives pi/4 or 3pi/4; with a NaN beside an infinity the formulas
#   give NaN or +-pi/2 where C99 gives an infinity or NaN;
# - arctanh (and arctan) with an infinite part beside a NaN: the limit +-pi/2
#   of the formulas, where C99 gives NaN;
# - complex64 sqrt of an infinite real part beside a NaN: NaN, since the
#   float32 modulus has no infinity rule (complex128 follows C99).
COMMON_DIFFERENCES = {
    "tan": "(-0.0, nan) (-inf, -0.0) (-inf, 0.0) (0.0, nan) (inf, -0.0) (inf, 0.0) (nan, -0.0) (nan, 0.0)",
    "tanh": "(-0.0, -inf) (-0.0, inf) (-0.0, nan) (0.0, -inf) (0.0, inf) (0.0, nan) (nan, -0.0) (nan, 0.0)",
    "arcsin": "(-0.0, nan) (-inf, -0.0) (-inf, -1.0) (-inf, -2.0) (-inf, 0.0) (-inf, 1.0) (-inf, 2.0) "
              "(-inf, nan) (0.0, nan) (inf, -0.0) (inf, -1.0) (inf, -2.0) (inf, 0.0) (inf, 1.0) (inf, 2.0) "
              "(inf, nan)",
    "arccos": "(-0.0, nan) (-inf, -inf) (-inf, inf) (-inf, nan) (0.0, nan) (inf, -inf) (inf, inf) (inf, nan) "
              "(nan, -inf) (nan, inf)",
    "arctan": "(nan, -0.0) (nan, -inf) (nan, 0.0) (nan, inf)",
    "arcsinh": "(-0.0, -inf) (-0.0, inf) (-1.0, -inf) (-1.0, inf) (-2.0, -inf) (-2.0, inf) (0.0, -inf) "
               "(0.0, inf) (1.0, -inf) (1.0, inf) (2.0, -inf) (2.0, inf) (nan, -0.0) (nan, -inf) (nan, 0.0) "
               "(nan, inf)",
    "arccosh": "(-0.0, nan) (-inf, -inf) (-inf, inf) (-inf, nan) (0.0, nan) (inf, -inf) (inf, inf) (inf, nan) "
               "(nan, -inf) (nan, inf)",
    "arctanh": "(-0.0, nan) (-inf, nan) (0.0, nan) (inf, nan)",
    "sqrt": "",
}
COMPLEX64_DIFFERENCES = {"sqrt": "(-inf, nan) (inf, nan)"}


def listed_differences(name, dtype):
    text = COMMON_DIFFERENCES[name]
    if dtype == np.complex64:
        text += " " + COMPLEX64_DIFFERENCES.get(name, "")
    return {p.strip(" ()") for p in text.split(") (") if p.strip()}


def grid_differences(name, dtype):
    """The special-part pairs where tembrolix and NumPy disagree: finite
    parts by more than 4 eps (or a zero's sign), the others as IEEE values
    (NaN matching NaN of either sign)."""
    z = np.empty(len(SPECIAL_PARTS) ** 2, dtype=dtype)
    z.real = np.repeat(SPECIAL_PARTS, len(SPECIAL_PARTS))
    z.imag = np.tile(SPECIAL_PARTS, len(SPECIAL_PARTS))
    with np.errstate(all="ignore"):
        ours = getattr(t, name)(z)
        theirs = getattr(np, name)(z)
    out = set()
    eps = float(np.finfo(dtype).eps)
    for p, a, b in zip(z, ours, theirs):
        pa, pb = parts(a), parts(b)
        if all(math.isfinite(v) for v in pa + pb):
            ok = all(abs(u - v) <= 4 * eps * max(1.0, abs(v)) for u, v in zip(pa, pb))
            ok = ok and all(same(u, v) for u, v in zip(pa, pb) if u == v == 0)
        else:
            ok = all(same(u, v) for u, v in zip(pa, pb))
        if not ok:
            out.add((name, parts(p), pa, pb))
    return out


@pytest.mark.parametrize("dtype", [np.complex128, np.complex64])
@pytest.mark.parametrize("name", list(COMMON_DIFFERENCES))
def test_numpy_special_values(name, dtype):
    """Agreement with NumPy (C99 Annex G) on every pair of special parts,
    apart from the listed cases, which must differ as listed."""
    diffs = grid_differences(name, dtype)
    for d in sorted(diffs, key=str):
        print(d)
    found = {f"{p[0]!r}, {p[1]!r}" for _, p, _, _ in diffs}
    assert found == listed_differences(name, dtype)


# ---------------------------------------------------------------------------
# The invalid-operation flag: raised only for a NaN result from an input
# without NaN parts.

@pytest.mark.parametrize("dtype", [np.complex128, np.complex64])
def test_invalid_flag(dtype):
    with np.errstate(invalid="raise"):
        with pytest.raises(FloatingPointError):
            t.sqrt1mx2(np.array([1 + 1j, complex(INF, 0)], dtype=dtype))
        with pytest.raises(FloatingPointError):
            t.tanh(np.array([complex(1, INF)], dtype=dtype))
    with np.errstate(all="raise"):
        z = np.array([complex(NAN, 1), complex(1, NAN), 2 + 3j, complex(INF, INF)], dtype=dtype)
        for name in FUNCTIONS:
            if name in ("sqrt1mx2", "sqrtx2m1", "sqrt1px2", "arcsin", "arcsinh", "arccos", "arccosh", "tan", "tanh"):
                continue
            getattr(t, name)(z)


@pytest.mark.parametrize("name", FUNCTIONS)
@pytest.mark.parametrize("dtype", [np.complex128, np.complex64])
def test_broadcast_and_strided_match_contiguous(name, dtype):
    rng = np.random.default_rng(7)
    z = (rng.normal(size=5000) * 3 + 1j * rng.normal(size=5000) * 3).astype(dtype)
    f = getattr(t, name)
    base = f(z)
    assert np.array_equal(f(z[::-1]), base[::-1])
    scalar = np.broadcast_to(z[17:18], (4097,))
    assert np.array_equal(f(scalar), np.full(4097, base[17]))
