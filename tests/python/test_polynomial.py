"""polyval, polyroots, polyfromroots, polyder and polyfit: registration, the
stated values, agreement with numpy.polynomial.polynomial on random
well-conditioned cases, float16 rounding, and every error path."""

import subprocess
import sys

import numpy as np
import numpy.polynomial.polynomial as npp
import pytest

from memory_limit import memory_errors
from tembrolix import _core

NAMES = ["polyval", "polyroots", "polyfromroots", "polyder", "polyfit"]
nan, inf = np.nan, np.inf


def is_panic(error):
    return type(error).__name__ == "PanicException" and not isinstance(error, Exception)


def raises_panic(call, *needles):
    with pytest.raises(BaseException) as info:
        call()
    assert is_panic(info.value), repr(info.value)
    for needle in needles:
        assert needle in str(info.value)


def notes(error):
    return getattr(error, "__notes__", [])


# ---------------------------------------------------------------------------
# Registration.


def test_registered_in_order_with_docstrings():
    names = [n for n in _core.__all__ if n in NAMES]
    assert names == NAMES
    start = _core.__all__.index("polyval")
    assert _core.__all__[start:start + 5] == NAMES
    docs = {
        "polyval": ("(x, c)", "Replaces each item of `x` with the value there of the polynomial `c`."),
        "polyroots": ("(c)", "The roots of the polynomial `c`, or `None` when the eigenvalue solver doesn't converge."),
        "polyfromroots": ("(roots)", "The monic polynomial whose roots are `roots`."),
        "polyder": ("(c)", "The derivative of the polynomial `c`."),
        "polyfit": ("(x, y, deg)", "The polynomial of degree `deg` that fits the points `(x, y)` by least squares."),
    }
    for name, (signature, text) in docs.items():
        function = getattr(_core, name)
        assert function.__name__ == name
        assert function.__text_signature__ == signature
        assert function.__doc__ == text
        assert function.__module__ == _core.__name__


# ---------------------------------------------------------------------------
# polyval.


@pytest.mark.parametrize("c, expect", [
    ([], 0.0),
    ([0.0, -0.0], 0.0),
    ([5.0, 0.0, 0.0], 5.0),
    ([1.0, nan], nan),
])
@pytest.mark.parametrize("dtype", ["f2", "f4", "f8"])
def test_polyval_degenerate_coefficients(c, expect, dtype):
    x = np.array([nan, inf, -inf, -0.0, 2.0, 1e4], dtype=dtype)
    assert _core.polyval(x, np.array(c, dtype=dtype)) is None
    if np.isnan(expect):
        assert np.isnan(x).all()
    else:
        assert (x == expect).all() and not np.signbit(x).any()


def fma_horner(c, x, acc_type):
    """The stated recurrence in exact arithmetic, rounded once per step."""
    from fractions import Fraction
    c = [float(v) for v in c]
    while c and c[-1] == 0:
        c.pop()
    out = []
    for xi in x:
        acc = acc_type(c[-1])
        for ck in reversed(c[:-1]):
            acc = acc_type(float(Fraction(float(acc)) * Fraction(float(xi)) + Fraction(ck)))
        out.append(acc)
    return np.array(out)


@pytest.mark.parametrize("dtype, acc", [("f8", np.float64), ("f4", np.float32), ("f2", np.float32)])
def test_polyval_is_fused_horner(dtype, acc):
    rng = np.random.default_rng(1)
    c = rng.uniform(-2, 2, 7).astype(dtype)
    x = rng.uniform(-1.5, 1.5, 45).astype(dtype)
    expect = fma_horner(c, x, acc).astype(dtype)
    got = x.copy()
    _core.polyval(got, c)
    np.testing.assert_array_equal(got, expect)


@pytest.mark.parametrize("dtype, rtol", [("f8", 1e-13), ("f4", 1e-5), ("f2", 4e-3)])
@pytest.mark.parametrize("order", ["C", "F"])
def test_polyval_agrees_with_numpy(dtype, rtol, order):
    rng = np.random.default_rng(2)
    for degree in [0, 1, 3, 9, 20]:
        c = rng.uniform(-1, 1, degree + 1).astype(dtype)
        x = np.asarray(rng.uniform(-1, 1, (7, 13)).astype(dtype), order=order)
        expect = npp.polyval(x.astype(np.float64), c.astype(np.float64))
        scale = npp.polyval(np.abs(x.astype(np.float64)), np.abs(c.astype(np.float64)))
        _core.polyval(x, c)
        assert x.dtype == np.dtype(dtype)
        assert (np.abs(x - expect) <= rtol * scale + 1e-300).all()


def test_polyval_shapes():
    x = np.zeros((0, 3))
    _core.polyval(x, np.array([1.0]))
    assert x.shape == (0, 3)
    s = np.zeros((2, 3, 4))
    _core.polyval(s, np.array([1.0, 1.0]))
    assert (s == 1).all()


# ---------------------------------------------------------------------------
# polyder.


@pytest.mark.parametrize("c, expect", [
    ([], []),
    ([7.0], []),
    ([1.0, 2.0, 3.0], [2.0, 6.0]),
])
@pytest.mark.parametrize("dtype", ["f2", "f4", "f8", "c16"])
def test_polyder_values(c, expect, dtype):
    got = _core.polyder(np.array(c, dtype=dtype))
    assert got.dtype == np.dtype(dtype) and got.ndim == 1
    np.testing.assert_array_equal(got, np.array(expect, dtype=dtype))


def test_polyder_counter_saturates():
    got = _core.polyder(np.ones(3000, np.float16))
    expect = np.minimum(np.arange(1, 3000), 2048).astype(np.float16)
    np.testing.assert_array_equal(got, expect)
    # float32 counts up to 2^24, where 2^24 + 1 rounds back.
    got = _core.polyder(np.ones(2**24 + 3, np.float32))
    np.testing.assert_array_equal(got[2**24 - 2:], np.float32([2**24 - 1, 2**24, 2**24, 2**24]))


def test_polyder_complex_infinity():
    got = _core.polyder(np.array([0, complex(inf, 0)]))
    assert got.shape == (1,) and got[0].real == inf and np.isnan(got[0].imag)


@pytest.mark.parametrize("dtype", ["f4", "f8", "c16"])
def test_polyder_agrees_with_numpy(dtype):
    rng = np.random.default_rng(3)
    c = rng.uniform(-1, 1, 30)
    if dtype == "c16":
        c = c + 1j * rng.uniform(-1, 1, 30)
    c = c.astype(dtype)
    np.testing.assert_array_equal(_core.polyder(c), npp.polyder(c).astype(dtype))


# ---------------------------------------------------------------------------
# polyfromroots.


@pytest.mark.parametrize("roots, expect", [
    ([], [1.0]),
    ([0.0], [0.0, 1.0]),
    ([1.0, 2.0], [2.0, -3.0, 1.0]),
    ([inf], [-inf, nan]),
])
@pytest.mark.parametrize("dtype", ["f2", "f4", "f8", "c16"])
def test_polyfromroots_values(roots, expect, dtype):
    got = _core.polyfromroots(np.array(roots, dtype=dtype))
    assert got.dtype == np.dtype(dtype)
    expect = np.array(expect, dtype=dtype)
    if dtype == "c16":
        # The appended zero meets the infinite root in both parts.
        expect = np.array([complex(e.real, 0) if np.isfinite(e.real) else e for e in expect])
        np.testing.assert_array_equal(got.real, expect.real)
    else:
        np.testing.assert_array_equal(got, expect)
        assert not np.signbit(got[0]) or expect[0] < 0


def float16_fromroots(roots):
    """Every product and difference rounded to float16 (NumPy's float16
    scalars round each operation)."""
    f = np.float16
    c = [f(1)]
    for r in roots:
        r = f(r)
        c.append(f(0))
        for k in range(len(c) - 1, 0, -1):
            c[k] = f(c[k - 1] - f(r * c[k]))
        c[0] = f(f(0) - f(r * c[0]))
    return np.array(c, dtype=np.float16)


def test_polyfromroots_float16_rounds_every_step():
    roots = np.array([0.1, 0.2, 0.3], np.float16)
    got = _core.polyfromroots(roots)
    np.testing.assert_array_equal(got, float16_fromroots(roots))
    wide = _core.polyfromroots(roots.astype(np.float32)).astype(np.float16)
    assert (got != wide).any()
    rng = np.random.default_rng(4)
    for _ in range(20):
        roots = rng.uniform(-2, 2, 6).astype(np.float16)
        np.testing.assert_array_equal(_core.polyfromroots(roots), float16_fromroots(roots))


@pytest.mark.parametrize("dtype, rtol", [("f4", 1e-5), ("f8", 1e-13), ("c16", 1e-13)])
def test_polyfromroots_agrees_with_numpy(dtype, rtol):
    rng = np.random.default_rng(5)
    for n in [1, 2, 5, 12]:
        roots = rng.uniform(-1, 1, n)
        if dtype == "c16":
            roots = roots + 1j * rng.uniform(-1, 1, n)
        roots = roots.astype(dtype)
        got = _core.polyfromroots(roots)
        np.testing.assert_allclose(got, npp.polyfromroots(roots), rtol=rtol, atol=rtol)


# ---------------------------------------------------------------------------
# polyfit.


def test_polyfit_stated_values():
    np.testing.assert_allclose(_core.polyfit(np.array([0.0, 1, 2]), np.array([1.0, 3, 5]), 1), [1, 2], atol=1e-14)
    x, y = np.array([-1.0, 0.5, 2.0]), np.array([4.0, -1.0, 3.0])
    np.testing.assert_allclose(npp.polyval(x, _core.polyfit(x, y, 2)), y, atol=1e-13)
    y = np.array([2.0, 7, 1, 8, 2])
    np.testing.assert_allclose(_core.polyfit(np.array([3.0, 1, 4, 1, 5]), y, 0), [y.mean()], rtol=1e-15)
    for dtype in ["f2", "f4"]:
        got = _core.polyfit(np.array([0, 1, 2], dtype), np.array([1, 3, 5], dtype), 1)
        assert got.dtype == np.dtype(dtype)
        np.testing.assert_allclose(got, [1, 2], atol=1e-6)


@pytest.mark.parametrize("dtype, rtol", [("f8", 1e-10), ("f4", 1e-5)])
def test_polyfit_agrees_with_numpy(dtype, rtol):
    rng = np.random.default_rng(6)
    for n, deg in [(10, 3), (200, 5), (50, 0), (7, 6)]:
        x = rng.uniform(-1, 1, n).astype(dtype)
        y = (np.cos(3 * x) + 0.1 * rng.standard_normal(n)).astype(dtype)
        expect = npp.polyfit(x.astype(np.float64), y.astype(np.float64), deg)
        got = _core.polyfit(x, y, deg)
        assert got.dtype == np.dtype(dtype) and got.shape == (deg + 1,)
        np.testing.assert_allclose(got, expect, rtol=rtol, atol=rtol * np.abs(expect).max())


def test_polyfit_float16_rounds_once_from_float64():
    # The constant coefficient lies 3e-9 (relative) above a float16 rounding
    # boundary: float32 would round it onto the boundary and then to even.
    x = np.array([0.7685546875, 0.2164306640625, 0.9248046875, -0.04156494140625], np.float16)
    y = np.array([-0.66259765625, 0.7822265625, 0.9775390625, 0.324462890625], np.float16)
    wide = npp.polyfit(x.astype(np.float64), y.astype(np.float64), 1)
    assert np.float16(wide[0]) != np.float16(np.float32(wide[0]))
    np.testing.assert_array_equal(_core.polyfit(x, y, 1), wide.astype(np.float16))


def test_polyfit_degenerate_and_non_finite():
    c = _core.polyfit(np.array([1.0, 1, 1]), np.array([1.0, 2, 3]), 1)
    assert not np.isfinite(c).all() or np.abs(c).max() > 1e10
    assert np.isnan(_core.polyfit(np.array([0.0, nan, 2, 3]), np.array([1.0, 2, 3, 4]), 1)).all()


# ---------------------------------------------------------------------------
# polyroots.


@pytest.mark.parametrize("c", [[], [0j, 0j], [5 + 0j], [5 + 0j, 0j, complex(-0.0, 0)]])
def test_polyroots_constant_gives_empty(c):
    got = _core.polyroots(np.array(c, dtype=complex))
    assert got.dtype == np.complex128 and got.shape == (0,)


def assert_same_roots(got, expect, tol):
    got = list(got)
    assert len(got) == len(expect)
    for e in expect:
        i = int(np.argmin([abs(g - e) for g in got]))
        assert abs(got[i] - e) <= tol * max(1.0, abs(e)), (got, expect)
        got.pop(i)


@pytest.mark.parametrize("c, roots, all_real", [
    ([-2, 1], [2], True),
    ([2, -3, 1], [1, 2], True),
    ([1, 0, 1], [1j, -1j], False),
    ([2j, 1j], [-2], True),  # complex coefficients with a real ratio: the real path
    ([2j, -2 - 1j, 1], [1j, 2], False),
])
def test_polyroots_values(c, roots, all_real):
    got = _core.polyroots(np.array(c, dtype=complex))
    assert got.dtype == np.complex128
    assert_same_roots(got, roots, 1e-14)
    if all_real:
        assert (got.imag == 0).all()


@pytest.mark.parametrize("c", [[1, 2, complex(nan, 0)], [1, complex(0, nan)], [complex(inf, 0), 1],
                               [1, 1j, nan, 2, 3]])
def test_polyroots_non_finite_gives_none(c):
    # A NaN part stops the trimming; a non-finite companion matrix never converges.
    assert _core.polyroots(np.array(c, dtype=complex)) is None


def test_polyroots_agrees_with_numpy_as_sets():
    rng = np.random.default_rng(7)
    for n in [1, 2, 5, 10, 30]:
        for complex_coefficients in [False, True]:
            roots = rng.uniform(-1, 1, n) + 1j * rng.uniform(-1, 1, n)
            if not complex_coefficients:
                roots = np.concatenate([roots[: (n + 1) // 2], np.conj(roots[: n // 2])])
                roots[(n + 1) // 2 - 1] = roots[(n + 1) // 2 - 1].real
            c = npp.polyfromroots(roots)
            if not complex_coefficients:
                c = c.real.astype(complex)
            got = _core.polyroots(np.asarray(c, dtype=complex))
            assert_same_roots(got, npp.polyroots(c), 1e-6)


def test_polyroots_degree_100():
    rng = np.random.default_rng(8)
    c = rng.standard_normal(101).astype(complex)
    got = _core.polyroots(c)
    assert_same_roots(got, npp.polyroots(c.real), 1e-8)


# ---------------------------------------------------------------------------
# Errors, in the order the bindings test them.

F8 = np.array([1.0, 2.0, 3.0])
C16 = np.array([1.0, 2.0, 3.0], complex)


@pytest.mark.parametrize("name, args, kwargs", [
    ("polyval", (F8,), {}),
    ("polyroots", (C16, C16), {}),
    ("polyfromroots", (), {"root": F8}),
    ("polyder", (F8,), {"c": F8}),
    ("polyfit", (F8, F8), {}),
])
def test_argument_matching(name, args, kwargs):
    with pytest.raises(TypeError) as info:
        getattr(_core, name)(*args, **kwargs)
    assert str(info.value).startswith(f"{name}() ")


@pytest.mark.parametrize("name, args, parameter", [
    ("polyval", ([1.0], F8), "x"),
    ("polyval", (F8.copy(), [1.0]), "c"),
    ("polyder", ([1.0],), "c"),
    ("polyfromroots", ((1.0,),), "roots"),
    ("polyroots", ([1.0],), "c"),
    ("polyroots", (F8,), "c"),
    ("polyroots", (np.ones((2, 2), complex),), "c"),
    ("polyfit", (None, F8, 1), "x"),
    ("polyfit", (F8, [1.0], 1), "y"),
])
def test_not_an_array_carries_the_note(name, args, parameter):
    with pytest.raises(TypeError) as info:
        getattr(_core, name)(*args)
    assert "is not an instance of 'ndarray'" in str(info.value)
    assert notes(info.value) == [f"while processing '{parameter}'"]


@pytest.mark.parametrize("name, args", [
    ("polyval", (np.ones(3, np.float32), F8)),         # c not of x's type
    ("polyval", (F8.copy(), np.ones((2, 2)))),           # c not 1-D
    ("polyval", (np.ones(3, np.int64), F8)),            # x of no served type
    ("polyder", (np.ones(3, np.complex64),)),
    ("polyder", (np.ones((2, 2)),)),
    ("polyfromroots", (np.ones(3, np.int64),)),
    ("polyfit", (np.ones(3, np.float32), F8, 1)),
    ("polyfit", (np.ones(3, np.int64), np.ones(3, np.int64), 1)),
    ("polyfit", (F8, np.ones((3, 1)), 1)),
])
def test_wrong_element_type_or_dimensions(name, args):
    with pytest.raises(TypeError) as info:
        getattr(_core, name)(*args)
    assert str(info.value) == "'ndarray' object is not an instance of 'ndarray'"
    assert notes(info.value) == []


@pytest.mark.parametrize("name, args", [
    ("polyval", (F8.copy(), np.ones(6)[::2])),
    ("polyval", (np.ones(6)[::2], F8)),
    ("polyder", (np.ones(6)[::2],)),
    ("polyfromroots", (np.ones(6, complex)[::2],)),
    ("polyroots", (np.ones(6, complex)[::2],)),
    ("polyfit", (np.ones(6)[::2], F8, 1)),
    ("polyfit", (F8, np.ones(6)[::2], 1)),
])
def test_not_contiguous(name, args):
    with pytest.raises(TypeError) as info:
        getattr(_core, name)(*args)
    assert str(info.value) == "The given array is not contiguous or is misaligned."
    assert notes(info.value) == []


def test_misaligned_array():
    raw = np.zeros(8 * 3 + 1, np.uint8)
    view = raw[1:].view(np.float64)
    with pytest.raises(TypeError, match="not contiguous or is misaligned"):
        _core.polyder(view)


@pytest.mark.parametrize("deg, error", [(-1, OverflowError), (2**64, OverflowError), ("3", TypeError),
                                        (1.0, TypeError)])
def test_polyfit_deg_conversion(deg, error):
    with pytest.raises(error) as info:
        _core.polyfit(F8, F8, deg)
    assert notes(info.value) == ["while processing 'deg'"]


def test_polyfit_preconditions_panic():
    raises_panic(lambda: _core.polyfit(F8, np.ones(4), 1), "fit needs one y for each x", "3", "4")
    raises_panic(lambda: _core.polyfit(np.ones(0), np.ones(1), 0), "fit needs one y for each x")
    for deg in [3, 2**63, 2**64 - 1]:
        raises_panic(lambda: _core.polyfit(F8, F8, deg))
    raises_panic(lambda: _core.polyfit(np.ones(0), np.ones(0), 0))
    # The borrows were released on the way out.
    assert _core.polyfit(F8, F8, 2).shape == (3,)


def test_polyval_borrow_panics_release_the_arrays():
    x = np.array([1.0, 2.0, 3.0])
    raises_panic(lambda: _core.polyval(x, x), "already borrowed")
    raises_panic(lambda: _core.polyval(x, x[1:]), "already borrowed")
    frozen = np.array([1.0, 2.0])
    frozen.flags.writeable = False
    raises_panic(lambda: _core.polyval(frozen, F8), "not writeable")
    _core.polyval(x, np.array([0.0, 1.0]))
    np.testing.assert_array_equal(x, [1.0, 2.0, 3.0])
    # A read-only array may still serve as the coefficients.
    _core.polyval(x, frozen)
    np.testing.assert_array_equal(x, [3.0, 5.0, 7.0])


def test_exhausted_memory_is_a_memory_error():
    # A 19999 x 19999 companion matrix (3.2 GB real, 6.4 GB complex) and a
    # 100000 x 5001 least-squares matrix (4 GB), under a limit of 400 MiB.
    lines = memory_errors("", [
        "tembrolix.polyroots(np.ones(20_000, complex))",
        "tembrolix.polyroots(np.r_[1j, np.ones(19_999)])",
        "tembrolix.polyfit(np.linspace(0, 1, 100_000), np.ones(100_000), 5000)",
        "print(tembrolix.polyroots(np.array([-1.0, 0.0, 1.0], complex)).tolist())",
    ], 400 * 2**20)
    assert lines[:5] == [
        "could not allocate 3199680008 bytes for the 19999 x 19999 companion matrix of polyroots and its work space",
        "could not allocate 6399360016 bytes for the 19999 x 19999 companion matrix of polyroots and its work space",
        "could not allocate 4000800000 bytes for the 100000 x 5001 least-squares matrix of polyfit",
        str(_core.polyroots(np.array([-1.0, 0.0, 1.0], complex)).tolist()), "done",
    ]


def worst_relative_error(found, roots):
    found = list(found)
    assert len(found) == len(roots)
    worst = 0.0
    for r in sorted(roots, key=abs):
        j = min(range(len(found)), key=lambda k: abs(found[k] - r))
        worst = max(worst, abs(found.pop(j) - r) / abs(r))
    return worst


def test_polyroots_widely_spread_roots_keep_their_relative_accuracy():
    # Six roots of magnitudes 1e-6 to 1e6 with random signs; the coefficients
    # as they are (the real path) and turned by e^0.3i (the complex path).
    # The unbalanced order of the iteration once gave 1e-6 on the smallest
    # roots; the double-shift iteration alone leaves up to 1e-11 on a small
    # root near another (NumPy's real path does the same), which the Newton
    # steps on the coefficients remove. Each path's worst error stays within
    # ten times that of NumPy's solver on the same coefficients.
    rng = np.random.default_rng(2)
    ours = {"real": 0.0, "complex": 0.0}
    numpy = dict(ours)
    for _ in range(300):
        roots = 10.0 ** rng.uniform(-6, 6, 6) * rng.choice([-1, 1], 6)
        c = npp.polyfromroots(roots).astype(complex)
        for path, coefficients in [("real", c), ("complex", c * np.exp(0.3j))]:
            ours[path] = max(ours[path], worst_relative_error(_core.polyroots(coefficients), roots))
            numpy[path] = max(numpy[path], worst_relative_error(npp.polyroots(coefficients), roots))
    for path in ours:
        assert ours[path] <= 10 * numpy[path] and ours[path] < 1e-11, (path, ours, numpy)
    # A tiny root next to a large one, on both paths.
    for turn in (1, np.exp(0.3j)):
        got = _core.polyroots(npp.polyfromroots([893149.418, -0.001]).astype(complex) * turn)
        assert worst_relative_error(got, [893149.418, -0.001]) < 1e-15


def test_polyroots_newton_steps_keep_well_scaled_roots():
    # Roots the iteration already finds to the rounding of the coefficients
    # come back as they were: no step below the evaluation's own error, and
    # a multiple root's estimates are not drawn together. Real roots of real
    # coefficients stay real, conjugate pairs stay conjugate.
    rng = np.random.default_rng(7)
    worst = 0.0
    for _ in range(100):
        roots = rng.standard_normal(8) + 1j * rng.standard_normal(8)
        worst = max(worst, worst_relative_error(_core.polyroots(npp.polyfromroots(roots)), roots))
    assert worst < 1e-12
    got = _core.polyroots(np.array([-6, 11, -6, 1], complex))
    assert np.abs(np.sort(got.real) - [1, 2, 3]).max() < 1e-14 and not got.imag.any()
    got = _core.polyroots(npp.polyfromroots([0.5 + 2j, 0.5 - 2j, 1e-5, -3e4]).real.astype(complex))
    pair = sorted((z for z in got if z.imag), key=lambda z: z.imag)
    assert pair[0] == np.conj(pair[1])
    triple = _core.polyroots(np.array([-1, 3, -3, 1], complex))  # (x - 1)^3
    assert np.abs(triple - 1).max() < 1e-4 and len({complex(z) for z in triple}) == 3


def test_polyroots_hard_inputs_return():
    # Entries near the top of the range once made the balancing loop for
    # ever; the iteration itself is bounded on both paths. A fresh
    # interpreter, so that a hang fails the test instead of the run.
    cases = [
        "[1+9.00719925e15j, 1+1e308j, 1+0.5j, 2+1e-7j, 1, 1+65504j, 1, 1+0.5j]",
        "[1e308, 1e-308j, 1e308j, 1]",
        "[5e-324, 1e308, -1e308j, 1e-300, 1]",
        "[1, 1e308, 1e308, 1e308]",
    ]
    program = "import numpy as np, tembrolix\n" + "".join(
        f"r = tembrolix.polyroots(np.array({c}, complex)); print(None if r is None else len(r))\n" for c in cases)
    result = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    for line, c in zip(result.stdout.split("\n"), cases):
        assert line in ("None", str(c.count(","))), (c, line)
