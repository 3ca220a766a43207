"""betainc and betaincinv: accuracy against mpmath (relative on the side the
value is computed on, absolute on its complement), round trips of the
inverse, agreement with scipy.special, identities at shapes beyond mpmath's
reach, domain errors with the invalid-operation flag, and the float32 and
float16 loops."""

import mpmath
import numpy as np
import pytest
import scipy.special as sc

import tembrolix as t

mpmath.mp.dps = 40


def reference(a, b, x):
    return mpmath.betainc(mpmath.mpf(a), mpmath.mpf(b), 0, mpmath.mpf(x), regularized=True)


def hard_grid(n, seed):
    """Shapes from 1e-3 to 1e3 (tiny and subnormal ones included), x uniform
    and down to 1e-300, and points at the switch between the two sides."""
    rng = np.random.default_rng(seed)
    a = 10 ** rng.uniform(-3, 3, n)
    b = 10 ** rng.uniform(-3, 3, n)
    x = rng.uniform(0, 1, n)
    tail = rng.random(n) < 0.3
    x[tail] = 10 ** -rng.uniform(0, 300, tail.sum())
    switch = rng.random(n) < 0.1
    x[switch] = (a[switch] + 1) / (a[switch] + b[switch] + 2) * (1 + rng.uniform(-1e-6, 1e-6, switch.sum()))
    x = np.clip(x, 0, 1)
    a[:4] = [5e-324, 1e-310, 1e-300, 1e-20]
    return a, b, x


def test_accuracy_against_mpmath():
    a, b, x = hard_grid(1500, 1)
    got = t.betainc(a, b, x)
    worst_rel, worst_abs, worst_moderate = (0.0, None), (0.0, None), (0.0, None)
    for ai, bi, xi, gi in zip(a, b, x, got):
        want = reference(ai, bi, xi)
        if xi < (ai + 1) / (ai + bi + 2):
            # relative down to the normal range, in subnormal steps below it
            err = float(abs(gi - want) / max(want, mpmath.mpf(2) ** -1022) * (want >= 2.0 ** -1022 or 2.0 ** -52))
            if err > worst_rel[0]:
                worst_rel = (err, (ai, bi, xi, gi, float(want)))
            if max(ai, bi) <= 100 and err > worst_moderate[0]:
                worst_moderate = (err, (ai, bi, xi, gi, float(want)))
        else:
            err = float(abs(gi - want))
            if err > worst_abs[0]:
                worst_abs = (err, (ai, bi, xi, gi, float(want)))
    print("worst relative error below the switch:", worst_rel)
    print("the same with both shapes up to 100:", worst_moderate)
    print("worst absolute error above the switch:", worst_abs)
    # The continued fraction's own rounding grows with its rounds: shapes
    # up to 100 stay within a few 1e-14, shapes near 1e3 with x near 1
    # reach about 1e-13.
    assert worst_moderate[0] < 3e-14
    assert worst_rel[0] < 2e-13
    assert worst_abs[0] < 2e-14


def test_table_values():
    rows = [
        (2.0, 3.0, 0.4, 0.5248),
        (0.5, 0.5, 0.3, 0.36901011956554537504),
        (1.0, 1.0, 0.25, 0.25),
        (3.0, 1.0, 0.5, 0.125),
        (1.0, 3.0, 0.5, 0.875),
        (1e6, 1e6, 0.5, 0.5),
    ]
    a, b, x, want = map(np.array, zip(*rows))
    np.testing.assert_allclose(t.betainc(a, b, x), want, rtol=1e-12)
    assert t.betainc(2.0, 3.0, 0.0) == 0.0 and t.betainc(2.0, 3.0, 1.0) == 1.0
    assert t.betaincinv(2.0, 3.0, 0.0) == 0.0 and t.betaincinv(2.0, 3.0, 1.0) == 1.0


@pytest.mark.parametrize("a", [1e11, 1e13, 1e15, 1e16, 1e100, 1e300, 1.7e308])
def test_huge_shapes_by_identities(a):
    # I_0.5(a, a) = 1/2, and I_x(a, b) + I_(1-x)(b, a) = 1 where the
    # continued fraction no longer converges (SciPy 1.10 gives 0.1146 for
    # betainc(1e9, 1e9, 0.5)).
    assert t.betainc(a, a, 0.5) == pytest.approx(0.5, abs=1e-15)
    if a > 1e300:
        return
    # x in [1/2, 1], so that 1 - x is exact; the mean is 0.6.
    sd = np.sqrt(0.24 / (2.5 * a))
    for x in (0.6 - 2 * sd, 0.6 + sd, 0.55, 0.75):
        s = t.betainc(1.5 * a, a, x) + t.betainc(a, 1.5 * a, 1 - x)
        assert s == pytest.approx(1.0, abs=1e-14), x
    if sd > 1e-15:  # one standard deviation above the mean: about Phi(1)
        assert 0.8 < t.betainc(1.5 * a, a, 0.6 + sd) < 0.9
    else:  # 0.6 rounds below the mean by far more than sd
        assert t.betainc(1.5 * a, a, 0.6) == 0.0


@pytest.mark.parametrize("a, b, x", [(1.0, 1e16, 1e-16), (1.0, 1e100, 1e-100), (0.7, 3e12, 1e-13), (2.5, 1e14, 1e-14),
                                     (50.0, 1e20, 5e-19), (0.5, 1.7e308, 5e-309)])
def test_one_huge_shape_against_the_gamma_limit(a, b, x):
    # Below the mean, I_x(a, b) -> P(a, w) with w = -(b + (a - 1)/2) ln(1 - x)
    # (Temme), to far better than float64 for these b.
    w = -(mpmath.mpf(b) + (mpmath.mpf(a) - 1) / 2) * mpmath.log1p(-mpmath.mpf(x))
    want = float(mpmath.gammainc(a, 0, w, regularized=True))
    assert t.betainc(a, b, x) == pytest.approx(want, rel=1e-13)
    if x < (a + 1) / (a + b + 2) and want > 1e-300:
        back = t.betaincinv(a, b, want)
        assert back == pytest.approx(x, rel=1e-7)


def test_huge_shapes_against_the_normal_limit():
    # Off the mean by z standard deviations: Phi(z), to the skewness term.
    a = 1e14
    sd = 0.5 / np.sqrt(2 * a + 1)
    for z in (-2.0, -0.5, 1.0, 3.0):
        assert t.betainc(a, a, 0.5 + z * sd) == pytest.approx(float(mpmath.ncdf(z)), abs=1e-8)


def test_inverse_round_trips():
    rng = np.random.default_rng(2)
    n = 20000
    a = 10 ** rng.uniform(-1.5, 2.5, n)
    b = 10 ** rng.uniform(-1.5, 2.5, n)
    p = rng.uniform(0, 1, n)
    tail = rng.random(n) < 0.3
    p[tail] = 10 ** -rng.uniform(0, 300, tail.sum())
    x = t.betaincinv(a, b, p)
    assert not np.isnan(x).any()
    back = t.betainc(a, b, x)
    inside = (x > 1e-290) & (x < 1 - 1e-12)  # away from the resolution of x itself
    err = np.where(p < 0.5, np.abs(back - p) / p, np.abs(back - p) / (1 - p))[inside]
    # what the step tolerance leaves, and what the rounding of x itself moves
    # I by, both scaled by the slope of I in ln x (or ln(1 - x))
    shape = np.maximum(1, np.maximum(a, b))[inside]
    xi = x[inside]
    scaled = err / (shape * (1e-7 + 4 * 2.0 ** -53 / np.minimum(xi, 1 - xi)))
    i = np.argmax(scaled)
    print("worst round trip:", a[inside][i], b[inside][i], p[inside][i], x[inside][i], err[i])
    assert scaled.max() < 1


@pytest.mark.parametrize("a, b, p, x", [
    (5.0, 5.0, 1e-200, 3.8012452545008e-41),
    (10.0, 10.0, 1e-300, 3.1874482644428e-31),
    (1.0, 1.0, 1e-300, 1e-300),
    (2.0, 2.0, 1e-100, 5.7735026918963e-51),
])
def test_inverse_far_tail(a, b, p, x):
    got = t.betaincinv(a, b, p)
    assert got == pytest.approx(x, rel=1e-12)
    assert float(reference(a, b, got)) == pytest.approx(p, rel=1e-12)


def test_agreement_with_scipy():
    rng = np.random.default_rng(3)
    n = 100000
    a = 10 ** rng.uniform(-1, 2, n)
    b = 10 ** rng.uniform(-1, 2, n)
    x = rng.uniform(0, 1, n)
    np.testing.assert_allclose(t.betainc(a, b, x), sc.betainc(a, b, x), rtol=1e-10, atol=1e-13)
    p = rng.uniform(1e-6, 1 - 1e-6, n)
    ours = t.betaincinv(a, b, p)
    theirs = sc.betaincinv(a, b, p)
    # Both stop at their own tolerance; compare where the root is well resolved.
    inside = (theirs > 1e-8) & (theirs < 1 - 1e-8)
    np.testing.assert_allclose(ours[inside], theirs[inside], rtol=1e-6)


INVALID = [(0.0, 1.0, 0.5), (1.0, -1.0, 0.5), (np.inf, 1.0, 0.5), (1.0, np.inf, 0.5), (1.0, 1.0, -0.1),
           (1.0, 1.0, 1.1), (-0.0, 2.0, 0.5)]


@pytest.mark.parametrize("ufunc", [t.betainc, t.betaincinv], ids=["betainc", "betaincinv"])
@pytest.mark.parametrize("dtype", [np.float64, np.float32, np.float16])
def test_domain_errors_raise_invalid(ufunc, dtype):
    for args in INVALID:
        with np.errstate(invalid="raise"):
            with pytest.raises(FloatingPointError):
                ufunc(*[np.array([v], dtype) for v in args])
        with np.errstate(invalid="ignore"):
            assert np.isnan(ufunc(*[np.array([v], dtype) for v in args])[0])
    with np.errstate(invalid="raise"):
        for k in range(3):
            args = [np.array([2.0, 3.0], dtype), np.array([2.0, 3.0], dtype), np.array([0.5, 0.5], dtype)]
            args[k][1] = np.nan
            r = ufunc(*args)
            assert np.isnan(r[1]) and not np.isnan(r[0])


@pytest.mark.parametrize("ufunc", [t.betainc, t.betaincinv], ids=["betainc", "betaincinv"])
def test_narrow_types_round_the_float64_value(ufunc):
    rng = np.random.default_rng(4)
    a = rng.uniform(0.2, 20, 5000).astype(np.float32)
    b = rng.uniform(0.2, 20, 5000).astype(np.float32)
    x = rng.uniform(0, 1, 5000).astype(np.float32)
    wide = ufunc(a.astype(np.float64), b.astype(np.float64), x.astype(np.float64))
    assert np.array_equal(ufunc(a, b, x), wide.astype(np.float32))
    h = [v.astype(np.float16) for v in (a, b, x)]
    wide16 = ufunc(*[v.astype(np.float64) for v in h])
    assert np.array_equal(ufunc(*h), wide16.astype(np.float32).astype(np.float16))


@pytest.mark.parametrize("ufunc", [t.betainc, t.betaincinv], ids=["betainc", "betaincinv"])
def test_broadcast_and_strided_operands(ufunc):
    rng = np.random.default_rng(5)
    n = 9000  # more than two chunks
    a = rng.uniform(0.5, 5, n)
    b = rng.uniform(0.5, 5, n)
    x = rng.uniform(0, 1, n)
    full = ufunc(a, b, x)
    elementwise = np.array([ufunc(ai, bi, xi) for ai, bi, xi in zip(a[:50], b[:50], x[:50])])
    assert np.array_equal(full[:50], elementwise)
    for mask in range(1, 8):
        args = [np.float64(v[0]) if mask >> k & 1 else v for k, v in enumerate((a, b, x))]
        want = ufunc(*[np.full(n, v) if np.ndim(v) == 0 else v for v in args])
        assert np.array_equal(np.broadcast_to(ufunc(*args), (n,)), want)
    strided = [np.repeat(v, 2)[::2] for v in (a, b, x)]
    assert np.array_equal(ufunc(*strided), full)
    out = np.zeros(2 * n)
    ufunc(a, b, x, out=out[::2])
    assert np.array_equal(out[::2], full)
