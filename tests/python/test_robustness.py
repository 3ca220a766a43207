"""Every registered callable, called with every kind of argument, answers with a
result or an Exception: never a crash, a hang, a leak or a touched input.

The calls are drawn by Hypothesis with a fixed seed and a bounded number of
examples, so the run is the same every time."""

import gc
import os
import resource
import sys
import threading
import tracemalloc

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import ufunc_oracle as oracle
from tembrolix import _core

# Functions whose broken preconditions end in the panic exception by design.
MAY_PANIC = {"polyval", "polyfit"}
# Functions documented to write their array argument.
WRITES_ARGUMENTS = {"polyval"}

UFUNCS = [getattr(_core, n) for n in _core.__all__ if isinstance(getattr(_core, n), np.ufunc)]
MODULES = [_core] + [getattr(_core, n) for n in ("number_theory", "distribution") if hasattr(_core, n)]
FUNCTIONS = [(m, n) for m in MODULES for n in getattr(m, "__all__", [])
             if callable(getattr(m, n)) and not isinstance(getattr(m, n), (np.ufunc, type))]

# Integer-taking functions stay on small magnitudes so that no call runs long.
SMALL_INTS = {"factor", "totient", "prime_count", "primes", "next_prime", "prev_prime", "is_prime", "deg"}

SETTINGS = settings(max_examples=60, deadline=None, derandomize=True, database=None,
                    suppress_health_check=list(HealthCheck))


def is_panic(error):
    return type(error).__name__ == "PanicException" and not isinstance(error, Exception)


# ---------------------------------------------------------------------------
# Argument kinds.

DTYPES = ["f2", "f4", "f8", "c8", "c16", "i8", "u8", "?", ">f8", "<f4", "i4"]
SPECIAL = [0.0, -0.0, 1.0, -1.0, 0.5, np.nan, np.inf, -np.inf, 5e-324, 2.2250738585072014e-308, 1e308,
           -1e308, 65504.0, 3.4e38, 1e-14, 2.0**53, 2.0**63, -(2.0**63)]


@st.composite
def arrays(draw, sizes=(0, 1, 2, 5, 17, 4097), dtypes=DTYPES):
    dtype = np.dtype(draw(st.sampled_from(dtypes)))
    n = draw(st.sampled_from(sizes))
    values = draw(st.lists(st.sampled_from(SPECIAL) | st.floats(-1e6, 1e6), min_size=n, max_size=n))
    with np.errstate(all="ignore"):
        base = np.array(values, dtype=np.float64).astype(dtype)
        if dtype.kind == "c":
            # Imaginary parts from the same values, so that the complex loops
            # meet special values in either part.
            imag = draw(st.lists(st.sampled_from(SPECIAL) | st.floats(-1e6, 1e6), min_size=n, max_size=n))
            base.imag = np.array(imag, dtype=np.float64)
    layout = draw(st.sampled_from(["plain", "reversed", "strided", "misaligned", "broadcast", "2d", "0d",
                                   "deep", "readonly"]))
    if layout == "reversed":
        return base[::-1]
    if layout == "strided":
        return np.repeat(base, 2)[::2]
    if layout == "misaligned" and dtype.itemsize > 1:
        raw = np.zeros(n * dtype.itemsize + 1, np.uint8)
        view = raw[1:].view(dtype)
        view[...] = base
        return view
    if layout == "broadcast":
        return np.broadcast_to(base[:1] if n else base, (max(n, 1),) if n else (0,))
    if layout == "2d" and n >= 2:
        return np.stack([base, base])[:, ::-1]
    if layout == "0d":
        return np.array(base[0] if n else 1, dtype=dtype)
    if layout == "deep":
        return base[:1].reshape((1,) * 32) if n else base.reshape((0,) + (1,) * 31)
    if layout == "readonly":
        base.flags.writeable = False
    return base


PLAIN = st.sampled_from([None, 0, 1, -1, 7, 2**64 - 1, 2**64, -(2**63), 2**200, 1.5, np.nan, np.inf, -0.0,
                         "text", "", b"\x00", [1.0, 2.0], (1, 2), [], [[1.0], [2.0]], {"a": 1}, object(),
                         np.float16(2.0), np.float32(0.5), np.int64(3), np.complex128(1 + 2j), True])
ARGUMENT = arrays() | PLAIN
# Polynomial roots and fits cost the cube of the degree: keep those small.
SMALL_ARGUMENT = arrays(sizes=(0, 1, 2, 5, 17)) | PLAIN


def small_int_argument(name):
    garbage = st.sampled_from([None, 1.5, "7", -(2**70), [3]])
    if name in ("prime_count", "primes"):  # the time grows with the bound
        return st.integers(-5, 10**6) | garbage
    return st.integers(-5, 10**5) | st.sampled_from([2**64 - 59, 2**61 - 1, 2**127 - 1]) | garbage


def snapshot(value):
    if isinstance(value, np.ndarray):
        return (value.shape, value.dtype, value.tobytes())
    return None


# ---------------------------------------------------------------------------


@pytest.mark.skipif(not UFUNCS, reason="no ufunc is registered")
@pytest.mark.parametrize("ufunc", UFUNCS, ids=lambda u: getattr(u, "__name__", "none"))
@SETTINGS
@given(data=st.data())
def test_ufunc_calls(ufunc, data):
    args = [data.draw(arrays() | st.sampled_from(SPECIAL)) for _ in range(ufunc.nin)]
    before = [snapshot(a) for a in args]
    try:
        with np.errstate(all="ignore"):
            result = ufunc(*args)
    except Exception:
        result = None
    for a, b in zip(args, before):
        assert snapshot(a) == b, "an input was changed"
    if isinstance(result, np.ndarray):
        shape = np.broadcast_shapes(*[np.shape(a) for a in args])
        assert result.shape == shape


@pytest.mark.skipif(not UFUNCS, reason="no ufunc is registered")
@pytest.mark.parametrize("ufunc", UFUNCS, ids=lambda u: getattr(u, "__name__", "none"))
def test_ufunc_out_view_is_respected(ufunc):
    # Each loop of the ufunc, with an output that is every other element of a
    # larger buffer: the elements in between keep their sentinel.
    for types in ufunc.types:
        ins, out_code = types.split("->")
        args = [np.linspace(0.5, 3.5, 5000).astype(code) for code in ins]
        sentinel = np.full(10000, 77).astype(out_code)
        buffer = sentinel.copy()
        with np.errstate(all="ignore"):
            ufunc(*args, out=buffer[::2])
        assert (buffer[1::2] == sentinel[1::2]).all(), types


# The ufunc methods. Arguments of one loop's exact element types (in every
# layout) must give what Python loops of scalar calls give, bit for bit;
# arguments of any kind must give a result or an Exception. add and multiply
# reduce in blocks, an order of their own, so only their other methods are
# compared. A one-input ufunc's `at` is never given a second operand: NumPy
# 1.24 itself crashes on that (np.sqrt.at(np.zeros(5), [0], 1.0) ends the
# process), whatever the ufunc.

METHOD_SIZES = (0, 1, 2, 5, 17)
BLOCKED_ORDER = {"add", "multiply"}


def method_call(ufunc, data):
    """(method name, arguments, the oracle's result or None)."""
    exact = data.draw(st.booleans())
    methods = ["at"] if ufunc.nin == 1 else ["reduce", "accumulate", "reduceat", "outer", "at"]
    method = data.draw(st.sampled_from(methods))
    if ufunc.nin == 3:
        # NumPy refuses every method of a three-input ufunc; the calls must
        # raise and leave their arguments alone.
        args = [data.draw(arrays(sizes=METHOD_SIZES) | st.sampled_from(SPECIAL)) for _ in range(3)]
        if method in ("at", "reduceat"):
            args.insert(1, data.draw(st.lists(st.integers(-3, 20), max_size=6)))
        return method, args, None
    if not exact:
        args = [data.draw(arrays(sizes=METHOD_SIZES) | st.sampled_from(SPECIAL)) for _ in range(2)]
        if method == "at":
            args = [args[0], data.draw(st.lists(st.integers(-3, 20), max_size=6))] + args[1:ufunc.nin]
        elif method == "reduceat":
            args = [args[0], data.draw(st.lists(st.integers(-3, 20), max_size=6))]
        elif method != "outer":
            args = args[:1]
        return method, args, None
    if method in ("reduce", "accumulate", "reduceat"):
        loops = oracle.reduction_loops(ufunc)
        if not loops:
            return method, [np.zeros(3)], None
        ins, _ = data.draw(st.sampled_from(loops))
        a = data.draw(arrays(sizes=METHOD_SIZES, dtypes=[ins[0]]))
        if method == "reduceat":
            a = np.atleast_1d(a)
            if a.ndim != 1 or a.size == 0:
                return method, [a, [0]], None
            indices = data.draw(st.lists(st.integers(0, a.size - 1), min_size=1, max_size=6))
            return method, [a, indices], (None if ufunc.__name__ in BLOCKED_ORDER
                                          else oracle.reduceat(ufunc, a, indices, ins[1]))
        axis = data.draw(st.sampled_from([0, -1])) if a.ndim else None
        if a.ndim == 0 or a.size == 0 or ufunc.__name__ in BLOCKED_ORDER:
            return method, [a], None
        run = oracle.reduce if method == "reduce" else oracle.accumulate
        return method, [a, axis], run(ufunc, a, ins[1], axis)
    ins, out = data.draw(st.sampled_from([t.split("->") for t in ufunc.types]))
    if method == "outer":
        x, y = (data.draw(arrays(sizes=METHOD_SIZES, dtypes=[code])) for code in ins)
        if x.ndim + y.ndim > 32:  # more dimensions than NumPy allows
            return method, [x, y], None
        return method, [x, y], oracle.outer(ufunc, x, y, out)
    # at: writes its first argument in place, so it gets a fresh writable array.
    if ins[0] != out:
        return method, [np.zeros(3, ins[0]), [0]], None
    a = data.draw(arrays(sizes=(1, 2, 5, 17), dtypes=[ins[0]]))
    if a.ndim != 1 or not a.flags.writeable:
        a = np.array(a, copy=True).reshape(-1)
    indices = data.draw(st.lists(st.integers(-a.size, a.size - 1), max_size=8))
    if ufunc.nin == 1:
        return method, [a, indices], oracle.at(ufunc, a, indices)
    b = data.draw(arrays(sizes=(len(indices),), dtypes=[ins[1]]))
    if b.shape != (len(indices),):
        b = np.full(len(indices), b.reshape(-1)[0] if b.size else 0, b.dtype)
    return method, [a, indices, b], oracle.at(ufunc, a, indices, b)


@pytest.mark.skipif(not UFUNCS, reason="no ufunc is registered")
@pytest.mark.parametrize("ufunc", UFUNCS, ids=lambda u: u.__name__)
@SETTINGS
@given(data=st.data())
def test_ufunc_methods(ufunc, data):
    with np.errstate(all="ignore"):
        method, args, expected = method_call(ufunc, data)
        written = args[0] if method == "at" else None
        before = [snapshot(a) for a in args]
        try:
            result = getattr(ufunc, method)(*args)
        except Exception:
            assert expected is None, f"{ufunc.__name__}.{method} raised where scalar calls answer"
            return
    assert ufunc.nin < 3, f"{ufunc.__name__}.{method} answered"
    for a, b in zip(args, before):
        if a is not written:
            assert snapshot(a) == b, "an input was changed"
    if expected is not None:
        oracle.assert_same_bits(written if method == "at" else result, expected,
                                f"{ufunc.__name__}.{method}")


# The draws above need not reach every loop with every method; this sweep
# does: each loop of each ufunc through each method once, on a few values
# with special parts, against the scalar calls. A NaN matches a NaN of any
# sign and payload here: a vectorised slice path and the scalar path of one
# element function may propagate different NaN operands (the operand order of
# an addition or a fused multiply-add is the compiler's), and no function
# promises the sign of a NaN.
def same_bits_but_nan(result, expected, what):
    def canonical(v):
        v = np.array(v, copy=True)
        if v.dtype.kind in "fc":
            parts = v.reshape(-1).view(v.real.dtype) if v.dtype.kind == "c" else v.reshape(-1)
            parts[np.isnan(parts)] = np.nan
        return v
    result = np.asarray(result)
    oracle.assert_same_bits(canonical(result), canonical(np.asarray(expected).astype(result.dtype)), what)


def sweep_values(code, n):
    kind = np.dtype(code).kind
    if kind in "iub":
        return np.arange(n).astype(code)
    values = np.array([0.5, -0.0, 2.5, np.inf, -1.5, np.nan, 1e-300, 3.0][:n])
    with np.errstate(all="ignore"):
        a = values.astype(code)
        if kind == "c":
            a.imag = np.array([1.0, 0.0, -np.inf, -0.0, 2.0, 0.5, np.nan, -3.0][:n])
    return a


@pytest.mark.skipif(not UFUNCS, reason="no ufunc is registered")
@pytest.mark.parametrize("ufunc", [u for u in UFUNCS if u.nin <= 2], ids=lambda u: u.__name__)
def test_every_loop_through_every_method(ufunc):
    with np.errstate(all="ignore"):
        for types in ufunc.types:
            ins, out = types.split("->")
            a = sweep_values(ins[0], 8)
            if ins[0] == out:
                indices = [0, 3, 3, -1, 5]
                b = [sweep_values(ins[1], len(indices))] if ufunc.nin == 2 else []
                written = a.copy()
                ufunc.at(written, indices, *b)
                same_bits_but_nan(written, oracle.at(ufunc, a, indices, *b), f"{ufunc.__name__}.at {types}")
            if ufunc.nin == 1:
                continue
            x, y = sweep_values(ins[0], 3), sweep_values(ins[1], 4)
            same_bits_but_nan(ufunc.outer(x, y), oracle.outer(ufunc, x, y, out), f"{ufunc.__name__}.outer {types}")
            if (ins, out) not in oracle.reduction_loops(ufunc) or ufunc.__name__ in BLOCKED_ORDER:
                continue
            m = np.stack([a, a[::-1]])
            for axis in (0, 1):
                same_bits_but_nan(ufunc.reduce(m, axis=axis), oracle.reduce(ufunc, m, ins[1], axis),
                                        f"{ufunc.__name__}.reduce {types}")
                same_bits_but_nan(ufunc.accumulate(m, axis=axis), oracle.accumulate(ufunc, m, ins[1], axis),
                                        f"{ufunc.__name__}.accumulate {types}")
            indices = [0, 4, 2, 7]
            same_bits_but_nan(ufunc.reduceat(a, indices), oracle.reduceat(ufunc, a, indices, ins[1]),
                                    f"{ufunc.__name__}.reduceat {types}")


@pytest.mark.skipif(not FUNCTIONS, reason="no function is registered")
@pytest.mark.parametrize("module, name", FUNCTIONS, ids=lambda x: x if isinstance(x, str) else "")
@SETTINGS
@given(data=st.data())
def test_function_calls(module, name, data):
    function = getattr(module, name)
    count = data.draw(st.integers(0, 4))
    if name in SMALL_INTS:
        args = [data.draw(small_int_argument(name)) for _ in range(count)]
    elif name.startswith("poly"):
        args = [data.draw(SMALL_ARGUMENT) for _ in range(count)]
    else:
        args = [data.draw(ARGUMENT) for _ in range(count)]
    before = [snapshot(a) for a in args]
    try:
        function(*args)
    except Exception:
        pass
    except BaseException as error:
        assert is_panic(error) and name in MAY_PANIC, f"{name}{tuple(args)!r:.200} raised {error!r}"
    if name not in WRITES_ARGUMENTS:
        for a, b in zip(args, before):
            assert snapshot(a) == b, "an input was changed"


# ---------------------------------------------------------------------------
# Leaks: many calls on small arguments and on the error paths keep the memory
# flat.

# Small valid calls of the module functions, for those that are registered.
GOOD_CALLS = {
    "polyval": lambda f: f(np.linspace(0, 1, 8), np.array([1.0, 2.0, 3.0])),
    "polyder": lambda f: f(np.array([1.0, 2.0, 3.0])),
    "polyfromroots": lambda f: f(np.array([1.0, 2.0])),
    "polyfit": lambda f: f(np.linspace(0, 1, 8), np.linspace(1, 2, 8), 2),
    "polyroots": lambda f: f(np.array([1.0, 0.0, -1.0], dtype=complex)),
    "classes": lambda f: f(np.array([1.0, 2.0, 1.0]), 1e-14),
    "firsts": lambda f: f(np.array([1.0, 2.0, 1.0]), 1e-14),
    "index_of": lambda f: f(np.array([1.0, 2.0]), np.array([2.0, 3.0]), 1e-14),
    "is_prime": lambda f: f(2**61 - 1),
    "factor": lambda f: f(2**40 + 15),
    "next_prime": lambda f: f(10**12),
    "prev_prime": lambda f: f(10**12),
    "totient": lambda f: f(10**9),
    "prime_count": lambda f: f(10**4),
    "primes": lambda f: f(1000, 2000),
    "normal": lambda f: f(0, 2), "uniform": lambda f: f(1, 3), "beta": lambda f: f(2, 3),
    "cauchy": lambda f: f(), "chi_squared": lambda f: f(3), "exponential": lambda f: f(2),
    "fisher": lambda f: f(4, 6), "gamma": lambda f: f(2, 3), "inverse_gamma": lambda f: f(3, 2),
    "laplace": lambda f: f(), "logistic": lambda f: f(), "log_normal": lambda f: f(),
    "student_t": lambda f: f(5), "weibull": lambda f: f(2, 1), "binomial": lambda f: f(20, 0.3),
    "poisson": lambda f: f(4),
}


# One Distribution of every kind (also with parameters that take the other
# sampler paths), whose methods the harness calls.
def distributions():
    if not hasattr(_core, "distribution"):
        return []
    d = _core.distribution
    return [d.normal(), d.uniform(-1, 2), d.beta(0.5, 2), d.beta(0.001, 0.001), d.cauchy(), d.chi_squared(3),
            d.exponential(3), d.fisher(0.5, 7), d.gamma(0.3, 2), d.gamma(20, 1), d.inverse_gamma(3, 1),
            d.laplace(), d.logistic(), d.log_normal(), d.student_t(1.5), d.weibull(0.5, 2),
            d.binomial(30, 0.2), d.binomial(2**64 - 1, 0.7), d.poisson(3), d.poisson(1e6), d.poisson(0)]


DISTRIBUTIONS = distributions()
METHODS = [m for m in ("pdf", "cdf", "quantile", "sample") if DISTRIBUTIONS and hasattr(DISTRIBUTIONS[0], m)]
# sample allocates what `size` asks for: sizes stay small, next to garbage.
SIZES = st.sampled_from([None, 0, 1, 3, -1, 2**64, 1.5, "3", (), (2, 3), [4, 0], (2, -1), [1.0], np.int64(5),
                         (1,) * 33, object()]) | st.integers(0, 300)
SEEDS = st.sampled_from([None, 0, 1, 2**64 - 1, 2**64, -1, 1.5, "7", np.uint64(3), [1]]) | st.integers(0, 2**64 - 1)


@pytest.mark.skipif(not METHODS, reason="no Distribution is registered")
@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("index", range(len(DISTRIBUTIONS)))
@settings(max_examples=25, deadline=None, derandomize=True, database=None, suppress_health_check=list(HealthCheck))
@given(data=st.data())
def test_distribution_method_calls(method, index, data):
    bound = getattr(DISTRIBUTIONS[index], method)
    if method == "sample":
        count = data.draw(st.integers(0, 3))
        args = [data.draw(SIZES), data.draw(SEEDS), None][:count]
    else:
        args = [data.draw(ARGUMENT) for _ in range(data.draw(st.integers(0, 2)))]
    before = [snapshot(a) for a in args]
    try:
        with np.errstate(all="ignore"):
            result = bound(*args)
    except Exception:
        result = None
    for a, b in zip(args, before):
        assert snapshot(a) == b, "an input was changed"
    if method != "sample" and len(args) == 1 and isinstance(args[0], np.ndarray) and isinstance(result, np.ndarray):
        assert result.shape == np.shape(args[0])


def leak_cases():
    x = np.linspace(0.1, 0.9, 8)
    for u in UFUNCS:
        code = next((t for t in u.types if t.startswith("d")), u.types[-1]).split("->")[0]
        args = [x.astype(c) for c in code]
        yield u.__name__, (lambda u=u, args=args: u(*args))
        yield u.__name__ + " (bad)", (lambda u=u: u(*(["x"] * u.nin)))
    for module, name in FUNCTIONS:
        f = getattr(module, name)
        if name in GOOD_CALLS:
            yield name, (lambda f=f, call=GOOD_CALLS[name]: call(f))
        yield name + " (bad)", (lambda f=f: f(object(), z=1))
        yield name + " (bad type)", (lambda f=f: f(*([None] * 3)))
    x = np.linspace(0.05, 0.95, 8)
    for d in DISTRIBUTIONS[:1] + DISTRIBUTIONS[-3:-2]:
        for method in METHODS:
            f = getattr(d, method)
            yield method, (lambda f=f: f(size=8, seed=1)) if method == "sample" else (lambda f=f: f(x))
    if DISTRIBUTIONS:
        d = DISTRIBUTIONS[0]
        yield "sample (bad)", (lambda: d.sample(size=[2, -1], seed=1))
        yield "sample (bad seed)", (lambda: d.sample(seed=-1))
        yield "pdf (list)", (lambda: d.pdf([0.5, 1]))
        yield "pdf (bad)", (lambda: d.pdf("x"))


def resident_kib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def test_no_leaks():
    cases = list(leak_cases())
    if not cases:
        pytest.skip("nothing is registered")

    def run_all(times):
        for _, call in cases:
            for _ in range(times):
                try:
                    with np.errstate(all="ignore"):
                        call()
                except Exception:
                    pass

    run_all(200)  # warm up caches and interned objects
    gc.collect()
    tracemalloc.start()
    start_python = tracemalloc.get_traced_memory()[0]
    start_rss = resident_kib()
    run_all(10_000 // 10)
    run_all(10_000 - 10_000 // 10)
    gc.collect()
    grown_python = tracemalloc.get_traced_memory()[0] - start_python
    tracemalloc.stop()
    grown_rss = resident_kib() - start_rss
    assert grown_python < 256 * 1024, f"Python objects grew by {grown_python} bytes"
    # AddressSanitizer holds freed memory in quarantine, so resident memory
    # says nothing about native leaks there.
    if "libasan" not in os.environ.get("LD_PRELOAD", ""):
        assert grown_rss < 16 * 1024, f"resident memory grew by {grown_rss} KiB"


# ---------------------------------------------------------------------------
# Threads: NumPy runs the loops without the interpreter lock; concurrent calls
# on separate arrays give the serial results.

@pytest.mark.skipif(not UFUNCS, reason="no ufunc is registered")
def test_threads_match_serial():
    rng = np.random.default_rng(5)
    work = []
    for u in UFUNCS:
        for types in u.types:
            ins = types.split("->")[0]
            if any(c in "?l" for c in ins):
                continue
            args = [(rng.random(50_000) * 4 - 1).astype(c) for c in ins]
            work.append((u, args))
    with np.errstate(all="ignore"):
        serial = [u(*args) for u, args in work]
    results = [None] * len(work)

    def run(start):
        with np.errstate(all="ignore"):
            for i in range(start, len(work), 8):
                u, args = work[i]
                results[i] = u(*args)

    threads = [threading.Thread(target=run, args=(k,)) for k in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for (u, _), a, b in zip(work, serial, results):
        np.testing.assert_array_equal(a, b, err_msg=u.__name__)
