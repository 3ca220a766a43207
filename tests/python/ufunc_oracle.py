"""What the methods of a ufunc must give, computed as Python loops of scalar
calls in NumPy's order: reduce and accumulate fold from the left along the
axis, reduceat folds each stretch, outer calls every pair, at applies the
indices one after another. The scalars handed over have exactly the element
types of one loop, so every call runs that loop."""

import numpy as np


def reduction_loops(ufunc):
    """The loops that reduce and accumulate can run, as (input codes, output
    code): NumPy takes only those whose inputs and output have one type (of
    floor and ceil only the float64 loop, whose tolerance is float64 too)."""
    loops = []
    for types in ufunc.types:
        ins, out = types.split("->")
        if len(ins) == 2 and ins[0] == ins[1] == out:
            loops.append((ins, out))
    return loops


def _as(value, code):
    return np.asarray(value).astype(code)[()]


def _rows(a, axis):
    moved = np.moveaxis(a, axis, -1)
    for index in np.ndindex(moved.shape[:-1]):
        yield index, moved[index]


def accumulate(ufunc, a, second, axis=0):
    """out[0] = a[0], out[i] = ufunc(out[i - 1], a[i]) along the axis."""
    a = np.asarray(a)
    out = np.moveaxis(np.empty(a.shape, a.dtype), axis, -1)
    for index, row in _rows(a, axis):
        for j in range(row.size):
            value = row[j] if j == 0 else ufunc(value, _as(row[j], second))
            out[index + (j,)] = value
    return np.moveaxis(out, -1, axis)


def _fold(ufunc, row, second):
    value = row[0]
    for j in range(1, row.size):
        value = ufunc(value, _as(row[j], second))
    return value


def reduce(ufunc, a, second, axis=0):
    a = np.asarray(a)
    shape = np.moveaxis(a, axis, -1).shape[:-1]
    out = np.empty(shape, a.dtype)
    for index, row in _rows(a, axis):
        out[index] = _fold(ufunc, row, second)
    return out


def reduceat(ufunc, a, indices, second):
    """1-d: stretch k runs from indices[k] to indices[k + 1] (or the end); an
    index not below the next one gives a[indices[k]] alone."""
    a = np.asarray(a)
    out = np.empty(len(indices), a.dtype)
    for k, start in enumerate(indices):
        stop = indices[k + 1] if k + 1 < len(indices) else a.size
        out[k] = _fold(ufunc, a[start:stop], second) if start < stop else a[start]
    return out


def outer(ufunc, x, y, dtype):
    x, y = np.asarray(x), np.asarray(y)
    out = np.empty(x.shape + y.shape, dtype)
    for i in np.ndindex(x.shape):
        for j in np.ndindex(y.shape):
            out[i + j] = ufunc(x[i], y[j])
    return out


def at(ufunc, a, indices, b=None):
    """a copy of a with a[i] = ufunc(a[i]) or ufunc(a[i], b[k]) for the k-th index i."""
    out = np.array(a, copy=True)
    for k, i in enumerate(indices):
        out[i] = ufunc(out[i]) if b is None else ufunc(out[i], b[k])
    return out


def assert_same_bits(result, expected, what):
    result = np.asarray(result)
    expected = np.asarray(expected).astype(result.dtype)
    assert result.shape == expected.shape, f"{what}: shape {result.shape}, expected {expected.shape}"
    if result.tobytes() == np.ascontiguousarray(expected).tobytes():
        return
    for index in np.ndindex(result.shape):
        r, e = result[index], expected[index]
        if np.asarray(r).tobytes() != np.asarray(e).tobytes():
            raise AssertionError(f"{what}: at {index} got {r!r}, scalar calls give {e!r}")
