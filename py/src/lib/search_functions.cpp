// The search functions of _core: classes, firsts and index_of. Each checks
// that its arrays are NumPy arrays (the TypeError gets the note naming the
// parameter), converts ct, picks the element type by the type character of
// x ('e' float16, 'f' float32, float64 for anything else, which the borrow
// then rejects unless it is float64), borrows x (and y, of x's type)
// read-only and one-dimensional, and runs the exact search for an effective
// tolerance of 0, the tolerant one otherwise. Tolerant classes and index_of
// poll for signals and end with the pending exception (KeyboardInterrupt).
#include <optional>
#include <span>

#include "binding/arrays.hpp"
#include "fillers.hpp"
#include "search/search.hpp"

namespace tembrolix {
namespace {

using binding::ArrayBorrow;

// A NumPy array, or the TypeError naming the object's type, with the note
// for its parameter.
void require_array(PyObject* obj, const char* parameter) {
  if (!binding::is_numpy_array(obj)) binding::while_processing(parameter, [&] { binding::raise_not_an_array(obj); });
}

// ct as used: ct itself when 0 <= ct < 1, else 0 (NaN and -0.0 give 0).
double effective_tolerance(double ct) { return ct >= 0 && ct < 1 && ct != 0 ? ct : 0.0; }

double tolerance_argument(PyObject* ct) {
  return effective_tolerance(binding::while_processing("ct", [&] { return binding::to_double(ct); }));
}

// The poll of the long searches: runs pending signal handlers; true when one
// raised (the exception is then pending).
bool python_signal_pending(void*) { return PyErr_CheckSignals() != 0; }
constexpr SignalPoll python_signals{&python_signal_pending, nullptr};

PyObject* positions_or_pending(std::optional<PositionVector>&& result) {
  if (!result) binding::throw_pending_error();
  return binding::new_array_from_vec(std::move(*result));
}

template <class T>
PyObject* classes_typed(PyObject* x, double ct) {
  ArrayBorrow<const T> items = binding::borrow_array_readonly_1d<T>(x);
  return positions_or_pending(search_classes(items.as_slice(), ct, python_signals));
}

template <class T>
PyObject* firsts_typed(PyObject* x, double ct) {
  ArrayBorrow<const T> items = binding::borrow_array_readonly_1d<T>(x);
  return binding::new_array_from_vec(search_firsts(items.as_slice(), ct));
}

template <class T>
PyObject* index_of_typed(PyObject* x, PyObject* y, double ct) {
  ArrayBorrow<const T> items = binding::borrow_array_readonly_1d<T>(x);
  ArrayBorrow<const T> wanted = binding::borrow_array_readonly_1d<T>(y);
  const std::span<const T> x_slice = items.as_slice();
  const std::span<const T> y_slice = wanted.as_slice();
  return positions_or_pending(search_index_of(x_slice, y_slice, ct, python_signals));
}

PyObject* classes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto [x, ct_obj] = binding::extract_arguments<2>(binding::Signature{"classes", {"x", "ct"}, 2}, args, nargs, kwnames);
  require_array(x, "x");
  const double ct = tolerance_argument(ct_obj);
  switch (binding::array_type_char(x)) {
    case 'e': return classes_typed<float16>(x, ct);
    case 'f': return classes_typed<float>(x, ct);
    default: return classes_typed<double>(x, ct);
  }
}

PyObject* firsts(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto [x, ct_obj] = binding::extract_arguments<2>(binding::Signature{"firsts", {"x", "ct"}, 2}, args, nargs, kwnames);
  require_array(x, "x");
  const double ct = tolerance_argument(ct_obj);
  switch (binding::array_type_char(x)) {
    case 'e': return firsts_typed<float16>(x, ct);
    case 'f': return firsts_typed<float>(x, ct);
    default: return firsts_typed<double>(x, ct);
  }
}

PyObject* index_of(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto [x, y, ct_obj] =
      binding::extract_arguments<3>(binding::Signature{"index_of", {"x", "y", "ct"}, 3}, args, nargs, kwnames);
  require_array(x, "x");
  require_array(y, "y");
  const double ct = tolerance_argument(ct_obj);
  switch (binding::array_type_char(x)) {
    case 'e': return index_of_typed<float16>(x, y, ct);
    case 'f': return index_of_typed<float>(x, y, ct);
    default: return index_of_typed<double>(x, y, ct);
  }
}

TEMBROLIX_TRAMPOLINE(classes)
TEMBROLIX_TRAMPOLINE(firsts)
TEMBROLIX_TRAMPOLINE(index_of)

template <auto trampoline>
PyCFunction method() {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(trampoline));
}

PyMethodDef search_records[] = {
    {"classes", method<classes_trampoline>(), binding::module_function_flags,
     "classes(x, ct)\n--\n\nThe position of the earliest item of each item's class within tolerance `ct`."},
    {"firsts", method<firsts_trampoline>(), binding::module_function_flags,
     "firsts(x, ct)\n--\n\nWhether each item of `x` is the first of its class within tolerance `ct`."},
    {"index_of", method<index_of_trampoline>(), binding::module_function_flags,
     "index_of(x, y, ct)\n--\n\nThe position in `x` of the first item that matches each item of `y` within "
     "tolerance `ct`, or `len(x)` where none does."},
};

}  // namespace

void add_search_functions(PyObject* module) {
  binding::add_functions(module, search_records, std::size(search_records));
}

}  // namespace tembrolix
