"""reduce and accumulate of every two-input ufunc run the loops with the output
laid over the first input: each step must see the result of the step before,
so both agree bit for bit with a Python loop of scalar calls. add and
multiply are left out: they reduce in blocks, an order of their own."""

import numpy as np
import pytest

import ufunc_oracle as oracle
from tembrolix import _core

BLOCKED_ORDER = {"add", "multiply"}
SEQUENTIAL = [getattr(_core, n) for n in _core.__all__
              if isinstance(getattr(_core, n), np.ufunc) and getattr(_core, n).nin == 2
              and getattr(_core, n).nout == 1 and n not in BLOCKED_ORDER]
CASES = [(u, ins) for u in SEQUENTIAL for ins, _ in oracle.reduction_loops(u)]


def sample(code, n, rng):
    if np.dtype(code).kind == "i":
        return rng.integers(-4, 5, n).astype(code)
    values = rng.standard_normal(n) * 3
    values[rng.random(n) < 0.3] = rng.random()  # repeated values and tolerances in [0, 1)
    specials = [0.0, -0.0, 0.5, 1.0, 1e-14, np.inf, -np.inf, np.nan]
    picks = rng.random(n) < 0.1
    values[picks] = rng.choice(specials, picks.sum())
    with np.errstate(all="ignore"):
        if np.dtype(code).kind == "c":
            return (values + 1j * rng.standard_normal(n)).astype(code)
        return values.astype(code)


@pytest.mark.skipif(not CASES, reason="no two-input ufunc is registered")
@pytest.mark.parametrize("ufunc, ins", CASES, ids=[f"{u.__name__}-{ins}" for u, ins in CASES])
def test_reduce_and_accumulate_are_sequential(ufunc, ins):
    rng = np.random.default_rng(15)
    with np.errstate(all="ignore"):
        # Short arrays, one past the chunk size of 4096, and a 2-d array along
        # either axis (the outer axis runs elementwise over the rows).
        for shape in [(8,), (2,), (1,), (4100,), (3, 41)]:
            a = sample(ins[0], int(np.prod(shape)), rng).reshape(shape)
            for axis in range(len(shape)):
                what = f"{ufunc.__name__} {ins} {shape} axis {axis}"
                oracle.assert_same_bits(ufunc.accumulate(a, axis=axis), oracle.accumulate(ufunc, a, ins[1], axis),
                                        "accumulate of " + what)
                oracle.assert_same_bits(ufunc.reduce(a, axis=axis), oracle.reduce(ufunc, a, ins[1], axis),
                                        "reduce of " + what)
            # The same calls twice read nothing they have not written.
            assert ufunc.accumulate(a).tobytes() == ufunc.accumulate(a).tobytes()


def test_floor_accumulate_steps_from_the_previous_result():
    x = np.array([-2.07, 0.43, -0.57, 2.56, 0.10, 0.04, -2.14, 1e-14])
    expected = [-2.07] + [-2.0] * 7
    assert _core.floor.accumulate(x).tolist() == expected
    assert _core.floor.reduce(x) == -2.0
