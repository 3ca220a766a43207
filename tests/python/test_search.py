"""classes, firsts and index_of: registration, bad calls, the exact and the
tolerant paths for float16, float32 and float64, and brute-force oracles on
random data with many repeats and near repeats."""

import re
import signal
import time

import numpy as np
import pytest

from memory_limit import memory_errors
from tembrolix import _core

NAMES = ["classes", "firsts", "index_of"]
DTYPES = [np.float16, np.float32, np.float64]
UINT = {np.float16: np.uint16, np.float32: np.uint32, np.float64: np.uint64}
nan, inf = np.nan, np.inf


def notes(error):
    return getattr(error, "__notes__", [])


# ---------------------------------------------------------------------------
# Oracles, in the element type's own arithmetic.


def order_keys(x):
    """Unsigned keys whose order is the numeric order; all NaNs one key."""
    u = UINT[x.dtype.type]
    bits = (x + x.dtype.type(0)).view(u).astype(np.uint64)
    width = 8 * x.dtype.itemsize
    sign = np.uint64(1) << np.uint64(width - 1)
    full = np.uint64((1 << width) - 1)
    keys = np.where(bits & sign, ~bits & full, bits | sign)
    return np.where(np.isnan(x), full, keys)


def matches(xs, v, ct):
    """tolerant_match of every item of xs with v: both NaN, equal, or both
    finite and |a - b| <= ct * max(|a|, |b|) with the type's roundings."""
    t = xs.dtype.type
    a, b = xs, t(v)
    with np.errstate(all="ignore"):
        if t is np.float16:
            wa, wb = a.astype(np.float64), np.float64(b)
            d = np.abs((wa - wb).astype(np.float16))
            m = np.maximum(np.abs(a), np.abs(b)).astype(np.float64)
            bound = (np.float64(np.float16(ct)) * m).astype(np.float16)
        else:
            c = t(ct)
            d = np.abs(a - b)
            bound = c * np.maximum(np.abs(a), np.abs(b))
        close = np.isfinite(a) & np.isfinite(b) & (d <= bound)
    return (np.isnan(a) & np.isnan(b)) | (a == b) | close


def oracle_index_of(x, y, ct):
    out = []
    for v in y:
        hit = (order_keys(x) == order_keys(np.array([v], x.dtype))[0]) if ct == 0 else matches(x, v, ct)
        out.append(int(np.argmax(hit)) if hit.any() else len(x))
    return np.array(out, np.int64)


def oracle_classes(x, ct):
    """Runs of sorted neighbours that match; each run named by its smallest
    position."""
    keys = order_keys(x)
    order = np.argsort(keys, kind="stable")
    ids = np.empty(len(x), np.int64)
    start = 0
    for p in range(1, len(x) + 1):
        if p < len(x):
            a, b = x[order[p - 1]], x[order[p]]
            same = keys[order[p - 1]] == keys[order[p]] or (ct != 0 and matches(np.array([a]), b, ct)[0])
            if same:
                continue
        ids[order[start:p]] = order[start:p].min()
        start = p
    return ids


def messy(dtype, n, seed, bases=30):
    """Random items with exact repeats, repeats a few ulps or a relative
    1e-15 .. 1e-3 away, zeros of both signs, infinities and NaNs."""
    rng = np.random.default_rng(seed)
    base = (rng.uniform(-1, 1, bases) * 2.0 ** rng.integers(-8, 8, bases)).astype(dtype)
    pick = base[rng.integers(0, bases, n)]
    kind = rng.integers(0, 10, n)
    u = UINT[dtype]
    out = pick.copy()
    ulps = pick.view(u) + rng.integers(1, 4, n).astype(u)
    out[kind == 1] = ulps.view(dtype)[kind == 1]
    rel = 10.0 ** -rng.integers(3, 16, n)
    out[kind == 2] = (pick.astype(np.float64) * (1 + rel)).astype(dtype)[kind == 2]
    specials = np.array([0.0, -0.0, inf, -inf, nan, -nan], dtype)
    out[kind == 3] = specials[rng.integers(0, 6, n)][kind == 3]
    return out


# ---------------------------------------------------------------------------
# Registration.


def test_registered_in_order_with_docstrings():
    names = list(_core.__all__)
    start = names.index("classes")
    assert names[start:start + 3] == NAMES
    assert names[start - 1] == "polyfit" and names[start + 3] == "number_theory"
    docs = {
        "classes": ("(x, ct)", "The position of the earliest item of each item's class within tolerance `ct`."),
        "firsts": ("(x, ct)", "Whether each item of `x` is the first of its class within tolerance `ct`."),
        "index_of": ("(x, y, ct)", "The position in `x` of the first item that matches each item of `y` within "
                                   "tolerance `ct`, or `len(x)` where none does."),
    }
    for name, (signature, text) in docs.items():
        function = getattr(_core, name)
        assert function.__name__ == name
        assert function.__text_signature__ == signature
        assert function.__doc__ == text
        assert function.__self__ is _core


# ---------------------------------------------------------------------------
# Bad calls.

f8 = np.arange(6.0)


class Sub(np.ndarray):
    pass


# Python functions of the same signatures, whose TypeErrors are CPython's.
def classes(x, ct): pass
def firsts(x, ct): pass
def index_of(x, y, ct): pass


def reference_signature_error(name, *args, **kwargs):
    with pytest.raises(TypeError) as info:
        globals()[name](*args, **kwargs)
    return str(info.value)


@pytest.mark.parametrize("name, args, kwargs", [
    ("classes", (f8,), {}),
    ("firsts", (), {}),
    ("index_of", (f8, f8), {}),
    ("index_of", (f8, f8, 0, 1), {}),
    ("classes", (f8, 0), {"ct": 0}),
    ("firsts", (f8,), {"tolerance": 0}),
    ("index_of", (), {"x": f8, "y": f8, "ct": 0, "z": 1}),
])
def test_argument_errors_in_cpython_words(name, args, kwargs):
    with pytest.raises(TypeError) as info:
        getattr(_core, name)(*args, **kwargs)
    assert str(info.value) == reference_signature_error(name, *args, **kwargs)
    assert notes(info.value) == []


@pytest.mark.parametrize("call, error, message, note", [
    (lambda: _core.classes([1.0], 0), TypeError, "'list' object is not an instance of 'ndarray'", "x"),
    (lambda: _core.firsts(None, 0), TypeError, "'None' is not an instance of 'ndarray'", "x"),
    # x is checked before ct is converted.
    (lambda: _core.classes([1.0], "a"), TypeError, "'list' object is not an instance of 'ndarray'", "x"),
    (lambda: _core.index_of(f8, (1.0,), 0), TypeError, "'tuple' object is not an instance of 'ndarray'", "y"),
    (lambda: _core.index_of(3.0, None, 0), TypeError, "'float' object is not an instance of 'ndarray'", "x"),
    (lambda: _core.classes(f8, "0"), TypeError, "must be real number, not str", "ct"),
    (lambda: _core.index_of(f8, f8, None), TypeError, "must be real number, not NoneType", "ct"),
    (lambda: _core.classes(np.arange(3), 0), TypeError, "'ndarray' object is not an instance of 'ndarray'", None),
    (lambda: _core.firsts(np.zeros(3, np.complex128), 0.1), TypeError,
     "'ndarray' object is not an instance of 'ndarray'", None),
    (lambda: _core.classes(np.zeros((2, 3)), 0), TypeError, "'ndarray' object is not an instance of 'ndarray'", None),
    (lambda: _core.classes(np.zeros(3, ">f8"), 0), TypeError, "'ndarray' object is not an instance of 'ndarray'", None),
    (lambda: _core.firsts(np.zeros((2, 2)).view(Sub), 0), TypeError, "'Sub' object is not an instance of 'ndarray'",
     None),
    (lambda: _core.index_of(f8, f8.astype(np.float32), 0), TypeError,
     "'ndarray' object is not an instance of 'ndarray'", None),
    (lambda: _core.index_of(f8.astype(np.float32), f8, 0.1), TypeError,
     "'ndarray' object is not an instance of 'ndarray'", None),
    (lambda: _core.classes(f8[::2], 0), TypeError, "The given array is not contiguous or is misaligned.", None),
    (lambda: _core.index_of(f8, f8[::2], 0.5), TypeError, "The given array is not contiguous or is misaligned.",
     None),
    (lambda: _core.firsts(np.frombuffer(bytes(17), np.float64, 2, 1), 0), TypeError,
     "The given array is not contiguous or is misaligned.", None),
])
def test_bad_calls(call, error, message, note):
    with pytest.raises(error) as info:
        call()
    assert type(info.value) is error
    assert str(info.value) == message
    assert notes(info.value) == ([f"while processing '{note}'"] if note else [])


def test_ct_conversion_keeps_its_own_exception():
    class Broken:
        def __float__(self):
            raise ZeroDivisionError("no float here")

    with pytest.raises(ZeroDivisionError) as info:
        _core.classes(f8, Broken())
    assert notes(info.value) == ["while processing 'ct'"]


# ---------------------------------------------------------------------------
# Results.


@pytest.mark.parametrize("dtype", DTYPES)
def test_result_arrays(dtype):
    x = np.array([1, 2, 1], dtype)
    for ct in (0, 0.1):
        for result, kind in ((_core.classes(x, ct), np.int64), (_core.firsts(x, ct), np.bool_),
                             (_core.index_of(x, x[:2], ct), np.int64)):
            assert result.dtype == kind and result.ndim == 1
            assert result.flags.writeable and result.flags.c_contiguous
            assert result.base is not None  # owns the core's buffer through its base
            result[0] = result[0]


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("ct", [0, 0.1])
def test_empty_inputs(dtype, ct):
    empty, some = np.array([], dtype), np.array([1, 2, nan], dtype)
    for result, kind in ((_core.classes(empty, ct), np.int64), (_core.firsts(empty, ct), np.bool_),
                         (_core.index_of(some, empty, ct), np.int64)):
        assert result.dtype == kind and result.shape == (0,)
    zeros = _core.index_of(empty, some, ct)
    assert zeros.dtype == np.int64 and zeros.tolist() == [0, 0, 0]
    # An empty view of any stride is a slice without data.
    assert _core.classes(np.zeros(4, dtype)[::2][:0], ct).shape == (0,)


@pytest.mark.parametrize("dtype", DTYPES)
def test_exact_examples(dtype):
    x = np.array([nan, 1.0, -nan, 0.0, -0.0, inf, -inf, 1.0], dtype)
    assert _core.classes(x, 0).tolist() == [0, 1, 0, 3, 3, 5, 6, 1]
    assert _core.firsts(x, 0).tolist() == [True, True, False, True, False, True, True, False]
    y = np.array([-nan, -0.0, inf, 2.0, 1.0, -inf], dtype)
    assert _core.index_of(x, y, 0).tolist() == [0, 3, 5, 8, 1, 6]
    # Far keys (map) and 3000 copies of one value (dense table).
    assert _core.classes(np.array([1, 2, 1], dtype), 0).tolist() == [0, 1, 0]
    assert not _core.classes(np.full(3000, 7, dtype), 0).any()
    assert _core.classes(np.array([-5e-324, 0.0, -5e-324]), 0).tolist() == [0, 1, 0]


@pytest.mark.parametrize("dtype", DTYPES)
def test_tolerant_examples(dtype):
    x = np.array([1.0, 1.08, 1.16, 5.0], dtype)
    assert _core.classes(x, 0.1).tolist() == [0, 0, 0, 3]
    assert _core.firsts(x, 0.1).tolist() == [True, False, False, True]
    # A run may span more than ct; a lookup needs a match of its own.
    assert _core.index_of(x[:3], x[2:3], 0.1).tolist() == [1]
    assert _core.classes(np.array([nan, 2.0, nan], dtype), 0.5).tolist() == [0, 1, 0]
    big = np.array([inf, nan, -0.0, np.finfo(dtype).max, -np.finfo(dtype).max], dtype)
    assert _core.index_of(big, np.array([nan, inf, 0.0, -inf], dtype), 0.9).tolist() == [1, 0, 2, 5]
    assert _core.classes(big, 0.999).tolist() == [0, 1, 2, 3, 4]  # the difference of +-max overflows
    tiny = np.array([0.0, np.finfo(dtype).smallest_subnormal], dtype)
    assert _core.classes(tiny, 0.6).tolist() == [0, 0]
    assert _core.classes(tiny, 0.25).tolist() == [0, 1]


def test_float16_tolerance_rounds_to_zero():
    x = np.array([1.0, 1.0009765625, 1.0], np.float16)
    assert _core.classes(x, 1e-9).tolist() == [0, 1, 0]
    assert _core.index_of(x, x, 1e-9).tolist() == [0, 1, 0]
    assert _core.classes(x, 1e-3).tolist() == [0, 0, 0]


@pytest.mark.parametrize("ct, tolerant", [
    (1.0, False), (2.5, False), (-1e-3, False), (nan, False), (inf, False), (-0.0, False), (0, False),
    (0.999, True), (1e-3, True), (True, False), (np.float32(0.5), True),
])
def test_effective_tolerance(ct, tolerant):
    x = np.array([1.0, 1.0 + 2**-40, 1e6])
    expect = [0, 0, 2] if tolerant else [0, 1, 2]
    assert _core.classes(x, ct).tolist() == expect
    assert _core.firsts(x, ct).tolist() == [k == i for i, k in enumerate(expect)]
    assert _core.index_of(x, x, ct).tolist() == expect


def test_ct_accepts_index_and_float_objects():
    class Half:
        def __float__(self):
            return 0.5

    class Zero:
        def __index__(self):
            return 0

    x = np.array([1.0, 1.2])
    assert _core.classes(x, Half()).tolist() == [0, 0]
    assert _core.classes(x, Zero()).tolist() == [0, 1]


def test_keyword_and_mixed_calls():
    x, y = np.array([1.0, 2.0, 1.0]), np.array([2.0, 5.0])
    assert _core.classes(ct=0, x=x).tolist() == [0, 1, 0]
    assert _core.firsts(x, ct=0.1).tolist() == [True, True, False]
    assert _core.index_of(x, ct=0, y=y).tolist() == [1, 3]
    assert _core.index_of(y=y, ct=0.5, x=x).tolist() == [0, 3]


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("ct", [0, 1e-3])
def test_same_array_as_x_and_y(dtype, ct):
    x = messy(dtype, 500, 7)
    assert _core.index_of(x, x, ct).tolist() == oracle_index_of(x, x, ct).tolist()


def test_ndarray_subclass_and_fortran_order():
    x = np.array([3.0, 1.0, 3.0]).view(Sub)
    assert _core.classes(x, 0).tolist() == [0, 1, 0]
    assert _core.index_of(np.asfortranarray(np.array([1.0, 3.0])), x, 0).tolist() == [1, 0, 1]


# ---------------------------------------------------------------------------
# Brute-force oracles.


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("ct", [0, 1e-14, 1e-6, 1e-3, 0.1, 0.999])
@pytest.mark.parametrize("bases", [30, 2000])
def test_against_oracles(dtype, ct, bases):
    x = messy(dtype, 3000, bases + int(ct * 1e6), bases)
    y = np.concatenate([messy(dtype, 600, 5 + bases, bases), x[::7]])
    ids = _core.classes(x, ct)
    expect = oracle_classes(x, ct)
    assert ids.tolist() == expect.tolist()
    assert _core.firsts(x, ct).tolist() == (expect == np.arange(len(x))).tolist()
    assert _core.index_of(x, y, ct).tolist() == oracle_index_of(x, y, ct).tolist()


@pytest.mark.parametrize("dtype", DTYPES)
def test_large_inputs_take_every_path(dtype):
    # Mostly distinct (pairs sorted in several radix levels), mostly repeats
    # (distinct keys hashed) and clustered (dense table).
    rng = np.random.default_rng(3)
    n = 40000
    spread = rng.standard_normal(n).astype(dtype)
    repeats = spread[rng.integers(0, 50, n)]
    clustered = (np.ones(n, dtype).view(UINT[dtype]) + rng.integers(0, 40, n).astype(UINT[dtype])).view(dtype)
    for x in (spread, repeats, clustered):
        for ct in (0, 1e-3, 1e-14):
            expect = oracle_classes(x, ct)
            assert _core.classes(x, ct).tolist() == expect.tolist()
            assert _core.firsts(x, ct).tolist() == (expect == np.arange(n)).tolist()
        y = x[rng.integers(0, n, 300)]
        assert _core.index_of(x, y, 1e-3).tolist() == oracle_index_of(x, y, 1e-3).tolist()


# ---------------------------------------------------------------------------
# Signals.


class Stop(Exception):
    pass


def test_signal_stops_tolerant_index_of():
    # With ct = 0.999 every item shares one bucket and every lookup of an
    # item that matches nothing walks all of x: about 10^10 comparisons, far
    # longer than the test waits. The handler's exception must end the call
    # at the next poll.
    x = np.arange(1.0, 100001.0)
    y = -np.arange(1.0, 100001.0)

    def handler(signum, frame):
        raise Stop

    old = signal.signal(signal.SIGALRM, handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.05)
        start = time.monotonic()
        with pytest.raises(Stop):
            _core.index_of(x, y, 0.999)
        assert time.monotonic() - start < 10
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)


def test_signal_during_tolerant_classes_ends_the_call():
    x = np.random.default_rng(5).standard_normal(3_000_000)

    def handler(signum, frame):
        raise Stop

    old = signal.signal(signal.SIGALRM, handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.001)
        with pytest.raises(Stop):
            _core.classes(x, 1e-9)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)


def test_exhausted_memory_is_a_memory_error():
    # 20 million items under a limit of 400 MiB: the input takes 160 MB, and
    # the result or the work tables cannot all be had.
    lines = memory_errors("x = np.zeros(20_000_000)\n", [
        "tembrolix.classes(x, 1e-14)", "tembrolix.classes(x, 0.0)",
        "tembrolix.index_of(x, x, 1e-14)", "tembrolix.index_of(x, x, 0.0)",
        "print(tembrolix.classes(np.array([1.0, 2.0, 1.0]), 1e-14).tolist())",
    ], 400 * 2**20)
    for line in lines[:4]:
        assert re.fullmatch(r"could not allocate \d+ bytes for (a search result|the work tables of a search)",
                            line), line
    assert lines[4:6] == ["[0, 1, 0]", "done"]
