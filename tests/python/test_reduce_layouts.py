"""The reduce and accumulate path in the layouts that bypass its chunked
copies: running results written straight into a contiguous output, and int64
reductions of strided or misaligned operands folded where they lie. Each is
compared with the layout that still goes through the copies (a strided output,
a contiguous operand) and with NumPy's wrapping uint64 arithmetic."""

import numpy as np
import pytest

from tembrolix import _core

LENGTHS = (1, 2, 3, 4, 5, 8, 9, 17, 4095, 4096, 4097, 3 * 4096 + 45)


def wrapping_values(n, product, seed):
    """Full-range int64 values (odd ones for products, which then never fall
    to 0), the extremes planted."""
    rng = np.random.default_rng(seed)
    x = rng.integers(-(2**63), 2**63 - 1, n, dtype=np.int64, endpoint=True)
    if product:
        x |= 1
    x[: min(n, 2)] = [2**63 - 1, -1 if product else -(2**63)][: min(n, 2)]
    return x


def output_layouts(n, dtype):
    """Outputs for accumulate: contiguous (written in place), every other
    element and one byte off alignment (both through the results vector)."""
    raw = np.empty(n * np.dtype(dtype).itemsize + 1, np.uint8)
    return {"contiguous": np.empty(n, dtype), "every other": np.empty(2 * n, dtype)[::2],
            "misaligned": np.frombuffer(raw.data, dtype, n, offset=1)}


def input_layouts(x):
    """Views of x that the path does not read in place, with the same values;
    every second element with the last one ending its buffer."""
    n = len(x)
    second = np.empty(2 * n - 1, x.dtype)
    second[::2] = x
    third = np.empty(3 * n, x.dtype)
    third[::3] = x
    backwards = np.empty(2 * n, x.dtype)
    backwards[::-2] = x
    raw = np.empty(n * x.itemsize + 1, np.uint8)
    misaligned = np.frombuffer(raw.data, x.dtype, n, offset=1)
    misaligned[...] = x
    return {"every second": second[::2], "every third": third[::3], "every second, reversed": backwards[::-2],
            "misaligned": misaligned}


@pytest.mark.parametrize("name", ["add", "multiply"])
def test_int64_running_results_in_every_output_layout(name):
    """int64 accumulate (by blocks of four, written in place into a contiguous
    output) gives NumPy's wrapping uint64 running results in every output
    layout, with no flag; also over its own input (out=x)."""
    f = getattr(_core, name)
    for n in LENGTHS:
        x = wrapping_values(n, name == "multiply", n)
        expected = getattr(np, name).accumulate(x.view(np.uint64)).view(np.int64)
        with np.errstate(all="raise"):
            for label, out in output_layouts(n, np.int64).items():
                got = f.accumulate(x, out=out)
                assert np.array_equal(got, expected), (name, n, label)
            own = x.copy()
            f.accumulate(own, out=own)
        assert np.array_equal(own, expected), (name, n, "out=x")


@pytest.mark.parametrize("name", ["add", "multiply", "fmax", "fmin"])
@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_float_running_results_in_place_keep_the_copied_bits(name, dtype):
    """The float accumulate kernels write a contiguous output in place: bit for
    bit what a strided output (through the results vector) receives."""
    f = getattr(_core, name)
    rng = np.random.default_rng(3)
    for n in LENGTHS:
        x = (rng.standard_normal(n) * (0.05 if name == "multiply" else 1.0) + (name == "multiply")).astype(dtype)
        x[rng.choice(n, min(n, 3), replace=False)] = np.array([np.nan, -0.0, np.inf], dtype)[: min(n, 3)]
        with np.errstate(all="ignore"):
            layouts = {label: f.accumulate(x, out=out) for label, out in output_layouts(n, dtype).items()}
        want = np.ascontiguousarray(layouts["every other"]).view(f"u{x.itemsize}")
        for label, got in layouts.items():
            assert np.array_equal(np.ascontiguousarray(got).view(want.dtype), want), (name, dtype, n, label)


@pytest.mark.parametrize("name", ["add", "multiply", "fmax", "fmin"])
def test_int64_strided_reduce_is_the_contiguous_value(name):
    """int64 reduce of a strided, reversed or misaligned operand, folded where
    it lies in one call, equals the reduce of a contiguous copy (one call of
    the contiguous kernel, or chunk by chunk) and NumPy's wrapping uint64 or
    int64 value, with and without initial=, raising nothing."""
    f = getattr(_core, name)
    numpy_f = getattr(np, name)
    wrapping = name in ("add", "multiply")
    for n in LENGTHS + (37 * 4096 + 3,):
        x = wrapping_values(n, name == "multiply", 100 + n)
        expected = numpy_f.reduce(x.view(np.uint64)).view(np.int64) if wrapping else numpy_f.reduce(x)
        start = np.int64(2**62 + 7)
        with_start = (numpy_f.reduce(x.view(np.uint64), initial=np.uint64(start)).view(np.int64) if wrapping
                      else numpy_f.reduce(x, initial=start))
        with np.errstate(all="raise"):
            assert f.reduce(x) == expected, (name, n)
            for label, view in input_layouts(x).items():
                assert f.reduce(view) == expected, (name, n, label)
                assert f.reduce(view, initial=start) == with_start, (name, n, label)
            # Rows of a matrix, every other column: one call a row.
            rows = np.empty((3, 2 * n), np.int64)
            rows[:, ::2] = x
            rows[1, ::2] = x[::-1]
            got = f.reduce(rows[:, ::2], axis=1)
        assert np.array_equal(got, [expected, expected, expected]), (name, n, "rows")


@pytest.mark.parametrize("name", ["fmax", "fmin"])
def test_int64_strided_running_extrema_are_the_contiguous_ones(name):
    """int64 fmax and fmin accumulate of a strided, reversed or misaligned
    operand into a contiguous output, read where it lies, equal the
    accumulate of a contiguous copy and NumPy's, in every output layout."""
    f = getattr(_core, name)
    for n in LENGTHS:
        # A walk, so that the running extremum moves often, the extremes planted late.
        x = np.random.default_rng(200 + n).integers(-1000, 1000, n).cumsum()
        if name == "fmin":
            x = -x
        x[n // 2:][:2] = [2**63 - 1, -(2**63)][: len(x[n // 2:][:2])]
        expected = getattr(np, name).accumulate(x)
        with np.errstate(all="raise"):
            assert np.array_equal(f.accumulate(x), expected), (name, n)
            for label, view in input_layouts(x).items():
                for out_label, out in output_layouts(n, np.int64).items():
                    got = f.accumulate(view, out=out)
                    assert np.array_equal(got, expected), (name, n, label, out_label)
