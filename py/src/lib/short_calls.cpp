#include "short_calls.hpp"

#include <array>
#include <cfenv>

#include "binding/numpy_api.hpp"
// numpy_api.hpp first: the scalar header needs the array API's names.
#include <numpy/arrayscalars.h>
#include "loops/frame.hpp"

namespace tembrolix {

namespace {

constexpr int max_inputs = 3;

// NumPy's own call entry of its ufuncs, which every call that the direct
// entry does not take goes to, and where the ufunc type keeps it in each
// object.
vectorcallfunc numpy_call = nullptr;
Py_ssize_t call_offset = 0;

// NumPy's float64 descriptor. An array whose descriptor is another object
// (swapped bytes, metadata) goes through NumPy's machinery.
PyArray_Descr* float64_descr = nullptr;

// The keyword of the output, interned as the interpreter interns keywords.
PyObject* out_keyword = nullptr;

// NumPy runs its loops without the interpreter lock above this many elements.
constexpr npy_intp threads_threshold = 500;

vectorcallfunc& call_entry(PyObject* ufunc) {
  return *reinterpret_cast<vectorcallfunc*>(reinterpret_cast<char*>(ufunc) + call_offset);
}

// Whether any of the four status flags that NumPy examines after its loops
// is raised. The float64 loops raise in MXCSR alone where fma is in hardware
// (see StatusFlagReport).
bool status_flags_raised() {
#if defined(TEMBROLIX_SSE_STATUS_REGISTER)
  if (!loop_detail::flags_may_reach_x87<double>()) return (_mm_getcsr() & loop_status_flags) != 0;
#endif
  return std::fetestexcept(loop_status_flags) != 0;
}

void clear_status_flags() {
#if defined(TEMBROLIX_SSE_STATUS_REGISTER)
  if (!loop_detail::flags_may_reach_x87<double>()) {
    _mm_setcsr(_mm_getcsr() & ~static_cast<unsigned>(loop_status_flags));
    return;
  }
#endif
  std::feclearexcept(loop_status_flags);
}

// The position of the ufunc's loop whose operands and output are all
// float64, or -1. NumPy takes the first loop that float64 operands cast to
// safely, and no loop ahead of this one (int64, float16, float32) qualifies.
int float64_loop(const PyUFuncObject* ufunc) {
  const int nargs = ufunc->nargs;
  for (int j = 0; j < ufunc->ntypes; ++j) {
    const char* types = ufunc->types + j * nargs;
    int k = 0;
    while (k < nargs && types[k] == NPY_DOUBLE) ++k;
    if (k == nargs) return j;
  }
  return -1;
}

// Whether the ufunc's loops differ in the type of input `position`, so that
// a float64 array there rules out every loop ahead of the float64 one. A
// scalar beside arrays is cast by its value in NumPy 1.x (0.75 fits float16),
// so a call with scalars is only taken when such an array fixes the loop:
// floor(0.75, tolerances) runs the float16 loop, add(0.75, x) the float64 one.
bool position_varies(const PyUFuncObject* ufunc, int position) {
  for (int j = 0; j < ufunc->ntypes; ++j)
    if (ufunc->types[j * ufunc->nargs + position] != NPY_DOUBLE) return true;
  return false;
}

// Whether an array can be an operand of a direct call: float64, aligned,
// row-major contiguous, with at least one and at most short_call_limit
// elements, and the shape of the call's first array (which it becomes when
// `shape` is null). Other arrays need NumPy's iterator: broadcasting, or an
// output in another memory order.
bool fits(PyArrayObject* array, PyArrayObject*& shape) {
  if (PyArray_DESCR(array) != float64_descr || !PyArray_ISALIGNED(array) || !PyArray_IS_C_CONTIGUOUS(array))
    return false;
  const int ndim = PyArray_NDIM(array);
  if (shape == nullptr) {
    const npy_intp n = PyArray_SIZE(array);
    if (ndim == 0 || n == 0 || n > short_call_limit) return false;
    shape = array;
    return true;
  }
  if (ndim != PyArray_NDIM(shape)) return false;
  for (int d = 0; d < ndim; ++d)
    if (PyArray_DIM(array, d) != PyArray_DIM(shape, d)) return false;
  return true;
}

// One operand of a direct call: its data and stride as the loop gets them.
struct Operand {
  char* data = nullptr;
  npy_intp step = 0;
  double value = 0.0;  // a scalar operand's value, which `data` points at
};

// Reads a call's operands. False when NumPy's machinery must take the call:
// an operand that is not float64 in one of the forms above, arrays of
// different shapes (broadcasting) or of no or too many elements, scalars
// beside arrays that leave the loop open. `length` is -1 when every operand
// is a scalar.
bool read_operands(const PyUFuncObject* ufunc, PyObject* const* args, std::array<Operand, max_inputs>& operands,
                   npy_intp& length, PyArrayObject*& shape) {
  const int nin = ufunc->nin;
  length = -1;
  shape = nullptr;
  bool scalars = false;
  bool loop_fixed = false;
  for (int i = 0; i < nin; ++i) {
    PyObject* arg = args[i];
    Operand& operand = operands[i];
    if (PyFloat_CheckExact(arg)) {
      operand.value = PyFloat_AS_DOUBLE(arg);
    } else if (Py_TYPE(arg) == &PyDoubleArrType_Type) {
      operand.value = PyArrayScalar_VAL(arg, Double);
    } else if (PyArray_CheckExact(arg)) {
      auto* array = reinterpret_cast<PyArrayObject*>(arg);
      if (!fits(array, shape)) return false;
      length = PyArray_SIZE(array);
      loop_fixed = loop_fixed || position_varies(ufunc, i);
      operand.data = PyArray_BYTES(array);
      operand.step = sizeof(double);
      continue;
    } else {
      return false;
    }
    operand.data = reinterpret_cast<char*>(&operand.value);
    operand.step = 0;
    scalars = true;
  }
  return length == -1 || !scalars || loop_fixed;
}

// The output array of a call, given by position or as out= (alone or in a
// one-element tuple). False when the call has arguments beyond the inputs and
// the output, or other keywords; `out` is null when no output is given.
bool find_output(const PyUFuncObject* ufunc, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                 PyObject*& out) {
  out = nullptr;
  if (nargs == ufunc->nin + 1) {
    out = args[ufunc->nin];
  } else if (nargs != ufunc->nin) {
    return false;
  }
  if (kwnames != nullptr && PyTuple_GET_SIZE(kwnames) != 0) {
    if (out != nullptr || PyTuple_GET_SIZE(kwnames) != 1) return false;
    PyObject* keyword = PyTuple_GET_ITEM(kwnames, 0);
    if (keyword != out_keyword && PyUnicode_Compare(keyword, out_keyword) != 0) return false;
    out = args[nargs];
  }
  if (out != nullptr && PyTuple_CheckExact(out)) {
    if (PyTuple_GET_SIZE(out) != 1) return false;
    out = PyTuple_GET_ITEM(out, 0);
  }
  if (out == Py_None) out = nullptr;
  return true;
}

// Whether the output can take the loop's results directly: a writeable
// float64 array of the operands' length, contiguous and aligned, that shares
// no memory with an input array. An output that is an input goes to NumPy:
// when the loop leaves a flag raised, NumPy's call must run on the inputs as
// they were. (A separate output it simply writes again.)
bool output_fits(PyObject* out, const std::array<Operand, max_inputs>& operands, int nin, npy_intp length,
                 PyArrayObject* shape) {
  if (length == -1 || !PyArray_CheckExact(out)) return false;
  auto* array = reinterpret_cast<PyArrayObject*>(out);
  // The top flag bit is NumPy's own: the write warning of broadcast views.
  constexpr int numpy_private_flags = static_cast<int>(1u << 31);
  if (!PyArray_ISWRITEABLE(array) || (PyArray_FLAGS(array) & numpy_private_flags) != 0 || !fits(array, shape))
    return false;
  const char* begin = PyArray_BYTES(array);
  const char* end = begin + length * sizeof(double);
  for (int i = 0; i < nin; ++i) {
    const Operand& operand = operands[i];
    if (operand.step == 0) continue;
    if (operand.data < end && begin < operand.data + length * sizeof(double)) return false;
  }
  return true;
}

PyObject* short_call(PyObject* callable, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
  auto* ufunc = reinterpret_cast<PyUFuncObject*>(callable);
  const int nin = ufunc->nin;
  std::array<Operand, max_inputs> operands;
  npy_intp length = 0;
  PyObject* out = nullptr;
  PyArrayObject* shape = nullptr;
  const int loop = float64_loop(ufunc);
  if (nin > max_inputs || loop < 0 || !find_output(ufunc, args, PyVectorcall_NARGS(nargsf), kwnames, out) ||
      !read_operands(ufunc, args, operands, length, shape) ||
      (out != nullptr && !output_fits(out, operands, nin, length, shape)) || status_flags_raised())
    return numpy_call(callable, args, nargsf, kwnames);

  return binding::guard<PyObject*>(nullptr, [&]() -> PyObject* {
    binding::Ref array;
    double scalar_result = 0.0;
    std::array<char*, max_inputs + 1> data{};
    std::array<npy_intp, max_inputs + 1> steps{};
    for (int i = 0; i < nin; ++i) {
      data[i] = operands[i].data;
      steps[i] = operands[i].step;
    }
    npy_intp n = 1;
    if (length == -1) {
      data[nin] = reinterpret_cast<char*>(&scalar_result);
    } else if (out != nullptr) {
      n = length;
      array = binding::Ref::borrow(out);
      data[nin] = PyArray_BYTES(reinterpret_cast<PyArrayObject*>(out));
      steps[nin] = sizeof(double);
    } else {
      n = length;
      Py_INCREF(float64_descr);  // the new array takes this reference
      array = binding::Ref::check(PyArray_NewFromDescr(&PyArray_Type, float64_descr, PyArray_NDIM(shape),
                                                       PyArray_DIMS(shape), nullptr, nullptr, 0, nullptr));
      data[nin] = PyArray_BYTES(reinterpret_cast<PyArrayObject*>(array.get()));
      steps[nin] = sizeof(double);
    }
    PyUFuncGenericFunction function = ufunc->functions[loop];
    void* loop_data = ufunc->data == nullptr ? nullptr : ufunc->data[loop];
    if (n > threads_threshold) {
      PyThreadState* released = PyEval_SaveThread();
      function(data.data(), &n, steps.data(), loop_data);
      PyEval_RestoreThread(released);
    } else {
      function(data.data(), &n, steps.data(), loop_data);
    }
    if (status_flags_raised()) {
      // What the flags mean is for NumPy's error state: its own call runs
      // the loop again on the same operands and reports them.
      clear_status_flags();
      array = binding::Ref();
      return numpy_call(callable, args, nargsf, kwnames);
    }
    if (length != -1) return array.release();
    PyObject* result = binding::Ref::check(PyArrayScalar_New(Double)).release();
    PyArrayScalar_ASSIGN(result, Double, scalar_result);
    return result;
  });
}

}  // namespace

void install_short_call(PyObject* ufunc) {
  PyTypeObject* type = Py_TYPE(ufunc);
  if (!PyType_HasFeature(type, Py_TPFLAGS_HAVE_VECTORCALL) || type->tp_vectorcall_offset <= 0) return;
  const auto* object = reinterpret_cast<const PyUFuncObject*>(ufunc);
  if (object->nin > max_inputs || object->nout != 1 || float64_loop(object) < 0) return;
  if (out_keyword == nullptr) out_keyword = PyUnicode_InternFromString("out");  // kept for the process
  if (out_keyword == nullptr) {
    PyErr_Clear();
    return;
  }
  if (float64_descr == nullptr) float64_descr = PyArray_DescrFromType(NPY_DOUBLE);  // kept for the process
  if (call_offset == 0) call_offset = type->tp_vectorcall_offset;
  if (call_offset != type->tp_vectorcall_offset) return;
  vectorcallfunc& entry = call_entry(ufunc);
  if (entry == nullptr || (numpy_call != nullptr && entry != numpy_call)) return;
  numpy_call = entry;
  entry = &short_call;
}

}  // namespace tembrolix
