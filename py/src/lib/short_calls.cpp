#include "short_calls.hpp"

#include <array>
#include <cfenv>
#include <cstring>
#include <utility>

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

// NumPy's float64 and float32 descriptors. An array whose descriptor is
// another object (swapped bytes, metadata) goes through NumPy's machinery.
PyArray_Descr* float64_descr = nullptr;
PyArray_Descr* float32_descr = nullptr;

// The element type of a direct call's value operands and output: float64,
// or float32 when a value operand is float32. (Tolerance operands, float64
// in every loop, stay float64 either way.)
struct Element {
  int type_num;
  PyArray_Descr* descr;
  npy_intp size;
};

// The keyword of the output, interned as the interpreter interns keywords.
PyObject* out_keyword = nullptr;

// NumPy runs its loops without the interpreter lock above this many elements.
constexpr npy_intp threads_threshold = 500;

vectorcallfunc& call_entry(PyObject* ufunc) {
  return *reinterpret_cast<vectorcallfunc*>(reinterpret_cast<char*>(ufunc) + call_offset);
}

// Whether any of the four status flags that NumPy examines after its loops
// is raised. The float32 and float64 loops raise in MXCSR alone where fma is
// in hardware (see StatusFlagReport).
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

// The positions (bit k for operand k, the output included) where the
// ufunc's loops differ in type; at the others (the tolerances) every loop is
// float64.
unsigned varying_positions(const PyUFuncObject* ufunc) {
  const int nargs = ufunc->nargs;
  unsigned varying = 0;
  for (int j = 0; j < ufunc->ntypes; ++j)
    for (int k = 0; k < nargs; ++k)
      if (ufunc->types[j * nargs + k] != NPY_DOUBLE) varying |= 1u << k;
  return varying;
}

// The position of the ufunc's loop over `element` at the varying positions
// (float64 at the others), or -1. NumPy takes the first loop that the
// operands cast to safely, and no loop ahead of this one qualifies: the
// loops come in the order int64, float16, float32, float64, complex.
int loop_over(const PyUFuncObject* ufunc, unsigned varying, int element) {
  const int nargs = ufunc->nargs;
  for (int j = 0; j < ufunc->ntypes; ++j) {
    const char* types = ufunc->types + j * nargs;
    int k = 0;
    while (k < nargs && types[k] == ((varying >> k & 1u) != 0 ? element : NPY_DOUBLE)) ++k;
    if (k == nargs) return j;
  }
  return -1;
}

// Whether an array can be an operand of a direct call: of the descriptor
// wanted, aligned, row-major contiguous, with at least one and at most
// short_call_limit elements, and the shape of the call's first array (which
// it becomes when `shape` is null). Other arrays need NumPy's iterator:
// broadcasting, casts, or an output in another memory order.
bool fits(PyArrayObject* array, PyArray_Descr* descr, PyArrayObject*& shape) {
  if (PyArray_DESCR(array) != descr || !PyArray_ISALIGNED(array) || !PyArray_IS_C_CONTIGUOUS(array)) return false;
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
  union {
    double float64;
    float float32;
  } value{};  // a scalar operand's value, which `data` points at
};

// The element type of a call: float32 when a value operand is a float32
// array or NumPy float32 scalar, float64 otherwise.
Element element_of(const PyUFuncObject* ufunc, unsigned varying, PyObject* const* args) {
  for (int i = 0; i < ufunc->nin; ++i) {
    PyObject* arg = args[i];
    const bool float32 =
        Py_TYPE(arg) == &PyFloatArrType_Type ||
        (PyArray_CheckExact(arg) && PyArray_DESCR(reinterpret_cast<PyArrayObject*>(arg)) == float32_descr);
    if (float32 && (varying >> i & 1u) != 0) return {NPY_FLOAT, float32_descr, sizeof(float)};
  }
  return {NPY_DOUBLE, float64_descr, sizeof(double)};
}

// Reads a call's operands, each of the call's element type, or float64 at
// a tolerance's position. False when NumPy's machinery must take the call:
// an operand in none of the forms above, arrays of different shapes
// (broadcasting) or of no or too many elements, scalars beside arrays that
// leave the loop open. A Python float is taken only where the operand is
// float64: as a float32 operand NumPy 1.x casts it by its value and NumPy 2
// to float32, and a direct call must agree with both.
//
// A scalar beside arrays is cast by its value in NumPy 1.x (0.75 fits
// float16), so such a call is only taken when an array at a position whose
// type varies fixes the loop: floor(0.75, tolerances) runs the float16 loop,
// add(0.75, x) the float64 one. `length` is -1 when every operand is a scalar.
bool read_operands(const PyUFuncObject* ufunc, unsigned varying, PyObject* const* args, const Element& element,
                   std::array<Operand, max_inputs>& operands, npy_intp& length, PyArrayObject*& shape) {
  const int nin = ufunc->nin;
  length = -1;
  shape = nullptr;
  bool scalars = false;
  bool loop_fixed = false;
  for (int i = 0; i < nin; ++i) {
    PyObject* arg = args[i];
    Operand& operand = operands[i];
    const bool varies = (varying >> i & 1u) != 0;
    const bool float64 = !varies || element.type_num == NPY_DOUBLE;
    if (PyArray_CheckExact(arg)) {
      auto* array = reinterpret_cast<PyArrayObject*>(arg);
      if (!fits(array, float64 ? float64_descr : float32_descr, shape)) return false;
      length = PyArray_SIZE(array);
      loop_fixed = loop_fixed || varies;
      operand.data = PyArray_BYTES(array);
      operand.step = float64 ? sizeof(double) : sizeof(float);
      continue;
    }
    if (float64 && PyFloat_CheckExact(arg)) {
      operand.value.float64 = PyFloat_AS_DOUBLE(arg);
    } else if (float64 && Py_TYPE(arg) == &PyDoubleArrType_Type) {
      operand.value.float64 = PyArrayScalar_VAL(arg, Double);
    } else if (!float64 && Py_TYPE(arg) == &PyFloatArrType_Type) {
      operand.value.float32 = PyArrayScalar_VAL(arg, Float);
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
// array of the call's element type and shape, contiguous and aligned, that
// shares no memory with an input array. An output that is an input goes to
// NumPy: when the loop leaves a flag raised, NumPy's call must run on the
// inputs as they were. (A separate output it simply writes again.)
bool output_fits(PyObject* out, const std::array<Operand, max_inputs>& operands, int nin, npy_intp length,
                 const Element& element, PyArrayObject* shape) {
  if (length == -1 || !PyArray_CheckExact(out)) return false;
  auto* array = reinterpret_cast<PyArrayObject*>(out);
  // The top flag bit is NumPy's own: the write warning of broadcast views.
  constexpr int numpy_private_flags = static_cast<int>(1u << 31);
  if (!PyArray_ISWRITEABLE(array) || (PyArray_FLAGS(array) & numpy_private_flags) != 0 ||
      !fits(array, element.descr, shape))
    return false;
  const char* begin = PyArray_BYTES(array);
  const char* end = begin + length * element.size;
  for (int i = 0; i < nin; ++i) {
    const Operand& operand = operands[i];
    if (operand.step == 0) continue;
    if (operand.data < end && begin < operand.data + length * operand.step) return false;
  }
  return true;
}

// Whether operand k's element at position i is NaN; operands at the
// positions that do not vary are float64 whatever the element type.
bool nan_at(const Operand& operand, bool float64, npy_intp i) {
  const char* p = operand.data + i * operand.step;
  if (float64) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v != v;
  }
  float v;
  std::memcpy(&v, p, sizeof v);
  return v != v;
}

// The first position whose result is NaN while no value operand there is:
// where a float loop's kernel fails by the NaN rule, which raises the
// loop's flag. -1 when there is none.
npy_intp failing_position(const std::array<Operand, max_inputs>& operands, int nin, unsigned varying,
                          const Element& element, char* results, npy_intp n) {
  const Operand output{results, element.size, {}};
  for (npy_intp i = 0; i < n; ++i) {
    if (!nan_at(output, element.type_num == NPY_DOUBLE, i)) continue;
    bool operand_nan = false;
    for (int k = 0; k < nin; ++k)
      if ((varying >> k & 1u) != 0) operand_nan = operand_nan || nan_at(operands[k], element.type_num == NPY_DOUBLE, i);
    if (!operand_nan) return i;
  }
  return -1;
}

// The operands at one position as the scalars NumPy's own call would take
// for them: Python floats, NumPy float32 scalars where the element is.
bool scalars_at(const std::array<Operand, max_inputs>& operands, int nin, unsigned varying, const Element& element,
                npy_intp i, std::array<binding::Ref, max_inputs>& scalars) {
  for (int k = 0; k < nin; ++k) {
    const Operand& operand = operands[k];
    const char* p = operand.data + i * operand.step;
    if ((varying >> k & 1u) != 0 && element.type_num == NPY_FLOAT) {
      float v;
      std::memcpy(&v, p, sizeof v);
      scalars[k] = binding::Ref(PyArrayScalar_New(Float));
      if (!scalars[k]) return false;
      PyArrayScalar_ASSIGN(scalars[k].get(), Float, v);
    } else {
      double v;
      std::memcpy(&v, p, sizeof v);
      scalars[k] = binding::Ref(PyFloat_FromDouble(v));
      if (!scalars[k]) return false;
    }
  }
  return true;
}

// Reports the flag that a direct call's loop left raised, as NumPy's call
// would have. NumPy's own call on the values of the first failing position
// raises the same flag and reports it under NumPy's error state; that the
// position fails alone is checked first by running the loop on it. Returns
// false when there is no such position (or its scalars cannot be made), and
// the whole call must go to NumPy's call; throws PythonError when NumPy's
// report is an exception.
bool report_through_one_position(PyObject* callable, PyUFuncGenericFunction function, void* loop_data,
                                 const std::array<Operand, max_inputs>& operands, int nin, unsigned varying,
                                 const Element& element, char* results, npy_intp n) {
  const npy_intp at = failing_position(operands, nin, varying, element, results, n);
  if (at < 0) return false;
  std::array<char*, max_inputs + 1> one{};
  std::array<npy_intp, max_inputs + 1> no_steps{};
  Operand scratch;
  for (int i = 0; i < nin; ++i) one[i] = operands[i].data + at * operands[i].step;
  one[nin] = reinterpret_cast<char*>(&scratch.value);
  npy_intp single = 1;
  function(one.data(), &single, no_steps.data(), loop_data);
  const bool alone_fails = status_flags_raised();
  clear_status_flags();
  std::array<binding::Ref, max_inputs> scalars;
  if (!alone_fails || !scalars_at(operands, nin, varying, element, at, scalars)) {
    PyErr_Clear();
    return false;
  }
  std::array<PyObject*, max_inputs> scalar_args{};
  for (int i = 0; i < nin; ++i) scalar_args[i] = scalars[i].get();
  binding::Ref::check(numpy_call(callable, scalar_args.data(), static_cast<std::size_t>(nin), nullptr));
  return true;
}

// What the direct entry of one ufunc needs, worked out when it is installed.
struct UfuncFacts {
  unsigned varying = 0;  // varying_positions
  int float64_loop = -1;
  int float32_loop = -1;
};

PyObject* short_call(const UfuncFacts& facts, PyObject* callable, PyObject* const* args, std::size_t nargsf,
                     PyObject* kwnames) {
  auto* ufunc = reinterpret_cast<PyUFuncObject*>(callable);
  const int nin = ufunc->nin;
  std::array<Operand, max_inputs> operands;
  npy_intp length = 0;
  PyObject* out = nullptr;
  PyArrayObject* shape = nullptr;
  if (!find_output(ufunc, args, PyVectorcall_NARGS(nargsf), kwnames, out))
    return numpy_call(callable, args, nargsf, kwnames);
  const Element element = element_of(ufunc, facts.varying, args);
  const int loop = element.type_num == NPY_FLOAT ? facts.float32_loop : facts.float64_loop;
  if (loop < 0 || !read_operands(ufunc, facts.varying, args, element, operands, length, shape) ||
      (out != nullptr && !output_fits(out, operands, nin, length, element, shape)) || status_flags_raised())
    return numpy_call(callable, args, nargsf, kwnames);

  return binding::guard<PyObject*>(nullptr, [&]() -> PyObject* {
    binding::Ref array;
    Operand result;  // a scalar call's result
    std::array<char*, max_inputs + 1> data{};
    std::array<npy_intp, max_inputs + 1> steps{};
    for (int i = 0; i < nin; ++i) {
      data[i] = operands[i].data;
      steps[i] = operands[i].step;
    }
    npy_intp n = 1;
    if (length == -1) {
      data[nin] = reinterpret_cast<char*>(&result.value);
    } else if (out != nullptr) {
      n = length;
      array = binding::Ref::borrow(out);
      data[nin] = PyArray_BYTES(reinterpret_cast<PyArrayObject*>(out));
      steps[nin] = element.size;
    } else {
      n = length;
      Py_INCREF(element.descr);  // the new array takes this reference
      array = binding::Ref::check(PyArray_NewFromDescr(&PyArray_Type, element.descr, PyArray_NDIM(shape),
                                                       PyArray_DIMS(shape), nullptr, nullptr, 0, nullptr));
      data[nin] = PyArray_BYTES(reinterpret_cast<PyArrayObject*>(array.get()));
      steps[nin] = element.size;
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
      // What the flag means is for NumPy's error state.
      clear_status_flags();
      if (!report_through_one_position(callable, function, loop_data, operands, nin, facts.varying, element,
                                       data[nin], n)) {
        array = binding::Ref();
        return numpy_call(callable, args, nargsf, kwnames);
      }
    }
    if (length != -1) return array.release();
    if (element.type_num == NPY_FLOAT) {
      PyObject* scalar = binding::Ref::check(PyArrayScalar_New(Float)).release();
      PyArrayScalar_ASSIGN(scalar, Float, result.value.float32);
      return scalar;
    }
    PyObject* scalar = binding::Ref::check(PyArrayScalar_New(Double)).release();
    PyArrayScalar_ASSIGN(scalar, Double, result.value.float64);
    return scalar;
  });
}

// Each installed ufunc gets an entry of its own, which knows its facts by
// its slot: a call then finds them without a lookup.
constexpr std::size_t entry_slots = 256;
std::array<UfuncFacts, entry_slots> facts_of_slot;
std::size_t slots_used = 0;

template <std::size_t Slot>
PyObject* slot_entry(PyObject* callable, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
  return short_call(facts_of_slot[Slot], callable, args, nargsf, kwnames);
}

template <std::size_t... Slot>
constexpr std::array<vectorcallfunc, entry_slots> make_slot_entries(std::index_sequence<Slot...>) {
  return {&slot_entry<Slot>...};
}
constexpr std::array<vectorcallfunc, entry_slots> slot_entries =
    make_slot_entries(std::make_index_sequence<entry_slots>{});

}  // namespace

void install_short_call(PyObject* ufunc) {
  PyTypeObject* type = Py_TYPE(ufunc);
  if (!PyType_HasFeature(type, Py_TPFLAGS_HAVE_VECTORCALL) || type->tp_vectorcall_offset <= 0) return;
  const auto* object = reinterpret_cast<const PyUFuncObject*>(ufunc);
  if (object->nin > max_inputs || object->nout != 1 || slots_used == entry_slots) return;
  UfuncFacts facts;
  facts.varying = varying_positions(object);
  facts.float64_loop = loop_over(object, facts.varying, NPY_DOUBLE);
  facts.float32_loop = loop_over(object, facts.varying, NPY_FLOAT);
  if (facts.float64_loop < 0) return;
  if (out_keyword == nullptr) out_keyword = PyUnicode_InternFromString("out");  // kept for the process
  if (out_keyword == nullptr) {
    PyErr_Clear();
    return;
  }
  if (float64_descr == nullptr) float64_descr = PyArray_DescrFromType(NPY_DOUBLE);  // kept for the process
  if (float32_descr == nullptr) float32_descr = PyArray_DescrFromType(NPY_FLOAT);
  if (call_offset == 0) call_offset = type->tp_vectorcall_offset;
  if (call_offset != type->tp_vectorcall_offset) return;
  vectorcallfunc& entry = call_entry(ufunc);
  if (entry == nullptr || (numpy_call != nullptr && entry != numpy_call)) return;
  numpy_call = entry;
  facts_of_slot[slots_used] = facts;
  entry = slot_entries[slots_used++];
}

}  // namespace tembrolix
