"""The layouts that bypass the chunked kernel path: the element pass of add,
multiply, fmax, fmin and sqrt (strided operands, short runs), in-place calls
whose output lies exactly on an input, and NumPy's reduce over an outer axis.
Each is compared bit for bit with the kernel path it bypasses: the same data
contiguous, aligned and at least one chunk-free run long, in separate arrays."""

import ctypes
import functools
import mmap

import numpy as np
import pytest

from tembrolix import _core

FLOATS = [np.float32, np.float64]
BINARY = [("add", FLOATS), ("multiply", FLOATS), ("fmax", FLOATS + [np.int64]), ("fmin", FLOATS + [np.int64])]
N = 1003  # not a multiple of four: the element pass ends element by element
# (odd after the 225 or 25 special pairs too)


def special_values(dtype):
    """Signed zeros, infinities, NaNs of several payloads and both signs,
    subnormals, the largest and smallest normals, negative numbers (sqrt's
    failures)."""
    dtype = np.dtype(dtype)
    if dtype.kind == "i":
        return np.array([0, 1, -1, 2**63 - 1, -(2**63)], dtype=np.int64)
    info = np.finfo(dtype)
    bits = np.dtype(f"u{dtype.itemsize}")
    nan_a = np.array([np.nan], dtype).view(bits)[0] | bits.type(1)
    payloads = np.array([nan_a, nan_a | bits.type(1 << (8 * dtype.itemsize - 1))], bits).view(dtype)
    return np.concatenate([
        np.array([0.0, -0.0, np.inf, -np.inf, np.nan, -np.nan, info.max, -info.max, info.tiny,
                  info.smallest_subnormal, -info.smallest_subnormal, 1.0, -1.0], dtype), payloads])


def grid(dtype, n=N, seed=17):
    """Random values with the special values spread through them, then every
    pair of special values (first operand: seed 1, second: seed 2)."""
    rng = np.random.default_rng(seed)
    dtype = np.dtype(dtype)
    special = special_values(dtype)
    pairs = np.repeat(special, len(special)) if seed == 1 else np.tile(special, len(special))
    n -= len(pairs)
    if dtype.kind == "i":
        values = rng.integers(-(2**63), 2**63 - 1, n, dtype=np.int64, endpoint=True)
    else:
        values = (rng.standard_normal(n) * 10.0 ** rng.integers(-30, 30, n)).astype(dtype)
    where = rng.choice(n, len(special) * 4, replace=False)
    values[where] = np.tile(special, 4)
    return np.concatenate([values, pairs])


def bits(a):
    a = np.ascontiguousarray(a)
    return a.view(f"u{a.dtype.itemsize}")


def same_bits(f, got, expected, x, y):
    """Bit for bit, except where add or multiply meets two NaNs: IEEE
    arithmetic passes on the payload of one of them without saying which,
    and the kernel's own vector body and tail choose differently; the result
    is then the quieted payload of one of the two."""
    got, expected = bits(got), bits(expected)
    if f in (_core.add, _core.multiply):
        x, y = np.broadcast_to(x, got.shape), np.broadcast_to(y, got.shape)
        both = np.isnan(x) & np.isnan(y)
        quiet = got.dtype.type(1 << (np.finfo(x.dtype).nmant - 1))
        either = (got == (bits(x) | quiet)) | (got == (bits(y) | quiet))
        return bool(np.all(np.where(both, either, got == expected)))
    return np.array_equal(got, expected)


def kernel_path(f, *operands):
    """The bypassed path: contiguous aligned copies, a separate output."""
    return f(*[np.ascontiguousarray(x) for x in operands])


def layouts(x):
    """Views of x that the chunked frame gathers, with the same values."""
    n = len(x)
    wide = np.empty(3 * n, x.dtype)
    wide[::3] = x
    backwards = np.empty(n, x.dtype)
    backwards[::-1] = x
    raw = np.empty(n * x.itemsize + 1, np.uint8)
    misaligned = np.frombuffer(raw.data, x.dtype, n, offset=1)
    misaligned[...] = x
    return {"every third": wide[::3], "reversed": backwards[::-1], "misaligned": misaligned, "contiguous": x}


def strided_out(n, dtype):
    return np.empty(2 * n, dtype)[::2]


def element_pass_layouts(x):
    """layouts(x) and every other element, which the lanes read as whole
    vectors, keeping their even elements."""
    wide = np.empty(2 * len(x), x.dtype)
    wide[::2] = x
    return dict(layouts(x), **{"every other": wide[::2]})


def outputs(n, dtype):
    return (np.empty(n, dtype), strided_out(n, dtype), np.empty(3 * n, dtype)[::3])


@pytest.mark.parametrize("name,dtypes", BINARY)
def test_binary_element_pass_keeps_the_kernel_bits(name, dtypes):
    f = getattr(_core, name)
    for dtype in dtypes:
        x, y = grid(dtype, seed=1), grid(dtype, seed=2)
        expected = bits(kernel_path(f, x, y))
        for xname, xv in element_pass_layouts(x).items():
            for yname, yv in element_pass_layouts(y).items():
                for out in outputs(N, dtype):
                    f(xv, yv, out=out)
                    assert same_bits(f, out, expected, x, y), (name, dtype, xname, yname, out.strides)
        # A broadcast value on either side, strided other operand and output.
        for k in np.nonzero(np.isin(np.arange(len(x)), [0, 5]) | np.isnan(x))[0][:6]:
            out = strided_out(N, dtype)
            f(x[k], layouts(y)["every third"], out=out)
            assert same_bits(f, out, kernel_path(f, np.full(N, x[k]), y), x[k], y), (name, dtype, k)
            f(layouts(y)["every third"], x[k], out=out)
            assert same_bits(f, out, kernel_path(f, y, np.full(N, x[k])), y, x[k]), (name, dtype, k)


@pytest.mark.parametrize("name", ["sqrt", "absolute"])
@pytest.mark.parametrize("dtype", FLOATS)
def test_unary_element_pass_keeps_the_kernel_bits(name, dtype):
    f = getattr(_core, name)
    x = grid(dtype)
    with np.errstate(invalid="ignore"):
        expected = bits(kernel_path(f, x))
    for xname, xv in element_pass_layouts(x).items():
        for out in outputs(N, dtype):
            with np.errstate(invalid="ignore"):
                f(xv, out=out)
            assert np.array_equal(bits(out), expected), (name, dtype, xname, out.strides)


@pytest.mark.parametrize("name,dtypes", BINARY + [("sqrt", FLOATS)])
def test_short_runs_keep_the_kernel_bits(name, dtypes):
    f = getattr(_core, name)
    arity = 1 if name == "sqrt" else 2
    for dtype in dtypes:
        operands = [grid(dtype, seed=s) for s in range(arity)]
        with np.errstate(invalid="ignore"):
            expected = bits(kernel_path(f, *operands))
            for n in (1, 3, 4, 7, 15, 16):
                for start in range(0, N - n, 61):
                    parts = [x[start:start + n] for x in operands]
                    got = f(*parts)
                    assert same_bits(f, got, expected.view(got.dtype)[start:start + n], parts[0], parts[-1]), (
                        name, dtype, n, start)


class GuardedPages:
    """Anonymous memory whose last page is followed by one that cannot be
    read: a read past the end of an array placed against it ends the
    process."""

    def __init__(self, pages):
        self.page = mmap.PAGESIZE
        self.memory = mmap.mmap(-1, (pages + 1) * self.page)
        address = ctypes.addressof(ctypes.c_char.from_buffer(self.memory))
        libc = ctypes.CDLL(None, use_errno=True)
        libc.mprotect.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int]
        if libc.mprotect(address + pages * self.page, self.page, 0) != 0:  # PROT_NONE
            raise OSError(ctypes.get_errno(), "mprotect")
        self.end = pages * self.page

    def every_other_ending_here(self, x):
        """A view of every other element holding x, its last element the last
        bytes before the unreadable page."""
        slots = 2 * len(x) - 1
        offset = self.end - slots * x.itemsize
        a = np.frombuffer(self.memory, x.dtype, slots, offset)
        a[::2] = x
        return a[::2]


@pytest.mark.parametrize("name,dtypes", [
    ("add", FLOATS), ("multiply", FLOATS), ("sqrt", FLOATS),
    ("exp", FLOATS + [np.complex64]), ("log", FLOATS), ("sin", FLOATS)])
def test_every_other_element_up_to_the_last_keeps_the_bits(name, dtypes):
    """Every other element, read as whole vectors by the element pass's
    lanes (add, multiply, sqrt) and the chunked frame's gather (exp, log,
    sin; exp of complex64, an 8-byte element), with the operand's last
    element right before an unreadable page: nothing past it is read, and
    results and flags are those of contiguous copies, at lengths about the
    vector rounds and the chunks."""
    f = getattr(_core, name)
    arity = f.nin
    guards = [GuardedPages(20) for _ in range(arity)]
    for dtype in dtypes:
        full = [grid(np.float32 if np.dtype(dtype).kind == "c" else dtype, n=N, seed=s + 1) for s in range(arity)]
        if np.dtype(dtype).kind == "c":
            parts = full
            full = [np.empty(N, dtype) for _ in parts]
            for z, x in zip(full, parts):
                z.real, z.imag = x, x[::-1]
        for n in list(range(1, 41)) + [4095, 4097, 4096 + 17]:
            values = [np.resize(x, n) for x in full]
            views = [g.every_other_ending_here(x) for g, x in zip(guards, values)]
            expected, expected_flags = raised(lambda: kernel_path(f, *values))
            for out in outputs(n, dtype):
                _, flags = raised(lambda: f(*views, out=out))
                assert same_bits(f, out, expected, values[0], values[-1]), (name, dtype, n, out.strides)
                assert flags == expected_flags, (name, dtype, n, out.strides)


def test_element_pass_flags():
    """sqrt of a negative number fails (FE_INVALID, hence the warning) on every
    layout; the arithmetic of add and fmax (overflow, NaN comparisons) raises
    nothing."""
    for dtype in FLOATS:
        for n in (5, 40):
            x = np.full(2 * n, 4.0, dtype)
            x[2 * (n // 4)] = -1.0  # in both views below
            with np.errstate(invalid="raise"):
                for view in (x[::2], x[: n]):
                    with pytest.raises(FloatingPointError):
                        _core.sqrt(view)
                _core.sqrt(np.full(2 * n, np.nan, dtype)[::2])  # NaN in, NaN out: no failure
            big = np.full(2 * n, np.finfo(dtype).max, dtype)
            big[::4] = np.nan
            with np.errstate(all="raise"):
                for f in (_core.add, _core.multiply, _core.fmax, _core.fmin):
                    f(big[::2], big[::2])
                    f(big[:n], big[:n])


@pytest.mark.parametrize("name", ["fmax", "fmin"])
@pytest.mark.parametrize("dtype", FLOATS)
def test_fmax_fmin_plain_blocks_keep_the_rule_bits(name, dtype):
    """The contiguous kernel takes blocks of unequal numbers by plain max and
    min, the rest by the rule; the element pass applies the rule to every
    element. One special value (or an equal pair) at a time, at the edges of
    the kernel's blocks and tails, in unequal random data with subnormals;
    also written over the first input; nothing raised."""
    f = getattr(_core, name)
    rng = np.random.default_rng(3)
    n = 203
    tiny = np.finfo(dtype).smallest_subnormal
    x0 = (rng.standard_normal(n) * np.where(np.arange(n) % 7 == 3, tiny * 1000, 1.0)).astype(dtype)
    y0 = (rng.standard_normal(n) * np.where(np.arange(n) % 5 == 1, tiny * 1000, 1.0)).astype(dtype)
    y0[x0 == y0] += 1
    for special in special_values(dtype):
        for at in (0, 1, 3, 4, 31, 32, 63, 64, 127, 191, 192, 199, 200, 202):
            for where in ("x", "y", "both", "pair"):
                x, y = x0.copy(), y0.copy()
                if where in ("x", "both", "pair"):
                    x[at] = special
                if where in ("y", "both"):
                    y[at] = special
                if where == "pair":
                    y[at] = -special if special == 0 else special
                with np.errstate(all="raise"):
                    expected = np.empty(n, dtype)
                    f(layouts(x)["every third"], layouts(y)["every third"], out=expected)
                    got = f(x, y)
                    assert np.array_equal(bits(got), bits(expected)), (name, dtype, special, at, where)
                    f(x, y, out=x)
                    assert np.array_equal(bits(x), bits(expected)), (name, dtype, special, at, where)


@pytest.mark.parametrize("name,dtypes", BINARY)
def test_output_on_an_input_keeps_the_kernel_bits(name, dtypes):
    """out= the first or the second input: the kernel writes straight over it."""
    f = getattr(_core, name)
    for dtype in dtypes:
        x, y = grid(dtype, n=10000, seed=3), grid(dtype, n=10000, seed=4)
        expected = bits(kernel_path(f, x, y))
        a, b = x.copy(), y.copy()
        f(a, b, out=a)
        assert np.array_equal(bits(a), expected), (name, dtype)
        a, b = x.copy(), y.copy()
        f(a, b, out=b)
        assert np.array_equal(bits(b), expected), (name, dtype)  # the same kernel calls: the same NaNs
    # Overlapping at another offset: NumPy copies, the values are the same.
    z = np.arange(20000, dtype=np.float64)
    expected = f(z[1:10001].copy(), z[:10000].copy())
    f(z[1:10001], z[:10000], out=z[:10000])
    assert np.array_equal(z[:10000], expected)


@pytest.mark.parametrize("name", ["add", "multiply", "fmax", "fmin"])
@pytest.mark.parametrize("dtype", FLOATS + [np.int64])
def test_reduce_over_an_outer_axis_folds_rows_in_order(name, dtype):
    """add.reduce(m, axis=0) over a C-ordered matrix adds each row into the
    accumulator row in place; the rows are folded in order, as a chain of
    calls with separate outputs gives."""
    f = getattr(_core, name)
    rows = grid(dtype, n=37 * 5000, seed=5).reshape(37, 5000)
    if np.dtype(dtype).kind == "f" and name == "multiply":
        rows = np.where(np.abs(rows) > 1e3, 1.5, rows).astype(dtype)
    expected = functools.reduce(lambda acc, row: f(acc, row), rows)
    with np.errstate(all="ignore"):
        got = f.reduce(rows, axis=0)
    assert np.array_equal(bits(got), bits(expected)), (name, dtype)


def reduce_bits_agree(got, expected, x):
    """The reductions' bits agree; see test_strided_reduce_keeps_the_gathered_bits."""
    if bits(np.array([got]))[0] == bits(np.array([expected]))[0]:
        return True
    nans = np.isnan(x)
    if not np.isnan(expected) or nans.sum() + np.isinf(x).any() < 2:
        return False
    width = 8 * x.itemsize
    quiet = 1 << (np.finfo(x.dtype).nmant - 1)
    default = (1 << width) - (1 << (np.finfo(x.dtype).nmant - 1))  # x86's default NaN: sign, exponent, quiet bit
    return int(bits(np.array([got]))[0]) in {int(b) | quiet for b in bits(x[nans])} | {default}


def raised(call):
    """The result of call() and the flags it reported, as NumPy's error
    callback names them."""
    seen = []
    with np.errstate(all="call", call=lambda kind, flag: seen.append(kind)):
        result = call()
    return result, sorted(set(seen))


@pytest.mark.parametrize("name", ["add", "multiply"])
@pytest.mark.parametrize("dtype", FLOATS)
def test_strided_reduce_keeps_the_gathered_bits(name, dtype):
    """A strided or misaligned operand of add.reduce and multiply.reduce is
    summed where it lies (every second element picked from whole vectors,
    long runs two chunks at a time), in the blocked order of the contiguous
    chunk sum: bit for bit the sum of a contiguous copy, and the same flags,
    at lengths around the blocks, the tails and the chunks. Where two NaNs can meet (two
    in the data, or one and an infinity that can make another), the result is
    the quieted payload of one of them, as in same_bits."""
    f = getattr(_core, name)
    rng = np.random.default_rng(11)
    special = special_values(dtype)
    info = np.finfo(dtype)
    for n in (1, 2, 7, 8, 15, 16, 31, 32, 33, 47, 100, 4095, 4096, 4097, 3 * 4096 + 45, 37 * 4096 + 3):
        cases = {"random": (rng.standard_normal(n) * (1.0 if name == "add" else 0.3) + (0 if name == "add" else 1)).astype(dtype)}
        sparse = cases["random"].copy()
        sparse[rng.choice(n, min(n, 3), replace=False)] = rng.choice(special, min(n, 3))
        cases["specials"] = sparse
        cases["zeros"] = np.where(rng.random(n) < 0.5, -0.0, 0.0).astype(dtype)
        cases["subnormals"] = (rng.choice([-1, 1], n) * info.smallest_subnormal * rng.integers(1, 9, n)).astype(dtype)
        cases["overflow"] = np.full(n, info.max / 2 if name == "add" else 4.0, dtype)
        for label, x in cases.items():
            expected, expected_flags = raised(lambda: f.reduce(np.ascontiguousarray(x)))
            # Every second element, the last one ending the buffer: its
            # blocks are picked from whole vectors, all but the last.
            second = np.empty(2 * n - 1, dtype)
            second[::2] = x
            for view_name, view in dict(layouts(x), **{"every second": second[::2]}).items():
                got, flags = raised(lambda: f.reduce(view))
                assert reduce_bits_agree(got, expected, x), (name, dtype, n, label, view_name)
                assert flags == expected_flags, (name, dtype, n, label, view_name)


@pytest.mark.parametrize("name,dtypes", BINARY)
def test_kernels_keep_their_bits_at_every_output_alignment(name, dtypes):
    """The kernels of add, multiply, fmax and fmin take the positions before
    the output's first 32-byte boundary one at a time, then whole vectors:
    every offset of a contiguous output (and of the inputs) against that
    boundary gives the element pass's bits, a broadcast value on either side
    too."""
    f = getattr(_core, name)
    n = N
    for dtype in dtypes:
        itemsize = np.dtype(dtype).itemsize
        x, y = grid(dtype, n=n, seed=1), grid(dtype, n=n, seed=2)
        expected = np.empty(n, dtype)
        f(layouts(x)["every third"], layouts(y)["every third"], out=expected)
        raw = np.empty(4 * (n + 64) * itemsize, np.uint8)
        base = (-raw.ctypes.data) % 64

        def at(k, part):
            start = base + part * (n + 64) * itemsize + k * itemsize
            return np.frombuffer(raw.data, dtype, n, offset=start)

        for k in range(64 // itemsize):
            xs, ys, out = at(k, 0), at((k + 1) % 4, 1), at(k, 2)
            xs[...], ys[...] = x, y
            f(xs, ys, out=out)
            assert same_bits(f, out, expected, x, y), (name, dtype, k)
            f(xs, ys, out=xs)
            assert same_bits(f, xs, expected, x, y), (name, dtype, k, "in place")
            for value in (x[0], x[7]):
                f(value, y, out=out)
                assert same_bits(f, out, kernel_path(f, np.full(n, value), y), value, y), (name, dtype, k)
                f(y, value, out=out)
                assert same_bits(f, out, kernel_path(f, y, np.full(n, value)), y, value), (name, dtype, k)


ONE_VALUE = ["exp", "expm1", "log", "log1p", "log2", "log10", "sinh", "cosh", "tanh", "arcsinh", "arccosh",
             "arctanh", "sqrt", "cbrt", "sqrt1mx2", "sqrt1px2", "sqrtx2m1", "sin", "cos", "tan"]


@pytest.mark.parametrize("name", ONE_VALUE + ["power", "hypot"])
@pytest.mark.parametrize("dtype", FLOATS)
def test_one_value_keeps_the_array_bits(name, dtype):
    """A Python scalar or 0-d input reaches the kernel as one value, which it
    computes once through the same formula as an array element: the bits
    (and whether a warning is raised) are those of the same element in an
    array call."""
    f = getattr(_core, name)
    specials = special_values(dtype)
    values = np.concatenate([specials, np.array([0.5, 0.75, 1.25, 2.0, 3.0, 1e-3, 20.0, 700.0, 710.0, -745.0,
                                                 1e5, 1e22, 88.7, -0.3, 0.999], dtype)])
    for i, v in enumerate(values):
        w = values[(i * 7 + 3) % len(values)]
        args = (v,) if name in ONE_VALUE else (v, w)
        arrays = tuple(np.full(5, a, dtype) for a in args)
        with np.errstate(all="ignore"):
            expected = f(*arrays)
            got = f(*(dtype(a) for a in args))
        assert bits(np.asarray(got))[()] == bits(expected)[2], (name, dtype, args)
        with np.errstate(all="raise"):
            try:
                f(*arrays)
                array_raises = None
            except FloatingPointError as e:
                array_raises = str(e)
            try:
                f(*(dtype(a) for a in args))
                scalar_raises = None
            except FloatingPointError as e:
                scalar_raises = str(e)
        assert scalar_raises == array_raises, (name, dtype, args)


def _edges(name, dtype):
    """Values on and about the bounds of a loop's quiet domain (where a short
    call skips the status register), with random ones across it, and the
    special values, signalling NaNs among them."""
    dtype = np.dtype(dtype)
    f32 = dtype == np.float32
    info = np.finfo(dtype)
    rng = np.random.default_rng(5)

    def around(*values):
        v = np.array(values + tuple(-a for a in values), dtype)
        with np.errstate(over="ignore"):
            return np.concatenate([v, np.nextafter(v, dtype.type(np.inf)), np.nextafter(v, dtype.type(-np.inf))])

    spread = (rng.standard_normal(200) * 2.0 ** rng.integers(-60, 60, 200)).astype(dtype)
    if name == "exp":
        edges = around(87.0, 86.9, 1e-30, 1e-40) if f32 else around(708.0, 707.9, 709.8, 1e-300, 1e-310)
        edges = np.concatenate([edges, rng.uniform(-88 if f32 else -709, 88 if f32 else 709, 2000).astype(dtype)])
    elif name == "log":
        edges = around(info.tiny, info.max, 1.0, info.smallest_subnormal, 2.0 ** (info.maxexp // 2))
        edges = np.concatenate([edges, (2.0 ** rng.uniform(info.minexp, info.maxexp // 2 + 1, 2000)).astype(dtype),
                                rng.uniform(0.5, 2.0, 500).astype(dtype)])
    elif name == "sin":
        edges = (around(2.0 ** -30, 2.0 ** 15, 1e-20, np.pi / 2, np.pi, 1e5) if f32 else
                 around(2.0 ** -200, 2.0 ** 20, 1e-120, np.pi / 2, np.pi, 355.0, 1e6))
        high = 15 if f32 else 20
        edges = np.concatenate([edges, rng.uniform(-(2.0 ** high), 2.0 ** high, 1000).astype(dtype),
                                (2.0 ** rng.uniform(-31 if f32 else -201, high, 1000)).astype(dtype),
                                (np.arange(1, 600) * (np.pi / 2)).astype(dtype)])
    elif name == "add":
        edges = around(info.max, info.max / 2, 2.0 ** (info.maxexp - 1), 2.0 ** (info.maxexp - 2))
    elif name == "multiply":
        h = (info.maxexp - 1) // 2
        edges = around(2.0 ** h, 2.0 ** -h, info.tiny, 1.0)
    elif name == "power":
        h, c = 32, 16.0
        edges = around(2.0 ** h, 2.0 ** -h, 2.0 ** -64, c, 1.0, 0.5, 2.0, 1e-30)
        edges = np.concatenate([edges, (2.0 ** rng.uniform(-h - 1, h + 1, 600)).astype(dtype),
                                rng.uniform(-c - 1, c + 1, 600).astype(dtype),
                                np.array([0.0, -0.0, 1.0 + info.eps, 1.0 - info.epsneg, 40.0, -100.0, 1e4,
                                          2.0 ** (3 * h), 2.0 ** (-3 * h)], dtype)])
    else:
        edges = np.array([], dtype)
    signalling = np.array([0x7F800001, 0xFF800001], np.uint32).view(np.float32) if f32 else \
        np.array([0x7FF0000000000001, 0xFFF0000000000001], np.uint64).view(np.float64)
    return np.concatenate([special_values(dtype), signalling, edges, spread, np.abs(spread)])


@pytest.mark.parametrize("name", ["add", "multiply", "fmax", "fmin", "sqrt", "absolute", "exp", "log", "sin", "power"])
@pytest.mark.parametrize("dtype", FLOATS)
def test_short_quiet_calls_keep_bits_and_flags(name, dtype):
    """Calls of up to 16 elements whose inputs lie in the loop's quiet domain
    skip the status register; each short call (and one-value call) has the
    bits and the warnings of the same values in a call too long for that,
    which reads the register and drops what the kernel raised."""
    f = getattr(_core, name)
    arity = f.nin
    x = _edges(name, dtype)
    y = np.roll(x, 7)
    operands = [x, y][:arity]

    def outcome(*args):
        with np.errstate(all="raise"):
            try:
                f(*args)
                raised = None
            except FloatingPointError as e:
                raised = str(e)
        with np.errstate(all="ignore"):
            return f(*args), raised

    for n in (1, 3, 16):
        for start in range(0, len(x) - n, n):
            parts = [a[start:start + n] for a in operands]
            got, got_raised = outcome(*parts)
            long_parts = [np.resize(p, 40) for p in parts]
            expected, expected_raised = outcome(*long_parts)
            assert same_bits(f, got, expected[:n], *(parts if arity == 2 else parts * 2)), (name, dtype, parts)
            assert got_raised == expected_raised, (name, dtype, parts)
            if n == 1:
                one, one_raised = outcome(*(p[0] for p in parts))
                assert same_bits(f, np.asarray(one).reshape(1), expected[:1], *(parts if arity == 2 else parts * 2))
                assert one_raised == expected_raised, (name, dtype, parts)


@pytest.mark.parametrize("name", ["add", "multiply", "fmax", "fmin", "sqrt", "absolute"])
@pytest.mark.parametrize("dtype", FLOATS)
def test_short_quiet_calls_in_every_layout(name, dtype):
    """Short calls take their own path when every input lies in the quiet
    domain: whole vectors and a partial one over runs, a broadcast value on
    either side, element by element over strides, and out= an input; calls
    of up to 64 elements over runs test all inputs before computing. Each
    has the bits and the warnings of the same values in a call too long for
    those paths."""
    f = getattr(_core, name)
    binary = f.nin == 2
    rng = np.random.default_rng(11)
    values = np.concatenate([
        np.array([0.0, -0.0, 1.0, -1.0, 0.5, 3.0, 1e-30, -2.0 ** 40], dtype),
        rng.uniform(-4, 4, 160).astype(dtype),
        np.zeros(8, dtype), -np.zeros(8, dtype),  # zeros of both signs meet zeros
    ])
    if name == "sqrt":
        values = np.abs(values)
        values[::9] = -0.0
    elif name == "absolute":
        # Every input is in its domain, NaNs of either sign and either kind too.
        bits = np.array([0x7FC00001, 0xFF800001, 0x7F800001], np.uint32) if dtype == np.float32 else \
            np.array([0x7FF8000000000001, 0xFFF0000000000001, 0x7FF0000000000001], np.uint64)
        values[5::11] = np.resize(bits.view(dtype), len(values[5::11]))
        values[7::13] = -np.inf
    pairs = np.stack([values, np.roll(values, 8)])
    # A value outside some domain, so that one layout per length falls back.
    outside = np.array(np.finfo(dtype).max, dtype)

    def outcome(call):
        with np.errstate(all="raise"):
            try:
                call()
                raised = None
            except FloatingPointError as e:
                raised = str(e)
        with np.errstate(all="ignore"):
            return call(), raised

    for n in list(range(1, 18)) + [20, 31, 32, 33, 47, 63, 64, 65]:
        for start in (0, 8, 40, 72):
            x = pairs[0, start:start + n].copy()
            y = pairs[1, start:start + n].copy()
            if start == 72 and n in (16, 17, 33, 64):
                x[-1] = outside
            cases = []
            if binary:
                cases = [
                    ("runs", lambda: f(x, y), x, y),
                    ("broadcast second", lambda: f(x, y[0]), x, np.full(n, y[0])),
                    ("broadcast first", lambda: f(x[0], y), np.full(n, x[0]), y),
                    ("strided", lambda: f(np.repeat(x, 2)[::2], np.repeat(y, 3)[::3]), x, y),
                    ("out= first", lambda: f(xc := x.copy(), y, out=xc), x, y),
                    ("out= second", lambda: f(x, yc := y.copy(), out=yc), x, y),
                    ("strided out", lambda: f(x, y, out=np.empty(2 * n, dtype)[::2]), x, y),
                ]
            else:
                cases = [
                    ("run", lambda: f(x), x, x),
                    ("strided", lambda: f(np.repeat(x, 2)[::2]), x, x),
                    ("out= input", lambda: f(xc := x.copy(), out=xc), x, x),
                    ("strided out", lambda: f(x, out=np.empty(2 * n, dtype)[::2]), x, x),
                ]
            for layout, call, a, b in cases:
                got, got_raised = outcome(call)
                long_args = [np.resize(a, 80), np.resize(b, 80)][:f.nin]
                expected, expected_raised = outcome(lambda: f(*long_args))
                assert same_bits(f, np.asarray(got), expected[:n], a, b), (name, dtype, layout, n, a, b)
                assert got_raised == expected_raised, (name, dtype, layout, n, a, b)


@pytest.mark.parametrize("name", ["exp", "log", "sin", "power"])
def test_strided_calls_far_beyond_the_caches_keep_the_chunk_bits(name):
    """A call that gathers its inputs and scatters its output over more than
    16 MiB goes in short runs with its lines prefetched: its bits and its
    warning are those of the same values in contiguous arrays, with a length
    that ends in a partial run, and with inputs walked backwards."""
    f = getattr(_core, name)
    n = 1_100_003
    x2 = np.repeat(grid(np.float64, n, seed=1), 2)
    y2 = np.repeat(grid(np.float64, n, seed=2), 2)
    if name == "power":
        x2 = np.abs(x2)  # keep most of the values in its domain
    out2 = np.full(2 * n, 7.0)
    for x, y in [(x2[::2], y2[::2]), (x2[::-2], y2[1::2])]:
        operands = (x, y) if name == "power" else (x,)
        with np.errstate(all="ignore"):
            expected = kernel_path(f, *operands)
            got = f(*operands, out=out2[::2])
        assert same_bits(f, got, expected, x, y) and np.all(out2[1::2] == 7.0)
        assert raised(lambda: f(*operands, out=out2[::2]))[1] == raised(lambda: kernel_path(f, *operands))[1]


def test_calls_read_nothing_outside_their_operands():
    """Operands that begin right after an unreadable page or end right
    before one: no path (short calls, partial vectors, heads and tails of
    the kernels, reductions) reads outside them."""
    import ctypes
    import mmap

    page = mmap.PAGESIZE
    buffer = mmap.mmap(-1, 3 * page, prot=mmap.PROT_READ | mmap.PROT_WRITE)
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mprotect.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int]
    base = ctypes.addressof(ctypes.c_char.from_buffer(buffer))
    assert libc.mprotect(base, page, 0) == 0
    assert libc.mprotect(base + 2 * page, page, 0) == 0
    try:
        for dtype in FLOATS:
            memory = np.frombuffer(buffer, dtype, count=page // np.dtype(dtype).itemsize, offset=page)
            for n in list(range(1, 41)) + [63, 100, 257]:
                for x in (memory[:n], memory[-n:]):
                    x[:] = np.linspace(0.5, 2.0, n, dtype=dtype)
                    for name in ("add", "multiply", "fmax", "fmin"):
                        f, g = getattr(_core, name), getattr(np, name)
                        assert np.array_equal(f(x, x), g(x, x)), (name, dtype, n)
                        assert np.array_equal(f(x, dtype(2)), g(x, dtype(2))), (name, dtype, n)
                        assert f.reduce(x) == g.reduce(x) or name in ("add", "multiply"), (name, dtype, n)
                    assert np.array_equal(_core.sqrt(x), np.sqrt(x))
                    assert np.array_equal(_core.absolute(x), x)
                    _core.exp(x), _core.sin(x), _core.add.reduce(x), _core.add.accumulate(x)
            del memory, x
    finally:
        libc.mprotect(base, page, mmap.PROT_READ | mmap.PROT_WRITE)
        libc.mprotect(base + 2 * page, page, mmap.PROT_READ | mmap.PROT_WRITE)
