// Python int <-> BigNatural, as little-endian bytes.
#pragma once

#include "binding/binding.hpp"
#include "bignum/big_natural.hpp"

namespace tembrolix::number_theory_binding {

// Any object with __index__ as a BigNatural; a negative value is the
// interpreter's OverflowError, anything else without __index__ its
// TypeError (binding::PythonError).
BigNatural big_natural_from_python(PyObject* obj);

// A new Python int of the value.
PyObject* python_int_from_big(const BigNatural& value);

}  // namespace tembrolix::number_theory_binding
