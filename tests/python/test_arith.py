"""add, multiply, fmax and fmin end to end: every element type, elementwise
over any layout, reduce and accumulate, the exact results of int64 wrapping
and float16 rounding, and the floating-point flags they leave."""

import warnings

import numpy as np
import pytest

from tembrolix import _core

REAL = [np.float16, np.float32, np.float64]
COMPLEX = [np.complex64, np.complex128]
ADD_MUL_TYPES = [np.int64] + REAL + COMPLEX
EXTREMUM_TYPES = [np.int64] + REAL


def sample(dtype, n, seed=0):
    """Values with the hard places: zeros of both signs, infinities, NaN."""
    rng = np.random.default_rng(seed)
    dtype = np.dtype(dtype)
    if dtype.kind == "i":
        special = [0, 1, -1, 2**62, 2**63 - 1, -(2**63)]
        values = rng.integers(-(2**63), 2**63 - 1, n, dtype=np.int64, endpoint=True)
    else:
        special = [0.0, -0.0, 1.0, -1.0, np.inf, -np.inf, np.nan, 2048.0, 65504.0]
        part = np.finfo(dtype).dtype if dtype.kind == "f" else np.dtype(dtype.char.lower())
        values = (rng.standard_normal(n) * 10.0 ** rng.integers(-3, 4, n)).astype(part)
        if dtype.kind == "c":
            values = values + 1j * (rng.standard_normal(n) * 100).astype(part)
    values = values.astype(dtype)
    values[: len(special)] = np.array(special).astype(dtype)
    return values


def same_values(a, b):
    """Equal element for element, NaN where the other is NaN, signed zeros told apart."""
    a, b = np.asarray(a), np.asarray(b)
    assert a.dtype == b.dtype and a.shape == b.shape
    if a.dtype.kind == "c":
        return same_values(a.real, b.real) and same_values(a.imag, b.imag)
    if a.dtype.kind == "f":
        nan = np.isnan(a)
        return bool(np.array_equal(nan, np.isnan(b)) and np.array_equal(a[~nan], b[~nan])
                    and np.array_equal(np.signbit(a[~nan]), np.signbit(b[~nan])))
    return bool(np.array_equal(a, b))


def maximum_number(x, y, larger):
    """IEEE maximumNumber / minimumNumber: a NaN loses, -0 below +0."""
    with np.errstate(invalid="ignore"):
        pick_x = (x > y) if larger else (x < y)
        tie = x == y
        if x.dtype.kind == "f":
            pick_x |= np.isnan(y)
            # Equal values differ only as zeros: fmax takes the one without
            # a sign, fmin the one with.
            pick_x |= tie & (np.signbit(y) if larger else np.signbit(x))
        r = np.where(pick_x, x, y)
    return r


def reference(name, x, y):
    with np.errstate(all="ignore"):
        if name == "multiply" and x.dtype.kind == "c":
            # Four products, each rounded, then one subtraction and one addition.
            re = x.real * y.real - x.imag * y.imag
            im = x.real * y.imag + x.imag * y.real
            return _complex(re, im, x.dtype)
        if name in ("add", "multiply"):
            return getattr(np, name)(x, y)
        return maximum_number(x, y, name == "fmax")


def _complex(re, im, dtype):
    out = np.empty(re.shape, dtype)
    out.real, out.imag = re, im
    return out


def test_signatures_and_identities():
    assert _core.add.types == ["ll->l", "ee->e", "ff->f", "dd->d", "FF->F", "DD->D"]
    assert _core.multiply.types == _core.add.types
    assert _core.fmax.types == ["ll->l", "ee->e", "ff->f", "dd->d"]
    assert _core.fmin.types == _core.fmax.types
    assert (_core.add.identity, _core.multiply.identity, _core.fmax.identity, _core.fmin.identity) == (0, 1, None, None)
    for f in (_core.add, _core.multiply, _core.fmax, _core.fmin):
        assert (f.nin, f.nout) == (2, 1)


CASES = [("add", t) for t in ADD_MUL_TYPES] + [("multiply", t) for t in ADD_MUL_TYPES] + \
        [("fmax", t) for t in EXTREMUM_TYPES] + [("fmin", t) for t in EXTREMUM_TYPES]


@pytest.mark.parametrize("name,dtype", CASES)
def test_elementwise(name, dtype):
    n = 10_000  # three chunks
    x, y = sample(dtype, n, 1), sample(dtype, n, 2)[::-1].copy()
    f = getattr(_core, name)
    expected = reference(name, x, y)
    with np.errstate(all="raise"):
        got = f(x, y)
    assert same_values(got, expected)
    # Layouts: strided, reversed, 2-D and transposed, broadcast, out=.
    wide_x, wide_y = np.repeat(x, 2), np.repeat(y, 3)
    assert same_values(f(wide_x[::2], wide_y[::3]), expected)
    assert same_values(f(x[::-1], y[::-1]), expected[::-1])
    assert same_values(f(x.reshape(100, 100).T, y.reshape(100, 100).T), expected.reshape(100, 100).T)
    assert same_values(f(x, y[7]), reference(name, x, np.full(n, y[7])))
    assert same_values(f(x[3], y), reference(name, np.full(n, x[3]), y))
    out = np.zeros(2 * n, dtype)
    r = f(x, y, out=out[::2])
    assert np.shares_memory(r, out)
    assert same_values(out[::2], expected)
    assert not out[1::2].any()
    # In place over the first input.
    inplace = x.copy()
    f(inplace, y, out=inplace)
    assert same_values(inplace, expected)


def test_unaligned_input():
    raw = np.zeros(8 * 5000 + 1, np.uint8)
    x = raw[1:].view(np.float64)
    x[:] = np.arange(5000.0)
    assert not x.flags.aligned
    assert same_values(_core.add(x, 1.0), np.arange(5000.0) + 1.0)


EXACT = [
    ("add", np.int64, 2**63 - 1, 1, -(2**63)),
    ("multiply", np.int64, 2**62, 4, 0),
    ("multiply", np.int64, -(2**63), -1, -(2**63)),
    ("add", np.float16, 2048, 1, 2048),
    ("add", np.float16, 65504, 8, 65504),
    ("add", np.float16, 65504, 16, np.inf),
    ("multiply", np.float16, 300, 300, np.inf),
    ("multiply", np.float16, 2.0**-24, 0.5, 0.0),
    ("multiply", np.float16, 2.0**-24, 1.5, 2.0**-23),
    ("add", np.float64, np.inf, -np.inf, np.nan),
    ("multiply", np.float64, 0.0, np.inf, np.nan),
    ("multiply", np.float64, 1e308, 10, np.inf),
    ("add", np.float64, -0.0, -0.0, -0.0),
    ("add", np.float32, 0.0, -0.0, 0.0),
    ("multiply", np.complex128, complex(np.inf, 0), complex(1, 0), complex(np.inf, np.nan)),
    ("multiply", np.complex128, complex(1e300, 1e300), complex(1e300, 1e300), complex(np.nan, np.inf)),
    ("fmax", np.float64, np.nan, 3.0, 3.0),
    ("fmax", np.float64, 3.0, np.nan, 3.0),
    ("fmin", np.float64, np.nan, -np.inf, -np.inf),
    ("fmax", np.float64, -0.0, 0.0, 0.0),
    ("fmax", np.float64, 0.0, -0.0, 0.0),
    ("fmin", np.float32, 0.0, -0.0, -0.0),
    ("fmin", np.float32, -0.0, 0.0, -0.0),
    ("fmax", np.float64, -0.0, np.nan, -0.0),
    ("fmax", np.float16, 65504, np.inf, np.inf),
    ("fmax", np.int64, -(2**63), 2**63 - 1, 2**63 - 1),
    ("fmin", np.int64, -(2**63), 2**63 - 1, -(2**63)),
]


@pytest.mark.parametrize("name,dtype,x,y,expected", EXACT)
def test_exact_results_raise_nothing(name, dtype, x, y, expected):
    xs, ys = np.array([x] * 5, dtype), np.array([y] * 5, dtype)
    with np.errstate(all="raise"):
        got = getattr(_core, name)(xs, ys)
    assert same_values(got, np.array([expected] * 5, dtype))


def test_signalling_nan_loses():
    snan = np.array([0x7FF0000000000001], np.uint64).view(np.float64)
    with np.errstate(all="raise"):
        assert _core.fmax(snan, np.array([2.0]))[0] == 2.0
        assert _core.fmin(np.array([2.0]), snan)[0] == 2.0
        assert np.isnan(_core.fmax(snan, snan)[0])


@pytest.mark.parametrize("dtype", [np.int64] + REAL)
@pytest.mark.parametrize("name", ["add", "multiply", "fmax", "fmin"])
def test_reduce_and_accumulate_exact_data(name, dtype):
    # Small integers (and for multiply, ones and twos) are exact in every
    # order, so the chunked reductions must equal NumPy's.
    rng = np.random.default_rng(5)
    # float16 partial sums stay below 2048, where its integers are exact.
    bound = 2 if dtype == np.float16 else 4
    values = rng.integers(-bound, bound + 1, (7, 9000)) if name != "multiply" else rng.choice([1, 1, 1, -1], (7, 9000))
    if name == "multiply":
        values[0, ::900] = 2  # the whole product stays below 2^11
    x = values.astype(dtype)
    f, peer = getattr(_core, name), getattr(np, name)
    calls = [("reduce", dict(axis=axis)) for axis in (0, 1, None)] + [("reduce", dict(axis=1, keepdims=True))] + \
            [("accumulate", dict(axis=axis)) for axis in (0, 1)]
    for method, kwargs in calls:
        expected = getattr(peer, method)(x, **kwargs)
        with np.errstate(all="raise"):
            got = getattr(f, method)(x, **kwargs)
        assert same_values(got, expected), (method, kwargs)
    assert same_values(f.reduce(x[:, ::-3], axis=1), peer.reduce(x[:, ::-3], axis=1))
    out = np.empty(9000, dtype)
    f.reduce(x, axis=0, out=out)
    assert same_values(out, peer.reduce(x, axis=0))


def test_float16_sums_run_in_float32():
    with np.errstate(all="raise"):
        assert _core.add.reduce(np.ones(4096, np.float16)) == 4096
        assert _core.add.reduce(np.array([2048, 1, 1], np.float16)) == 2050
        acc = _core.add.accumulate(np.ones(10_000, np.float16))
    # Within a chunk the running count is float32, each output rounded once;
    # at a chunk boundary the carried value is the last stored output. NumPy
    # copies element 0 and hands the loop the remaining elements.
    expected = np.empty(10_000, np.float16)
    expected[0] = 1
    carried = np.float32(1)
    for start in range(1, 10_000, 4096):
        stop = min(start + 4096, 10_000)
        run = (carried + np.arange(1, stop - start + 1, dtype=np.float32)).astype(np.float16)
        expected[start:stop] = run
        carried = np.float32(run[-1])
    assert same_values(acc, expected)
    assert acc[2048] == 2048 and acc[2049] == 2050


def test_float64_sum_uses_lanes():
    x = np.zeros(32)
    x[0], x[2], x[3] = 2.0**53, 1, 1
    assert _core.add.reduce(x) == 2.0**53 + 2


def test_int64_reductions_wrap_silently():
    with np.errstate(all="raise"):
        assert _core.add.reduce(np.full(4, 2**62, np.int64)) == 0
        assert _core.add.reduce(np.array([2**63 - 1, 1], np.int64)) == -(2**63)
        assert _core.add.reduce(np.array([2**62, 2**62, -(2**62)], np.int64)) == 2**62
        assert _core.multiply.reduce(np.array([2**32, 2**32, 3], np.int64)) == 0
        x = np.array([2**63 - 1, 1, 1, 2**63 - 1], np.int64)
        assert same_values(_core.add.accumulate(x), np.add.accumulate(x))
        y = np.full(70, 3, np.int64)
        assert same_values(_core.multiply.accumulate(y), np.multiply.accumulate(y))


def wrapped(value):
    return np.int64(np.uint64(value % 2**64))


@pytest.mark.parametrize("n", [1, 31, 4096, 4097, 10_000])
def test_int64_sum_and_product_of_a_whole_run_agree_with_the_chunked_ones(n):
    # A contiguous run is folded in one call; a misaligned or strided one
    # chunk by chunk through the scratch. Both are the sum (product) modulo 2^64.
    x = sample(np.int64, n + 8, seed=n)
    # Odd factors but one, so that the product does not wrap to 0.
    factors = (x | 1)[1 : n + 1]
    factors[::9] = np.array([3, -1, -3])[np.arange(len(factors[::9])) % 3]
    factors[n // 2] = 2
    for name, values, fold in (("add", x[1 : n + 1], lambda a, b: a + b), ("multiply", factors, lambda a, b: a * b)):
        total = 0 if name == "add" else 1
        for v in values:
            total = fold(total, int(v)) % 2**64
        expected = wrapped(total)
        raw = np.zeros(8 * n + 9, np.uint8)
        misaligned = raw[1:].view(np.int64)[:n]
        misaligned[...] = values
        spread = np.zeros(2 * n, np.int64)
        spread[::2] = values
        f = getattr(_core, name)
        with np.errstate(all="raise"):
            for run in (values, misaligned, spread[::2]):
                assert f.reduce(run) == expected, (name, n)
            assert f.reduce(values, initial=2**63 - 1) == wrapped(fold(int(expected), 2**63 - 1))


@pytest.mark.parametrize("dtype", REAL)
@pytest.mark.parametrize("n", [1, 2, 33, 5000, 9000])
def test_extremum_reductions_of_nan(dtype, n):
    nans = np.full(n, np.nan, dtype)
    with np.errstate(all="raise"):
        assert np.isnan(_core.fmax.reduce(nans)) and np.isnan(_core.fmin.reduce(nans))
        assert np.isnan(_core.fmax.accumulate(nans)).all()
        mixed = nans.copy()
        mixed[n // 2] = 7
        assert _core.fmax.reduce(mixed) == 7 and _core.fmin.reduce(mixed) == 7
        assert same_values(_core.fmax.accumulate(mixed), np.fmax.accumulate(mixed))


def test_extremum_reductions_of_signed_zeros():
    z = np.array([-0.0, 0.0, -0.0])
    assert same_values(_core.fmax.reduce(z), np.float64(0.0))
    assert same_values(_core.fmin.reduce(z[::-1]), np.float64(-0.0))
    assert same_values(_core.fmax.reduce(np.array([-0.0])), np.float64(-0.0))


@pytest.mark.parametrize("dtype", COMPLEX)
@pytest.mark.parametrize("name", ["add", "multiply"])
def test_complex_reductions_fold_element_by_element(name, dtype):
    x = (sample(np.float64, 50, 3)[10:] + 1j * sample(np.float64, 50, 4)[10:]).astype(dtype) / 4
    f = getattr(_core, name)
    acc = x[0]
    expected = [acc]
    for v in x[1:]:
        acc = f(np.array([acc]), np.array([v]))[0]
        expected.append(acc)
    assert same_values(f.accumulate(x), np.array(expected, dtype))
    assert same_values(f.reduce(x), np.array(expected, dtype)[-1])


def test_empty_inputs():
    e = np.empty(0)
    assert _core.add(e, e).shape == (0,)
    assert _core.add.reduce(e) == 0 and _core.multiply.reduce(e) == 1
    with pytest.raises(ValueError):
        _core.fmax.reduce(e)


@pytest.mark.parametrize("name", ["add", "multiply", "fmax", "fmin"])
@pytest.mark.parametrize("dtype", [np.int64, np.float32])
def test_flags_of_casts_before_the_loop_survive(name, dtype):
    # NumPy casts the operands before the inner loop runs, raising the flags
    # of the cast (invalid for 1e300 to int64, overflow to float32); the loop
    # must leave them for NumPy to report, at every length and in a reduce.
    # (NumPy's own fmax and fmin loops clear every flag as they end, so they
    # lose the cast's warning of a reduce; ours keep it.)
    f, g = getattr(_core, name), getattr(np, name)
    for n in (2, 40, 1000, 5000):
        x = np.full(n, 2.0)
        x[n // 2] = 1e300
        y = np.ones(n)
        for call in (lambda h: h(x, y, dtype=dtype, casting="unsafe"),
                     lambda h: h.reduce(x, dtype=dtype),
                     lambda h: h.reduce(np.stack([x, y]), axis=1, dtype=dtype)):
            outcomes = []
            for h in (f, g):
                with warnings.catch_warnings(record=True) as seen:
                    warnings.simplefilter("always")
                    with np.errstate(all="warn"):
                        result = call(h)
                outcomes.append((result, sorted(str(w.message) for w in seen)))
            (ours, ours_warned), (theirs, theirs_warned) = outcomes
            assert np.array_equal(ours, theirs), (name, dtype, n)
            assert ours_warned and set(theirs_warned) <= set(ours_warned), (name, dtype, n, ours_warned)


@pytest.mark.parametrize("layout", ["strided rows", "cast in buffers"])
def test_flags_of_earlier_stretches_survive(layout):
    # NumPy runs these through several inner-loop calls (rows longer than its
    # buffer, or a cast in buffer-sized pieces); only the first row fails, and
    # the later calls must not erase its flag.
    failing = {"sqrt": -1.0, "log": -1.0, "arcsin": 2.0, "arccos": 2.0}
    name = next((n for n in failing if hasattr(_core, n)), None)
    if name is None:
        pytest.skip("no registered ufunc whose kernel can fail")
    f = getattr(_core, name)
    x = np.ones((3, 40_000))
    x[0] = failing[name]
    run = (lambda a: f(a[:, ::2])) if layout == "strided rows" else (lambda a: f(a.astype(np.float32), dtype=np.float64))
    with np.errstate(invalid="raise"):
        with pytest.raises(FloatingPointError):
            run(x)
        run(x[1:])  # no failing row: nothing raised
