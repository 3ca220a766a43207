#include "fillers.hpp"

namespace tembrolix {

void add_search_functions(PyObject*) {}

}  // namespace tembrolix
