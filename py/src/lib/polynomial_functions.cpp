#include "fillers.hpp"

namespace tembrolix {

void add_polynomial_functions(PyObject*) {}

}  // namespace tembrolix
