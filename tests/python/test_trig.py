"""sin, cos, tan, arcsin, arccos, arctan, arctan2, absolute, sign and angle
from Python: accuracy against mpmath in ulps on random and hard arguments
(near multiples of pi/2 up to the largest float64, tiny, subnormal, signed
zeros, inf, NaN), the complex absolute value, sign and angle against NumPy,
and the invalid-operation flag."""

import pathlib
import subprocess
import sys

import mpmath
import numpy as np
import pytest

import tembrolix as t

ROOT = pathlib.Path(__file__).resolve().parents[2]
RNG_SEED = 20240611

# Bounds on the worst error, in ulps. The trigonometric functions reach
# about 2.7 ulp (float64) and 3.7 ulp (float32 next to multiples of pi/2 below
# 2^20, where the float32 pi in three parts limits the reduced argument); the
# inverse functions stay near 2.
BOUNDS = {
    ("sin", "float64"): 4.0, ("cos", "float64"): 4.0, ("tan", "float64"): 4.0,
    ("sin", "float32"): 4.0, ("cos", "float32"): 4.0, ("tan", "float32"): 4.0,
    ("arcsin", "float64"): 3.0, ("arccos", "float64"): 3.0, ("arctan", "float64"): 3.0,
    ("arcsin", "float32"): 3.0, ("arccos", "float32"): 3.0, ("arctan", "float32"): 3.0,
    ("arctan2", "float64"): 3.0, ("arctan2", "float32"): 3.0,
}

# float32 arguments next to multiples of pi/2 on which the fast float32
# formula shows its largest errors.
HARD_FLOAT32 = [1032446.8125, 927033.8125, 897817.0, 1017079.5625, 468855.96875, 222112.1875, 504847.6875]

REFERENCE = {
    "sin": mpmath.sin, "cos": mpmath.cos, "tan": mpmath.tan,
    "arcsin": mpmath.asin, "arccos": mpmath.acos, "arctan": mpmath.atan,
}


def ulp_error(got, exact, dtype):
    """|got - exact| in units in the last place of exact in dtype."""
    info = np.finfo(dtype)
    if exact == 0:
        return 0.0 if got == 0 else float("inf")
    e = max(int(mpmath.floor(mpmath.log(abs(exact), 2))), int(info.minexp))
    ulp = mpmath.ldexp(1, e - int(info.nmant))
    return float(abs(mpmath.mpf(float(got)) - exact) / ulp)


def worst(name, xs, got, dtype, ref):
    errors = [ulp_error(g, ref(mpmath.mpf(float(x))), dtype) for x, g in zip(xs, got)]
    k = int(np.argmax(errors))
    return errors[k], xs[k]


def near_half_pi_multiples(dtype, count, rng):
    """Floats nearest to k pi/2 for k spread over every magnitude, and their
    neighbours: where the reduced argument loses the most bits."""
    top = 307 if dtype == np.float64 else 37
    out = []
    with mpmath.workprec(1200):
        for _ in range(count):
            k = int(10 ** rng.uniform(0, top)) | 1
            x = dtype(float(k * mpmath.pi / 2))
            if not np.isfinite(x):
                continue
            out += [x, np.nextafter(x, dtype(np.inf)), np.nextafter(x, dtype(0))]
    # The float64 closest to a multiple of pi/2 (6381956970095103 * 2^797).
    if dtype == np.float64:
        out.append(np.float64(float.fromhex("0x1.6ac5b262ca1ffp+849")))
    else:
        out += [np.float32(x) for x in HARD_FLOAT32]
    return out


def trig_arguments(dtype):
    rng = np.random.default_rng(RNG_SEED)
    info = np.finfo(dtype)
    bound = 2.0 ** 23 if dtype == np.float64 else 2.0 ** 20
    xs = list(rng.uniform(-4, 4, 1500)) + list(rng.uniform(-1e4, 1e4, 500))
    xs += list(np.exp(rng.uniform(-200 if dtype == np.float64 else -80, np.log(float(info.max)), 1500)))
    xs += [bound, bound + 1, -bound - 1, float(info.max), -float(info.max), 1e22, 1e300]
    xs += [float(info.tiny), float(info.tiny) / 8, float(info.smallest_subnormal), 1e-300, 1e-30, -3e-9]
    xs = [dtype(x) for x in xs if abs(x) <= info.max and dtype(x) != 0]
    xs += near_half_pi_multiples(dtype, 300, rng)
    return np.array(xs, dtype=dtype)


def show(line, capsys):
    """Prints the worst case found, also when pytest captures output."""
    with capsys.disabled():
        print("\n    " + line, end="")


@pytest.mark.parametrize("dtype", [np.float64, np.float32], ids=["float64", "float32"])
@pytest.mark.parametrize("name", ["sin", "cos", "tan"])
def test_trig_accuracy(name, dtype, capsys):
    xs = trig_arguments(dtype)
    got = getattr(t, name)(xs)
    with mpmath.workprec(120):
        err, x = worst(name, xs, got, dtype, REFERENCE[name])
    line = f"{name:8} {dtype.__name__:8} {err:7.3f} ulp at x = {float(x)!r}"
    show(line, capsys)
    assert err <= BOUNDS[name, dtype.__name__]


def inverse_arguments(name, dtype):
    rng = np.random.default_rng(RNG_SEED + 1)
    info = np.finfo(dtype)
    if name == "arctan":
        xs = list(rng.uniform(-3, 3, 2000)) + list(np.exp(rng.uniform(-60, np.log(float(info.max)), 1500)))
        xs += [2.414213562373095, 0.41421356237309503, 1.0, float(info.max)]
    else:
        xs = list(rng.uniform(-1, 1, 3000)) + list(1 - np.exp(rng.uniform(-36, -1, 500)))
        xs += [0.5, -0.5, np.nextafter(0.5, 1), 1.0, -1.0]
    xs += [1e-30, float(info.tiny), float(info.smallest_subnormal)]
    xs = np.array([dtype(x) for x in xs], dtype=dtype)
    return np.concatenate([xs, -xs])


@pytest.mark.parametrize("dtype", [np.float64, np.float32], ids=["float64", "float32"])
@pytest.mark.parametrize("name", ["arcsin", "arccos", "arctan"])
def test_inverse_trig_accuracy(name, dtype, capsys):
    xs = inverse_arguments(name, dtype)
    got = getattr(t, name)(xs)
    with mpmath.workprec(120):
        err, x = worst(name, xs, got, dtype, REFERENCE[name])
    line = f"{name:8} {dtype.__name__:8} {err:7.3f} ulp at x = {float(x)!r}"
    show(line, capsys)
    assert err <= BOUNDS[name, dtype.__name__]


@pytest.mark.parametrize("dtype", [np.float64, np.float32], ids=["float64", "float32"])
def test_arctan2_accuracy(dtype, capsys):
    rng = np.random.default_rng(RNG_SEED + 2)
    n = 3000
    mags = np.exp(rng.uniform(-40, 40, (2, n))) * rng.choice([-1, 1], (2, n))
    ys = np.concatenate([rng.uniform(-5, 5, n), mags[0], [1.0, 1e-30, 1e30, -3.0]]).astype(dtype)
    xs = np.concatenate([rng.uniform(-5, 5, n), mags[1], [1.0, 1e30, 1e-30, -3.0]]).astype(dtype)
    got = t.arctan2(ys, xs)
    with mpmath.workprec(120):
        errors = [ulp_error(g, mpmath.atan2(mpmath.mpf(float(y)), mpmath.mpf(float(x))), dtype)
                  for y, x, g in zip(ys, xs, got)]
    k = int(np.argmax(errors))
    line = f"arctan2  {dtype.__name__:8} {errors[k]:7.3f} ulp at (y, x) = ({float(ys[k])!r}, {float(xs[k])!r})"
    show(line, capsys)
    assert errors[k] <= BOUNDS["arctan2", dtype.__name__]


# float16: every finite value, against float64 NumPy (whose error is some
# 1e-13 float16 ulps) rounded to float16 once: the float32 kernel plus one
# rounding stays within about half an ulp of float16.
@pytest.mark.parametrize("name", ["sin", "cos", "tan", "arcsin", "arccos", "arctan"])
def test_float16_every_value(name, capsys):
    h = np.arange(1 << 16, dtype=np.uint16).view(np.float16)
    h = h[np.isfinite(h)]
    if name in ("arcsin", "arccos"):
        h = h[np.abs(h) <= 1]
    got = getattr(t, name)(h).astype(np.float64)
    exact = getattr(np, name)(h.astype(np.float64))
    # Beyond 65520 the float16 result is an infinity of the right sign.
    over = np.abs(exact) >= 65520
    assert (got[over] == np.copysign(np.inf, exact[over])).all()
    got, exact, h = got[~over], exact[~over], h[~over]
    spacing = np.spacing(np.abs(exact).astype(np.float16)).astype(np.float64)
    spacing = np.maximum(spacing, 2.0 ** -24)
    err = np.abs(got - exact) / spacing
    k = int(np.argmax(err))
    line = f"{name:8} float16  {err[k]:7.3f} ulp at x = {float(h[k])!r}"
    show(line, capsys)
    assert err[k] <= 0.52


@pytest.mark.parametrize("dtype", [np.float16, np.float32, np.float64])
def test_special_values(dtype):
    z = np.array([0.0, -0.0], dtype=dtype)
    for name in ("sin", "tan", "arcsin", "arctan"):
        r = getattr(t, name)(z)
        assert r.dtype == dtype and list(np.signbit(r)) == [False, True] and not r.any(), name
    assert list(t.cos(z)) == [1, 1]
    with np.errstate(invalid="ignore"):
        assert np.isnan(t.sin(np.array([np.inf, -np.inf, np.nan], dtype=dtype))).all()
        assert np.isnan(t.arccos(np.array([2, -np.inf], dtype=dtype))).all()
    pi = dtype(np.pi)
    assert t.arccos(np.array([-1], dtype=dtype))[0] == pi
    assert t.angle(np.array([-2, -0.0, 0.0], dtype=dtype)).tolist() == [pi, pi, 0]
    assert t.arctan2(np.array([0.0], dtype=dtype), np.array([-0.0], dtype=dtype))[0] == pi
    assert t.sign(np.array([-np.inf, -0.0, 5e-8], dtype=dtype)).tolist() == [-1, 0, 1]
    assert np.signbit(t.sign(np.array([-0.0], dtype=dtype))[0])


def test_large_arguments_exactly_reduced():
    assert t.sin(np.array([1e22]))[0] == -0.8522008497671888
    assert t.cos(np.array([1e22]))[0] == 0.5232147853951389
    assert t.tan(np.array([1e22]))[0] == -1.628778225606899
    # A broadcast large value (stride 0) gives the same value everywhere.
    r = t.sin(np.broadcast_to(np.float64(1e300), (5000,)))
    assert (r == r[0]).all() and abs(r[0] - float(mpmath.sin(mpmath.mpf(1e300)))) <= 2.3e-16


# The invalid-operation flag reaches NumPy only for results that are NaN
# although no input is: infinities for sin, cos, tan and |x| > 1 for arcsin
# and arccos. NaN inputs, arctan, arctan2 and the absolute, sign and angle
# kernels never raise it.
RAISES = [
    ("sin", [np.inf]), ("cos", [-np.inf]), ("tan", [1.0, np.inf]),
    ("arcsin", [1.5]), ("arccos", [-np.inf]),
]
QUIET = [
    ("sin", [np.nan, "max"]), ("cos", [np.nan, "-max"]), ("tan", [np.nan, 1.0]),
    ("arcsin", [np.nan, 1.0]), ("arccos", [np.nan, -1.0]), ("arctan", [np.nan, np.inf]),
    ("absolute", [np.nan, -np.inf]), ("sign", [np.nan]), ("angle", [np.nan, -np.inf]),
]


@pytest.mark.parametrize("dtype", [np.float16, np.float32, np.float64])
@pytest.mark.parametrize("name, values", RAISES)
def test_invalid_raised(name, values, dtype):
    with np.errstate(invalid="raise"):
        with pytest.raises(FloatingPointError):
            getattr(t, name)(np.array(values, dtype=dtype))


@pytest.mark.parametrize("dtype", [np.float16, np.float32, np.float64])
@pytest.mark.parametrize("name, values", QUIET)
def test_invalid_not_raised(name, values, dtype):
    big = float(np.finfo(dtype).max)
    x = np.array([{"max": big, "-max": -big}.get(v, v) for v in values], dtype=dtype)
    with np.errstate(all="raise"):
        getattr(t, name)(x)


def test_invalid_not_raised_for_two_inputs_and_complex():
    nan, inf = np.nan, np.inf
    y, x = np.array([nan, 1.0, nan, inf]), np.array([0.0, nan, -0.0, inf])
    zs = [np.array([complex(nan, 0), complex(inf, nan), complex(0, -0.0), complex(3e38, 3e38)], dtype=dtype)
          for dtype in (np.complex64, np.complex128)]
    with np.errstate(all="raise"):
        t.arctan2(y, x)
        for z in zs:
            t.absolute(z), t.sign(z), t.angle(z)


def test_nan_ordinate_beside_zero_abscissa():
    r = t.arctan2(np.array([np.nan, -np.nan] * 2), np.array([0.0, 0.0, -0.0, -0.0]))
    assert np.isnan(r).all()
    for dtype in (np.complex64, np.complex128):
        z = np.array([complex(0.0, np.nan), complex(-0.0, np.nan)], dtype=dtype)
        assert np.isnan(t.angle(z)).all()


def test_registered_types():
    assert t.sin.types == ["e->e", "f->f", "d->d", "F->F", "D->D"]
    assert t.arctan2.types == ["ee->e", "ff->f", "dd->d"]
    assert t.absolute.types == ["e->e", "f->f", "d->d", "F->f", "D->d"]
    assert t.angle.types == ["e->e", "f->f", "d->d", "F->f", "D->d"]
    assert t.sign.types == ["e->e", "f->f", "d->d", "F->F", "D->D"]


def complex_samples(dtype):
    rng = np.random.default_rng(RNG_SEED + 3)
    n = 4000
    scale = np.exp(rng.uniform(-30, 30, (2, n)))
    z = (rng.standard_normal(n) * scale[0] + 1j * rng.standard_normal(n) * scale[1]).astype(dtype)
    return np.concatenate([z, rng.standard_normal(n).astype(dtype), 1j * rng.standard_normal(n).astype(dtype)])


@pytest.mark.parametrize("dtype", [np.complex64, np.complex128])
def test_complex_against_numpy(dtype, capsys):
    z = complex_samples(dtype)
    real = np.float32 if dtype == np.complex64 else np.float64
    eps = np.finfo(real).eps
    a = t.absolute(z)
    assert a.dtype == real
    assert np.all(np.abs(a - np.abs(z)) <= eps * np.abs(z))
    g = t.angle(z)
    assert g.dtype == real
    ref_angle = np.angle(z.astype(np.complex128))
    angle_ulps = np.max(np.abs(g - ref_angle) / np.spacing(np.abs(ref_angle).astype(real)))
    s = t.sign(z)
    assert s.dtype == dtype
    ref_sign = z.astype(np.complex128) / np.abs(z.astype(np.complex128))
    sign_err = np.max(np.abs(s - ref_sign)) / eps
    line = f"angle    {np.dtype(dtype).name:10} {angle_ulps:5.2f} ulp; sign within {sign_err:.2f} eps of z/|z|"
    show(line, capsys)
    assert angle_ulps <= 2
    assert sign_err <= 2


@pytest.mark.parametrize("dtype", [np.complex64, np.complex128])
def test_complex_special_values(dtype):
    inf, nan = np.inf, np.nan
    big = 3e38 if dtype == np.complex64 else 1.28e308
    z = np.array([complex(inf, nan), complex(nan, 0), complex(-0.0, -0.0), complex(big, big),
                  complex(-inf, -inf), complex(inf, 2)], dtype=dtype)
    a = t.absolute(z)
    assert a[0] == inf and np.isnan(a[1]) and a[2] == 0 and a[4] == inf
    s = t.sign(z)
    assert s[0] == 1 and np.isnan(s[1].real) and np.isnan(s[1].imag)
    assert np.signbit(s[2].real) and np.signbit(s[2].imag)
    # A huge z has modulus 1 although |z| rounds above the largest float.
    assert abs(abs(complex(s[3])) - 1) < 1e-6 and s[3].real > 0.7
    assert abs(s[4] - complex(-1, -1) / np.sqrt(2)) < 1e-7 and s[5] == 1
    g = t.angle(z)
    assert g[2] == -np.float32(np.pi) if dtype == np.complex64 else g[2] == -np.pi
    assert g[4] == np.angle(complex(-1, -1)).astype(a.dtype)


def test_generated_table_matches_rule():
    result = subprocess.run([sys.executable, str(ROOT / "tools" / "gen_trig_tables.py"), "--check"],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
