"""The module frame: attributes, __all__, submodules, the execution step and
the argument-error wording shared by every function."""

import ctypes
import importlib
import inspect
import shutil
import subprocess
import sys

import numpy as np
import pytest

import tembrolix
from tembrolix import _core


def test_attributes():
    assert _core.__doc__ == ""
    assert type(_core.CT) is float and _core.CT == 1e-14
    assert _core.__version__ == "0.1.8"
    assert _core.__all__[-2:] == ["CT", "__version__"]
    assert len(_core.__all__) == len(set(_core.__all__))
    for name in _core.__all__:
        assert hasattr(_core, name)


def test_package_reexports_exactly_all():
    assert tembrolix.__all__ == _core.__all__
    for name in _core.__all__:
        assert getattr(tembrolix, name) is getattr(_core, name)


def test_submodules_are_plain_and_unregistered():
    nt = _core.number_theory
    assert nt.__name__ == "number_theory"
    assert "number_theory" not in sys.modules
    assert "tembrolix._core.number_theory" not in sys.modules


def test_ufuncs_follow_table_order():
    ufuncs = [n for n in _core.__all__ if isinstance(getattr(_core, n), np.ufunc)]
    order = ["exp", "expm1", "log", "log1p", "log2", "log10", "sqrt", "cbrt", "sin", "cos", "tan",
             "arcsin", "arccos", "arctan", "sinh", "cosh", "tanh", "arcsinh", "arccosh", "arctanh",
             "absolute", "sign", "angle", "sqrt1mx2", "sqrt1px2", "sqrtx2m1", "gamma", "gammaln",
             "loggamma", "lambertw", "erf", "erfc", "erfinv", "erfcinv", "power", "root", "hypot",
             "arctan2", "binom", "gammainc", "gammaincc", "gammaincinv", "betainc", "betaincinv",
             "add", "multiply", "fmax", "fmin", "equal", "not_equal", "less", "less_equal",
             "greater", "greater_equal", "floor", "ceil", "remainder", "gcd", "lcm"]
    assert ufuncs == [n for n in order if n in ufuncs]
    assert _core.__all__[:len(ufuncs)] == ufuncs
    for name in ufuncs:
        assert getattr(_core, name).__name__ == name
        assert getattr(_core, name).nout == 1


def test_reimport_builds_new_ufuncs():
    first = sys.modules.pop("tembrolix._core")
    try:
        second = importlib.import_module("tembrolix._core")
        assert second is not first
        ufuncs = [n for n in first.__all__ if isinstance(getattr(first, n), np.ufunc)]
        for name in ufuncs:
            assert getattr(second, name) is not getattr(first, name)
    finally:
        sys.modules["tembrolix._core"] = first


@pytest.mark.skipif(shutil.which("nm") is None, reason="needs nm from binutils")
def test_module_exports_only_its_entry():
    listing = subprocess.run(["nm", "-D", "--defined-only", _core.__file__],
                             capture_output=True, text=True, check=True).stdout
    assert [line.split()[-1] for line in listing.splitlines()] == ["PyInit__core"]


def exec_slot():
    """The module definition's execution slot, called directly."""
    lib = ctypes.PyDLL(_core.__file__)
    lib.PyInit__core.restype = ctypes.c_void_p
    definition = lib.PyInit__core()
    # PyModuleDef: a 40-byte head, then m_name, m_doc, m_size, m_methods, m_slots.
    slots = ctypes.c_void_p.from_address(definition + 40 + 4 * 8).value
    slot_id = ctypes.c_int.from_address(slots).value
    assert slot_id == 2  # Py_mod_exec
    function = ctypes.c_void_p.from_address(slots + 8).value
    return ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.py_object)(function)


@pytest.mark.parametrize("argument, message", [
    (None, "'None' is not an instance of 'module'"),
    (5, "'int' object is not an instance of 'module'"),
    ("text", "'str' object is not an instance of 'module'"),
])
def test_exec_slot_rejects_non_modules(argument, message):
    with pytest.raises(TypeError) as error:
        exec_slot()(argument)
    assert str(error.value) == message


def test_exec_slot_null_without_exception():
    slot = ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.c_void_p)(ctypes.cast(exec_slot(), ctypes.c_void_p).value)
    with pytest.raises(SystemError, match="attempted to fetch exception but none was set"):
        slot(None)


def test_module_add_rejects_non_list_all():
    module = type(sys)("scratch")
    module.__all__ = ("not", "a", "list")
    with pytest.raises(TypeError, match="'tuple' object is not an instance of 'list'"):
        exec_slot()(module)


# The argument errors of every function use CPython's wording for a Python
# function with the same parameters.
ARGUMENT_ERRORS = [
    ("polyfit", lambda f: f([1.0], [1.0]), "polyfit() missing 1 required positional argument: 'deg'"),
    ("polyfit", lambda f: f([1.0]), "polyfit() missing 2 required positional arguments: 'y' and 'deg'"),
    ("polyfit", lambda f: f(), "polyfit() missing 3 required positional arguments: 'x', 'y', and 'deg'"),
    ("polyfit", lambda f: f(1, 2, 3, 4), "polyfit() takes 3 positional arguments but 4 were given"),
    ("polyfit", lambda f: f(1, 2, 3, z=1), "polyfit() got an unexpected keyword argument 'z'"),
    ("polyfit", lambda f: f(1, 2, 3, x=1), "polyfit() got multiple values for argument 'x'"),
    ("polyfit", lambda f: f(y=1, deg=2), "polyfit() missing 1 required positional argument: 'x'"),
    ("polyder", lambda f: f(1, 2), "polyder() takes 1 positional argument but 2 were given"),
    ("primes", lambda f: f(1, 2, 3), "primes() takes from 1 to 2 positional arguments but 3 were given"),
    ("primes", lambda f: f(), "primes() missing 1 required positional argument: 'start'"),
    ("is_prime", lambda f: f(), "is_prime() missing 1 required positional argument: 'n'"),
    ("is_prime", lambda f: f(n=1, m=2), "is_prime() got an unexpected keyword argument 'm'"),
]


def find(name):
    for owner in (_core, getattr(_core, "number_theory", None)):
        if owner is not None and hasattr(owner, name):
            return getattr(owner, name)
    pytest.skip(f"{name} is not registered")


@pytest.mark.parametrize("name, call, message", ARGUMENT_ERRORS)
def test_argument_errors(name, call, message):
    with pytest.raises(TypeError) as error:
        call(find(name))
    assert str(error.value) == message


def test_functions_carry_text_signatures():
    for owner in (_core, _core.number_theory):
        for name in getattr(owner, "__all__", []):
            f = getattr(owner, name)
            if inspect.isbuiltin(f):
                inspect.signature(f)
                assert f.__self__ is owner
                assert f.__module__ == owner.__name__
