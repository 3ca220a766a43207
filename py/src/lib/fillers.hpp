// The module fillers that the module body calls after the ufuncs. Each adds
// its functions in a fixed order (every name entering the module's __all__)
// and throws binding::PythonError on failure.
#pragma once

#include "binding/binding.hpp"

namespace tembrolix {

// polyval, polyroots, polyfromroots, polyder, polyfit on _core.
void add_polynomial_functions(PyObject* module);
// classes, firsts, index_of on _core.
void add_search_functions(PyObject* module);
// The seven functions of the submodule number_theory.
void fill_number_theory_module(PyObject* module);
// The class Distribution and the sixteen constructors of the submodule distribution.
void init_distribution_module(PyObject* module);

}  // namespace tembrolix
