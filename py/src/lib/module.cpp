// The module entry, its execution step and the module body of tembrolix._core.
#include "add_ufunc.hpp"
#include "fillers.hpp"
#include "ufunc_table.hpp"

namespace tembrolix {

namespace {

constexpr double default_tolerance = 1e-14;
constexpr const char* version = "0.1.8";

LoopList joined_loops(const UfuncRow& row) {
  LoopList joined;
  for (LoopListBuilder builder : {row.int_loops, row.real_loops, row.complex_loops}) {
    if (!builder) continue;
    LoopList part = builder();
    joined.insert(joined.end(), part.begin(), part.end());
  }
  return joined;
}

// Makes a submodule with a plain name, fills it and adds it to the module.
void add_filled_submodule(PyObject* module, const char* name, void (*fill)(PyObject*)) {
  binding::Ref submodule = binding::new_python_module(name);
  fill(submodule.get());
  binding::add_submodule(module, submodule.get());
}

void fill_core_module(PyObject* module) {
  for (const UfuncRow& row : ufunc_table) {
    // A row is registered once some group of its loops stands.
    if (!row.int_loops && !row.real_loops && !row.complex_loops) continue;
    add_ufunc(module, row.name, row.doc, row.inputs, row.identity, joined_loops(row));
  }
  add_polynomial_functions(module);
  add_search_functions(module);
  add_filled_submodule(module, "number_theory", fill_number_theory_module);
  add_filled_submodule(module, "distribution", init_distribution_module);
  binding::add_module_attribute(module, "CT", default_tolerance);
  binding::add_module_attribute(module, "__version__", std::string_view(version));
}

int exec_core_module(PyObject* module) {
  return binding::guard(-1, [&] {
    binding::check_module(module);
    fill_core_module(module);
    return 0;
  });
}

PyModuleDef_Slot core_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_core_module)},
    {0, nullptr},
};

PyModuleDef core_module = {
    PyModuleDef_HEAD_INIT,
    "_core",
    "",
    0,
    nullptr,
    core_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

}  // namespace tembrolix

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__core(void) {
  return PyModuleDef_Init(&tembrolix::core_module);
}
