#pragma once

#include "binding/binding.hpp"

namespace tembrolix {

// Gives a ufunc a direct entry for short float64 and float32 calls. NumPy's
// call machinery (argument parsing, type resolution, iterator set-up,
// error-state lookup) costs 400 to 700 ns a call, which is most of the time
// of a call on a Python float or a few dozen elements. A call whose operands
// are all float64 (Python floats, NumPy float64 scalars, or aligned row-major
// contiguous arrays of one common shape, up to short_call_limit elements), or
// all float32 in the same forms (but Python floats) with float64 tolerances,
// with no keyword but out= (an array like the inputs that shares no memory
// with them), runs the ufunc's inner loop of that type straight away, as
// NumPy would run it on these operands, and returns what NumPy would return:
// a NumPy scalar for scalar operands, the output array otherwise. Any other
// call, and any call whose loop leaves a status flag raised (so that NumPy's
// error state decides what it means), goes through NumPy's own call.
//
// Does nothing for a ufunc without a float64 loop or with more than three
// inputs, for ufuncs beyond the 256th, and where the ufunc type does not keep
// its call entry in the object.
void install_short_call(PyObject* ufunc);

// The most elements that a direct call takes. NumPy's machinery costs about
// 400 ns a call, 2% of a cheap loop over 65536 float32 elements; beyond that
// skipping it gains nothing measurable.
inline constexpr Py_ssize_t short_call_limit = 65536;

}  // namespace tembrolix
