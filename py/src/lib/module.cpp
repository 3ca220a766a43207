#include "binding/binding.hpp"

extern "C" PyMODINIT_FUNC PyInit__core(void);
static PyModuleDef core_module = {PyModuleDef_HEAD_INIT, "_core", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr};
PyMODINIT_FUNC PyInit__core(void) { return PyModuleDef_Init(&core_module); }
