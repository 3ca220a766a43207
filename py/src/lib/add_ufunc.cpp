#include "add_ufunc.hpp"

#include <cstring>
#include <type_traits>

#include "binding/arrays.hpp"
#include "binding/numpy_api.hpp"
#include "short_calls.hpp"

namespace tembrolix {

static_assert(std::is_same_v<InnerLoop, PyUFuncGenericFunction>, "inner loops have NumPy's signature");

namespace {

// A copy that is never released.
char* permanent_c_string(std::string_view text) {
  std::string checked = binding::c_string(text);
  char* copy = new char[checked.size() + 1];
  std::memcpy(copy, checked.c_str(), checked.size() + 1);
  return copy;
}

#if NPY_ABI_VERSION < 0x02000000
// The inner loop of a call, picked from the type list by the first operand's
// type before the others are compared. NumPy 1.x asks for it on every call,
// and its own selector compares each entry operand by operand, a cost that
// grows with the loop's place in the list.
int select_inner_loop(PyUFuncObject* ufunc, PyArray_Descr** dtypes, PyUFuncGenericFunction* out_innerloop,
                      void** out_innerloopdata, int* out_needs_api) {
  const int nargs = ufunc->nargs;
  const int first = dtypes[0]->type_num;
  const char* types = ufunc->types;
  for (int j = 0; j < ufunc->ntypes; ++j, types += nargs) {
    if (types[0] != first) continue;
    int i = 1;
    while (i < nargs && types[i] == dtypes[i]->type_num) ++i;
    if (i < nargs) continue;
    *out_innerloop = ufunc->functions[j];
    *out_innerloopdata = ufunc->data == nullptr ? nullptr : ufunc->data[j];
    *out_needs_api = 0;
    return 0;
  }
  // NumPy chose the implementation from this same list, so a miss means
  // its tables and ours disagree.
  PyErr_Format(PyExc_TypeError, "ufunc '%s' did not contain a loop with signature matching types", ufunc->name);
  return -1;
}
#endif

}  // namespace

void add_ufunc(PyObject* module, std::string_view name, std::string_view doc, unsigned inputs, int identity,
               LoopList loops) {
  const std::size_t ntypes = loops.size();
  const std::size_t width = inputs + 1;
  auto* functions = new PyUFuncGenericFunction[ntypes ? ntypes : 1];
  auto* types = new char[ntypes * width + 1];
  void** data = ntypes ? new void*[ntypes]() : nullptr;
  for (std::size_t i = 0; i < ntypes; ++i) {
    functions[i] = loops[i].loop;
    for (std::size_t k = 0; k < width; ++k) types[i * width + k] = static_cast<char>(loops[i].type_codes[k]);
  }
  loops.clear();
  char* name_copy = permanent_c_string(name);
  char* doc_copy = permanent_c_string(doc);

  binding::ensure_numpy_api();
  binding::Ref ufunc = binding::Ref::check(PyUFunc_FromFuncAndData(
      functions, data, types, static_cast<int>(ntypes), static_cast<int>(inputs), 1, identity, name_copy, doc_copy, 0));
#if NPY_ABI_VERSION < 0x02000000
  reinterpret_cast<PyUFuncObject*>(ufunc.get())->legacy_inner_loop_selector = &select_inner_loop;
#endif
  install_short_call(ufunc.get());
  binding::add_module_attribute(module, name, ufunc.get());
}

}  // namespace tembrolix
