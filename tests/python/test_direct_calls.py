"""Short float64 and float32 calls without keywords but out= skip NumPy's
call machinery: Python floats, NumPy scalars and row-major contiguous arrays
of one shape run the float64 or float32 loop directly. Each such call must give what NumPy's own call
gives on the same operands, which a keyword that changes nothing
(casting="same_kind") forces: the same type, dtype, shape, strides and bits,
the same warnings, and the same exception under errstate(all="raise")."""

import warnings

import numpy as np
import pytest

from tembrolix import _core

LIMIT = 65536  # the most elements that a direct call takes

UFUNCS = sorted(
    name for name in _core.__all__
    if isinstance(getattr(_core, name), np.ufunc)
    and "d" * getattr(_core, name).nin + "->d" in getattr(_core, name).types
)

# Ordinary values, the hard places of most of the functions, and values on
# which some of them raise an invalid-value flag, so that some calls fall
# back to NumPy after the loop has run.
VALUES = np.array([0.5, 2.0, 0.25, 3.0, -1.5, 0.0, -0.0, 1.0, -1.0, np.inf, -np.inf, np.nan,
                   5e-324, -2.5e-310, 1e308, -1e308, 700.0, -745.5, 1e-20, 0.9999999999999999])


def column(seed, n):
    rng = np.random.default_rng(seed)
    x = rng.uniform(0.01, 4.0, n)
    x[: min(n, len(VALUES))] = VALUES[: min(n, len(VALUES))]
    return rng.permutation(x)


def f32(x):
    """x as float32; the largest values become infinities."""
    with np.errstate(over="ignore"):
        return np.float32(x) if np.isscalar(x) else x.astype(np.float32)


def outcome(f, args, **kwargs):
    """What a call gives: its result, with its exception under raise, what
    an error callback is handed, and its warnings under warn."""
    with np.errstate(all="raise"):
        try:
            f(*args, **kwargs)
            raised = None
        except FloatingPointError as error:
            raised = str(error)
    calls = []
    with np.errstate(all="call", call=lambda kind, flag: calls.append((kind, flag))):
        f(*args, **kwargs)
    with np.errstate(all="warn"), warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = f(*args, **kwargs)
    return result, (raised, calls), [(w.category, str(w.message)) for w in caught]


def same(direct, machinery):
    assert type(direct) is type(machinery)
    assert direct.dtype == machinery.dtype
    if isinstance(machinery, np.ndarray):
        assert direct.shape == machinery.shape and direct.strides == machinery.strides
        for flag in ("c_contiguous", "f_contiguous", "writeable", "owndata"):
            assert getattr(direct.flags, flag) == getattr(machinery.flags, flag)
    assert np.asarray(direct).tobytes() == np.asarray(machinery).tobytes()


def operand_forms(nin):
    """Lists of operands: every operand a scalar of either kind, arrays of
    several lengths with scalars among them, and forms that must go through
    NumPy (broadcasting, too long, other layouts and types)."""
    forms = []
    for k in range(len(VALUES)):
        values = [float(VALUES[(k + 7 * i) % len(VALUES)]) for i in range(nin)]
        forms.append(values)
        forms.append([np.float64(v) for v in values])
    for n in (1, 10, 1000, LIMIT, LIMIT + 1):
        arrays = [column(n + i, n) for i in range(nin)]
        forms.append(arrays)
        if nin > 1:
            forms.append([arrays[0], 2.5] + arrays[2:])
            forms.append([0.75] + arrays[1:])
            forms.append([arrays[0][:1]] + arrays[1:])  # broadcast from one element
    for shape in [(3, 4), (1, 5), (5, 1), (2, 1, 3)]:
        n = int(np.prod(shape))
        arrays = [column(n + 9 * i, n).reshape(shape) for i in range(nin)]
        forms.append(arrays)
        forms.append([arrays[0]] + [0.5] * (nin - 1))
    for n in (1, 10, 1000, LIMIT):  # float32, where only float32 operands keep the call float32
        arrays = [f32(column(n + i, n)) for i in range(nin)]
        forms.append(arrays)
        for other in (np.float32(1.25), 1.25, 1e300, np.float64(1.25), column(5, n)):
            forms.append([arrays[0]] + [other] * (nin - 1))
            forms.append([other] * (nin - 1) + [arrays[-1]])
    for k in range(len(VALUES)):
        forms.append([f32(VALUES[(k + 7 * i) % len(VALUES)]) for i in range(nin)])
    forms.append([f32(column(11, 12)).reshape(3, 4) for _ in range(nin)])
    relaxed = column(7, 6)[:, None]  # row-major, with any stride on its unit axis
    forms.append([relaxed] + [relaxed.copy() for _ in range(nin - 1)])
    forms.append([np.asfortranarray(column(8, 12).reshape(3, 4))] + [0.5] * (nin - 1))
    forms.append([column(9, 12).reshape(3, 4)] + [column(10, 4)] * (nin - 1))  # broadcast rows
    forms.append([column(3, 40)[::2]] + [0.5] * (nin - 1))       # strided
    forms.append([np.array(1.5)] + [0.5] * (nin - 1))            # zero dimensions
    forms.append([column(5, 10).astype(">f8")] + [0.5] * (nin - 1))  # swapped bytes
    forms.append([np.empty(0)] + [0.5] * (nin - 1))
    forms.append([3] + [0.5] * (nin - 1))                           # a Python int
    return forms


@pytest.mark.parametrize("name", UFUNCS)
def test_direct_calls_give_what_numpys_call_gives(name):
    f = getattr(_core, name)
    for args in operand_forms(f.nin):
        before = [a.tobytes() for a in args if isinstance(a, np.ndarray)]
        direct, direct_raised, direct_warnings = outcome(f, args)
        machinery, machinery_raised, machinery_warnings = outcome(f, args, casting="same_kind")
        same(direct, machinery)
        assert direct_raised == machinery_raised
        assert direct_warnings == machinery_warnings
        assert [a.tobytes() for a in args if isinstance(a, np.ndarray)] == before


def output_forms(nin, n):
    """Makers of (inputs, output, how it is passed), fresh for each call: an
    output that the inputs do not touch, passed in each of NumPy's ways, and
    outputs that NumPy must handle (an input itself, shifted over an input,
    another type, another length, read-only)."""
    def fresh(m=n, dtype=np.float64):
        return np.full(m, -3.0, dtype)

    def arrays():
        return [column(50 + i, n) for i in range(nin)]

    def over_an_input(shift):
        shared = column(60, n + 1)
        return [shared[1:]] + arrays()[1:], shared[1 - shift:n + 1 - shift]

    def readonly():
        out = fresh()
        out.flags.writeable = False
        return out

    return [
        lambda: (arrays(), fresh(), "keyword"),
        lambda: ([arrays()[0]] + [1.25] * (nin - 1), fresh(), "keyword"),
        lambda: (arrays(), fresh(), "position"),
        lambda: (arrays(), fresh(), "tuple"),
        lambda: (arrays(), fresh(2 * n)[::2], "keyword"),
        lambda: (*over_an_input(0), "keyword"),
        lambda: (*over_an_input(1), "keyword"),
        lambda: (arrays(), fresh(dtype=np.float32), "keyword"),
        lambda: ([f32(a) for a in arrays()], fresh(dtype=np.float32), "keyword"),
        lambda: ([f32(a) for a in arrays()], fresh(), "keyword"),
        lambda: ([f32(arrays()[0])] + [1.25] * (nin - 1), fresh(dtype=np.float32), "keyword"),
        lambda: (arrays(), fresh(n + 1), "keyword"),
        lambda: (arrays(), readonly(), "keyword"),
        lambda: ([1.5] * nin, fresh(), "keyword"),  # scalars broadcast to it
        lambda: ([a.reshape(n, 1) for a in arrays()], fresh().reshape(n, 1), "keyword"),
        lambda: ([a.reshape(n, 1) for a in arrays()], fresh(), "keyword"),  # broadcast to (n, n)
    ]


def call_with_output(f, args, out, how, **kwargs):
    if how == "position":
        return f(*args, out, **kwargs)
    return f(*args, out=(out,) if how == "tuple" else out, **kwargs)


@pytest.mark.parametrize("name", UFUNCS)
@pytest.mark.parametrize("n", [1, 7, 1000])
def test_direct_calls_with_an_output_give_what_numpys_call_gives(name, n):
    f = getattr(_core, name)
    for make in output_forms(f.nin, n):
        outcomes = []
        for kwargs in ({}, {"casting": "same_kind"}):
            args, out, how = make()
            with np.errstate(all="warn"), warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                try:
                    assert call_with_output(f, args, out, how, **kwargs) is out
                    outcome = (out.tobytes(), [a.tobytes() for a in args if isinstance(a, np.ndarray)])
                except (ValueError, TypeError) as error:
                    outcome = (type(error), str(error))
            outcomes.append((outcome, [(w.category, str(w.message)) for w in caught]))
        assert outcomes[0] == outcomes[1]


def test_calls_that_do_not_match_keep_numpys_errors():
    with pytest.raises(TypeError):
        _core.exp()
    with pytest.raises(TypeError):
        _core.exp(1.0, 2.0, 3.0)
    with pytest.raises(ValueError, match="could not be broadcast"):
        _core.add(np.ones(3), np.ones(4))
    out = np.empty(3)
    assert _core.exp(np.zeros(3), out) is out  # output given by position
    np.testing.assert_array_equal(out, 1.0)
    assert _core.exp(1.0, out=None) == np.exp(1.0)


def test_a_flag_after_a_direct_call_is_reported_once_and_then_gone():
    """sqrt(-1) raises invalid in the loop; the call reports it once, through
    NumPy, and the next call starts clean."""
    with np.errstate(invalid="warn"), warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert np.isnan(_core.sqrt(-1.0))
        assert _core.sqrt(4.0) == 2.0
        assert _core.sqrt(np.array([4.0, 9.0])).tolist() == [2.0, 3.0]
    assert [w.category for w in caught] == [RuntimeWarning]
