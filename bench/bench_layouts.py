"""The ufuncs and the search on layouts other than one long contiguous run:
strided input, strided output or both (x[::2], out[::2]) on 1e6 elements,
arrays of 10 and 1000 elements and Python scalars, reductions over axis 0 and
over a strided view, float16 absolute, and sorted input to the search.

Every case against NumPy's ufunc (or np.unique for the search) on the same
data with the output preallocated. Target 1.0 everywhere, 1.5 for the
strided rows of the transcendental functions."""

import numpy as np

from tembrolix import _core

N = 1_000_000
RNG = np.random.default_rng(17)


def _pair(dtype, n):
    x = RNG.uniform(0.5, 2.0, n).astype(dtype)
    y = RNG.uniform(0.5, 2.0, n).astype(dtype)
    return x, y


def _strided_cases():
    for dtype in (np.float32, np.float64):
        tag = np.dtype(dtype).name
        x, y = _pair(dtype, 2 * N)
        xs, ys = x[::2], y[::2]
        out2 = np.empty(2 * N, dtype)
        out = np.empty(N, dtype)
        yield (f"add {tag} strided in and out", lambda xs=xs, ys=ys, o2=out2: _core.add(xs, ys, out=o2[::2]),
               lambda xs=xs, ys=ys, o2=out2: np.add(xs, ys, out=o2[::2]), 1.0)
        yield (f"add {tag} strided in, contiguous out", lambda xs=xs, ys=ys, o=out: _core.add(xs, ys, out=o),
               lambda xs=xs, ys=ys, o=out: np.add(xs, ys, out=o), 1.0)
        xc, yc = np.ascontiguousarray(xs), np.ascontiguousarray(ys)
        yield (f"add {tag} contiguous in, strided out", lambda xc=xc, yc=yc, o2=out2: _core.add(xc, yc, out=o2[::2]),
               lambda xc=xc, yc=yc, o2=out2: np.add(xc, yc, out=o2[::2]), 1.0)
        for name in ("sqrt", "exp", "sin"):
            ours, theirs = getattr(_core, name), getattr(np, name)
            target = 1.0 if name == "sqrt" else 1.5
            yield (f"{name} {tag} strided in and out", lambda f=ours, xs=xs, o2=out2: f(xs, out=o2[::2]),
                   lambda f=theirs, xs=xs, o2=out2: f(xs, out=o2[::2]), target)
            yield (f"{name} {tag} strided in only", lambda f=ours, xs=xs, o=out: f(xs, out=o),
                   lambda f=theirs, xs=xs, o=out: f(xs, out=o), target)
            yield (f"{name} {tag} strided out only", lambda f=ours, xc=xc, o2=out2: f(xc, out=o2[::2]),
                   lambda f=theirs, xc=xc, o2=out2: f(xc, out=o2[::2]), target)


def _absolute_cases():
    for dtype in (np.float16, np.float32):
        tag = np.dtype(dtype).name
        x = RNG.uniform(-2.0, 2.0, N).astype(dtype)
        out = np.empty(N, dtype)
        yield (f"absolute {tag} contiguous", lambda x=x, o=out: _core.absolute(x, out=o),
               lambda x=x, o=out: np.absolute(x, out=o), 1.0)


def _short_cases():
    for n in (10, 1000):
        x, y = _pair(np.float64, n)
        out = np.empty(n)
        for name in ("add", "multiply", "fmax", "fmin", "power"):
            ours, theirs = getattr(_core, name), getattr(np, name)
            yield (f"{name} float64 {n} elements", lambda f=ours, x=x, y=y, o=out: f(x, y, out=o),
                   lambda f=theirs, x=x, y=y, o=out: f(x, y, out=o), 1.0)
        for name in ("exp", "log", "sin", "sqrt", "absolute"):
            ours, theirs = getattr(_core, name), getattr(np, name)
            yield (f"{name} float64 {n} elements", lambda f=ours, x=x, o=out: f(x, out=o),
                   lambda f=theirs, x=x, o=out: f(x, out=o), 1.0)
    for name in ("exp", "log", "sin", "sqrt", "absolute"):
        ours, theirs = getattr(_core, name), getattr(np, name)
        yield (f"{name} Python scalar", lambda o=ours: o(1.25), lambda t=theirs: t(1.25), 1.0)
    for name in ("add", "power"):
        ours, theirs = getattr(_core, name), getattr(np, name)
        yield (f"{name} Python scalars", lambda o=ours: o(1.25, 0.75), lambda t=theirs: t(1.25, 0.75), 1.0)


def _reduction_cases():
    m = RNG.uniform(-1.0, 1.0, (1000, 10000))
    yield ("add.reduce float64 axis 0 of (1000, 10000)", lambda: _core.add.reduce(m, axis=0),
           lambda: np.add.reduce(m, axis=0), 1.0)
    big = RNG.uniform(-1.0, 1.0, 2 * 10_000_000)
    view = big[::2]
    yield ("add.reduce float64 strided 1e7 view", lambda: _core.add.reduce(view),
           lambda: np.add.reduce(view), 1.0)
    flat = big[:10_000_000]
    for name in ("fmax", "fmin"):
        ours, theirs = getattr(_core, name), getattr(np, name)
        yield (f"{name}.reduce float64 1e7", lambda o=ours: o.reduce(flat), lambda t=theirs: t.reduce(flat), 1.0)
    ints = RNG.integers(-1000, 1000, N)
    yield ("add.reduce int64 1e6", lambda: _core.add.reduce(ints), lambda: np.add.reduce(ints), 1.0)
    running = np.empty(N, np.int64)
    for name in ("add", "multiply"):
        ours, theirs = getattr(_core, name), getattr(np, name)
        yield (f"{name}.accumulate int64 1e6", lambda o=ours: o.accumulate(ints, out=running),
               lambda t=theirs: t.accumulate(ints, out=running), 1.0)
    every_other = ints[::2]
    for name in ("add", "fmax"):
        ours, theirs = getattr(_core, name), getattr(np, name)
        yield (f"{name}.reduce int64 strided (every other of 1e6)", lambda o=ours: o.reduce(every_other),
               lambda t=theirs: t.reduce(every_other), 1.0)
    half = running[: N // 2]
    yield ("fmax.accumulate int64 strided (every other of 1e6)",
           lambda: _core.fmax.accumulate(every_other, out=half), lambda: np.fmax.accumulate(every_other, out=half),
           1.0)
    square = RNG.uniform(-1.0, 1.0, (1000, 1000))
    yield ("add.reduce float64 axis 1 of (1000, 1000)", lambda: _core.add.reduce(square, axis=1),
           lambda: np.add.reduce(square, axis=1), 1.0)
    yield ("fmax.reduce float64 axis 1 of (1000, 1000)", lambda: _core.fmax.reduce(square, axis=1),
           lambda: np.fmax.reduce(square, axis=1), 1.0)
    square_ints = RNG.integers(-1000, 1000, (1000, 1000))
    yield ("add.reduce int64 axis 1 of (1000, 1000)", lambda: _core.add.reduce(square_ints, axis=1),
           lambda: np.add.reduce(square_ints, axis=1), 1.0)


def _sorted_search_cases():
    x = np.sort(RNG.uniform(-1e6, 1e6, N))
    yield ("firsts exact sorted distinct 1e6 vs np.unique", lambda: _core.firsts(x, 0),
           lambda: np.unique(x, return_index=True), 1.0)
    yield ("firsts tolerant sorted distinct 1e6 vs np.unique", lambda: _core.firsts(x, 1e-14),
           lambda: np.unique(x, return_index=True), 1.0)
    yield ("classes exact sorted distinct 1e6 vs np.unique", lambda: _core.classes(x, 0),
           lambda: np.unique(x, return_index=True, return_inverse=True), 1.0)
    yield ("classes tolerant sorted distinct 1e6 vs np.unique", lambda: _core.classes(x, 1e-14),
           lambda: np.unique(x, return_index=True, return_inverse=True), 1.0)
    # Nearly sorted: one element in a thousand swapped with a random partner.
    near = x.copy()
    picks = RNG.integers(0, N, N // 1000)
    near[picks], near[picks[::-1]] = near[picks[::-1]], near[picks]
    yield ("firsts exact nearly sorted 1e6 vs np.unique", lambda: _core.firsts(near, 0),
           lambda: np.unique(near, return_index=True), 1.0)
    yield ("classes tolerant nearly sorted 1e6 vs np.unique", lambda: _core.classes(near, 1e-14),
           lambda: np.unique(near, return_index=True, return_inverse=True), 1.0)
    descending = x[::-1].copy()
    yield ("firsts exact descending 1e6 vs np.unique", lambda: _core.firsts(descending, 0),
           lambda: np.unique(descending, return_index=True), 1.0)


def cases():
    yield from _strided_cases()
    yield from _absolute_cases()
    yield from _short_cases()
    yield from _reduction_cases()
    yield from _sorted_search_cases()
