// The polynomial functions of _core: polyval, polyroots, polyfromroots,
// polyder and polyfit. Each takes its arrays by borrow (read-only, except
// polyval's x, which it overwrites), picks the core by the type character of
// its deciding array ('e' float16, 'f' float32, 'D' complex128 where served,
// float64 for anything else, which the borrow then rejects unless it is
// float64), and returns a new array that owns the core's vector.
#include <span>

#include "binding/arrays.hpp"
#include "fillers.hpp"
#include "polynomial/polynomial.hpp"

namespace tembrolix {
namespace {

using binding::ArrayBorrow;

// A NumPy array, or the TypeError naming the object's type, with the note
// for its parameter.
void require_array(PyObject* obj, const char* parameter) {
  if (!binding::is_numpy_array(obj)) binding::while_processing(parameter, [&] { binding::raise_not_an_array(obj); });
}

template <class T>
PyObject* polyval_typed(PyObject* x, PyObject* c) {
  ArrayBorrow<const T> coefficients = binding::borrow_array_readonly_1d<T>(c);
  const std::span<const T> c_slice = coefficients.as_slice();
  ArrayBorrow<T> items = binding::borrow_array_readwrite<T>(x);
  const std::span<T> x_slice = items.as_slice();
  if constexpr (std::is_same_v<T, float16>) polyval_kernel_float16(c_slice, x_slice);
  else if constexpr (std::is_same_v<T, float>) polyval_kernel_float32(c_slice, x_slice);
  else polyval_kernel_float64(c_slice, x_slice);
  return binding::new_none();
}

PyObject* polyval(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto [x, c] = binding::extract_arguments<2>(binding::Signature{"polyval", {"x", "c"}, 2}, args, nargs, kwnames);
  require_array(x, "x");
  require_array(c, "c");
  switch (binding::array_type_char(x)) {
    case 'e': return polyval_typed<float16>(x, c);
    case 'f': return polyval_typed<float>(x, c);
    default: return polyval_typed<double>(x, c);
  }
}

PyObject* polyroots(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto [c] = binding::extract_arguments<1>(binding::Signature{"polyroots", {"c"}, 1}, args, nargs, kwnames);
  ArrayBorrow<const complex128> coefficients =
      binding::while_processing("c", [&] { return binding::borrow_array_readonly_1d<complex128>(c); });
  std::optional<std::vector<complex128>> roots = polyroots_core(coefficients.as_slice());
  if (!roots) return binding::new_none();
  return binding::new_array_from_vec(std::move(*roots));
}

template <class T, class Kernel>
PyObject* map_coefficients(PyObject* obj, Kernel kernel) {
  ArrayBorrow<const T> borrow = binding::borrow_array_readonly_1d<T>(obj);
  std::vector<T> result = naming_allocations("the coefficients of the result", bytes_for(borrow.size() + 1, sizeof(T)),
                                             [&] { return kernel(borrow.as_slice()); });
  return binding::new_array_from_vec(std::move(result));
}

PyObject* polyfromroots(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto [roots] =
      binding::extract_arguments<1>(binding::Signature{"polyfromroots", {"roots"}, 1}, args, nargs, kwnames);
  require_array(roots, "roots");
  switch (binding::array_type_char(roots)) {
    case 'D': return map_coefficients<complex128>(roots, polyfromroots_kernel_complex128);
    case 'e': return map_coefficients<float16>(roots, polyfromroots_kernel_float16);
    case 'f': return map_coefficients<float>(roots, polyfromroots_kernel_float32);
    default: return map_coefficients<double>(roots, polyfromroots_kernel_float64);
  }
}

PyObject* polyder(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto [c] = binding::extract_arguments<1>(binding::Signature{"polyder", {"c"}, 1}, args, nargs, kwnames);
  require_array(c, "c");
  switch (binding::array_type_char(c)) {
    case 'D': return map_coefficients<complex128>(c, polyder_kernel_complex128);
    case 'e': return map_coefficients<float16>(c, polyder_kernel_float16);
    case 'f': return map_coefficients<float>(c, polyder_kernel_float32);
    default: return map_coefficients<double>(c, polyder_kernel_float64);
  }
}

template <class T>
PyObject* polyfit_typed(PyObject* x, PyObject* y, std::uint64_t deg) {
  ArrayBorrow<const T> xs = binding::borrow_array_readonly_1d<T>(x);
  ArrayBorrow<const T> ys = binding::borrow_array_readonly_1d<T>(y);
  const std::span<const T> x_slice = xs.as_slice();
  const std::span<const T> y_slice = ys.as_slice();
  std::vector<T> result;
  if constexpr (std::is_same_v<T, float16>) result = polyfit_core_float16(x_slice, y_slice, deg);
  else if constexpr (std::is_same_v<T, float>) result = polyfit_core_float32(x_slice, y_slice, deg);
  else result = polyfit_core_float64(x_slice, y_slice, deg);
  return binding::new_array_from_vec(std::move(result));
}

PyObject* polyfit(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto [x, y, deg_obj] =
      binding::extract_arguments<3>(binding::Signature{"polyfit", {"x", "y", "deg"}, 3}, args, nargs, kwnames);
  require_array(x, "x");
  require_array(y, "y");
  const std::uint64_t deg = binding::while_processing("deg", [&] { return binding::to_uint64(deg_obj); });
  switch (binding::array_type_char(x)) {
    case 'e': return polyfit_typed<float16>(x, y, deg);
    case 'f': return polyfit_typed<float>(x, y, deg);
    default: return polyfit_typed<double>(x, y, deg);
  }
}

TEMBROLIX_TRAMPOLINE(polyval)
TEMBROLIX_TRAMPOLINE(polyroots)
TEMBROLIX_TRAMPOLINE(polyfromroots)
TEMBROLIX_TRAMPOLINE(polyder)
TEMBROLIX_TRAMPOLINE(polyfit)

template <auto trampoline>
PyCFunction method() {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(trampoline));
}

PyMethodDef polynomial_records[] = {
    {"polyval", method<polyval_trampoline>(), binding::module_function_flags,
     "polyval(x, c)\n--\n\nReplaces each item of `x` with the value there of the polynomial `c`."},
    {"polyroots", method<polyroots_trampoline>(), binding::module_function_flags,
     "polyroots(c)\n--\n\nThe roots of the polynomial `c`, or `None` when the eigenvalue solver doesn't converge."},
    {"polyfromroots", method<polyfromroots_trampoline>(), binding::module_function_flags,
     "polyfromroots(roots)\n--\n\nThe monic polynomial whose roots are `roots`."},
    {"polyder", method<polyder_trampoline>(), binding::module_function_flags,
     "polyder(c)\n--\n\nThe derivative of the polynomial `c`."},
    {"polyfit", method<polyfit_trampoline>(), binding::module_function_flags,
     "polyfit(x, y, deg)\n--\n\nThe polynomial of degree `deg` that fits the points `(x, y)` by least squares."},
};

}  // namespace

void add_polynomial_functions(PyObject* module) {
  binding::add_functions(module, polynomial_records, std::size(polynomial_records));
}

}  // namespace tembrolix
