"""classes, firsts and index_of on 1e6 float64 items of three kinds (random
spread, small whole numbers, heavy repeats of 1000 values).

Exact search against NumPy's way to the same answer: classes and firsts
against np.unique(return_index=True, return_inverse=True) (target 3x),
index_of against a stable argsort with np.searchsorted (target 3x). The
tolerant search (ct = 1e-14) against our own exact search on the same data:
target 0.5, that is at most twice the exact time."""

import numpy as np

from tembrolix import _core

N = 1_000_000
CT = 1e-14


def _data(kind, seed):
    rng = np.random.default_rng(seed)
    if kind == "spread":
        return rng.uniform(-1e6, 1e6, N)
    if kind == "whole":
        return rng.integers(0, 1000, N).astype(np.float64)
    pool = rng.uniform(-1e6, 1e6, 1000)
    return pool[rng.integers(0, 1000, N)]


def _lookups(kind, x, seed):
    # Half of the items taken from x, half fresh ones of the same kind (for
    # whole numbers and repeats mostly present as well).
    rng = np.random.default_rng(seed)
    fresh = _data(kind, seed + 1)
    return np.where(rng.random(N) < 0.5, rng.permutation(x), fresh)


def _numpy_classes(x):
    _, index, inverse = np.unique(x, return_index=True, return_inverse=True)
    return index[inverse]


def _numpy_firsts(x):
    _, index, inverse = np.unique(x, return_index=True, return_inverse=True)
    mask = np.zeros(len(x), bool)
    mask[index] = True
    return mask


def _numpy_index_of(x, y):
    order = np.argsort(x, kind="stable")
    ordered = x[order]
    at = np.minimum(np.searchsorted(ordered, y), len(x) - 1)
    return np.where(ordered[at] == y, order[at], len(x))


def cases():
    for kind in ("spread", "whole", "repeats"):
        x = _data(kind, 1)
        y = _lookups(kind, x, 2)
        yield (f"classes exact {kind} 1e6 vs np.unique", lambda x=x: _core.classes(x, 0),
               lambda x=x: _numpy_classes(x), 3.0)
        yield (f"firsts exact {kind} 1e6 vs np.unique", lambda x=x: _core.firsts(x, 0),
               lambda x=x: _numpy_firsts(x), 3.0)
        yield (f"index_of exact {kind} 1e6 vs argsort+searchsorted", lambda x=x, y=y: _core.index_of(x, y, 0),
               lambda x=x, y=y: _numpy_index_of(x, y), 3.0)
        yield (f"classes tolerant {kind} 1e6 vs our exact", lambda x=x: _core.classes(x, CT),
               lambda x=x: _core.classes(x, 0), 0.5)
        yield (f"firsts tolerant {kind} 1e6 vs our exact", lambda x=x: _core.firsts(x, CT),
               lambda x=x: _core.firsts(x, 0), 0.5)
        yield (f"index_of tolerant {kind} 1e6 vs our exact", lambda x=x, y=y: _core.index_of(x, y, CT),
               lambda x=x, y=y: _core.index_of(x, y, 0), 0.5)


if __name__ == "__main__":
    # The peers give the same answers on these data.
    for kind in ("spread", "whole", "repeats"):
        x = _data(kind, 1)
        y = _lookups(kind, x, 2)
        assert (_core.classes(x, 0) == _numpy_classes(x)).all()
        assert (_core.firsts(x, 0) == _numpy_firsts(x)).all()
        assert (_core.index_of(x, y, 0) == _numpy_index_of(x, y)).all()
    print("peers agree")
