#include "add_ufunc.hpp"

#include <cstring>
#include <type_traits>

#include "binding/arrays.hpp"
#include "binding/numpy_api.hpp"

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
  binding::add_module_attribute(module, name, ufunc.get());
}

}  // namespace tembrolix
