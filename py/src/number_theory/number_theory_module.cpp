#include "fillers.hpp"

namespace tembrolix {

void fill_number_theory_module(PyObject*) {}

}  // namespace tembrolix
