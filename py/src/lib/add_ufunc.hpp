#pragma once

#include <string_view>

#include "binding/binding.hpp"
#include "ufunc_loops.hpp"

namespace tembrolix {

// Builds a ufunc with one output from its loop list and adds it to the module
// under its name. The tables handed to NumPy live as long as the process:
// NumPy keeps pointers into them for the life of the ufunc.
void add_ufunc(PyObject* module, std::string_view name, std::string_view doc, unsigned inputs, int identity,
               LoopList loops);

}  // namespace tembrolix
