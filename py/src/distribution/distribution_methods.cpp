// The methods pdf, cdf, quantile and sample of Distribution.
//
// pdf, cdf and quantile turn their argument into a float64 array of any
// shape, run the distribution's kernel once over all of its elements in
// row-major order and return an array of that shape (a float for a
// zero-dimensional argument). sample builds a fresh generator from the seed
// (or from system entropy), then draws one float or an array of shape `size`.
#include <cstdint>
#include <limits>
#include <vector>

#include "binding/arrays.hpp"
#include "distribution/kernels.hpp"
#include "distribution/samplers.hpp"
#include "distribution_object.hpp"

namespace tembrolix::distribution_binding {

namespace {

using binding::Ref;
using distribution::SampleRng;

// The conversion failures that make the sequence step give way to NumPy's
// conversion; anything else (KeyboardInterrupt, MemoryError) passes on.
bool conversion_failure_pending() {
  return PyErr_ExceptionMatches(PyExc_TypeError) || PyErr_ExceptionMatches(PyExc_ValueError) ||
         PyErr_ExceptionMatches(PyExc_OverflowError);
}

// Runs `attempt`; a conversion failure is dropped (false), anything else
// passes on.
template <class F>
bool attempt_conversion(F&& attempt) {
  try {
    attempt();
    return true;
  } catch (const binding::PythonError&) {
    if (!conversion_failure_pending()) throw;
    PyErr_Clear();
    return false;
  }
}

// A sequence whose items all convert with float() as a new 1-D array; null
// when some step fails with a conversion failure.
Ref float64_array_from_sequence(PyObject* obj) {
  Ref array;
  attempt_conversion([&] {
    const Py_ssize_t n = PySequence_Size(obj);
    if (n < 0) binding::throw_pending_error();
    std::vector<double> values(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
      Ref item = Ref::check(PySequence_GetItem(obj, i));
      values[static_cast<std::size_t>(i)] = binding::to_double(item.get());
    }
    array = Ref(binding::new_array_from_vec(std::move(values)));
  });
  return array;
}

// The argument as a float64 array: a native float64 array as it is; else a
// sequence of numbers (not a str, and not a NumPy array, whose rows would
// convert one by one and lose the shape); else NumPy's own conversion, whose
// failure is noted with the parameter.
binding::ArrayBorrow<const double> float64_arraylike(PyObject* obj, const char* parameter) {
  if (binding::is_float64_array(obj)) return binding::borrow_array_readonly<double>(obj);
  if (!PyUnicode_Check(obj) && !binding::is_numpy_array(obj) && PySequence_Check(obj)) {
    Ref array = float64_array_from_sequence(obj);
    if (array) return binding::borrow_array_readonly<double>(array.get());
  }
  Ref array = binding::while_processing(parameter, [&] { return binding::float64_array_from_any(obj); });
  return binding::borrow_array_readonly<double>(array.get());
}

// Whether a view is row-major contiguous (dimensions of length 1 have any
// stride) with aligned data.
bool is_row_major(const binding::ArrayBorrow<const double>& a) {
  if (reinterpret_cast<std::uintptr_t>(a.data()) % alignof(double) != 0) return false;
  std::intptr_t expected = sizeof(double);
  for (int d = a.ndim() - 1; d >= 0; --d) {
    if (a.shape()[d] == 0) return true;
    if (a.shape()[d] != 1 && a.strides()[d] != expected) return false;
    expected *= a.shape()[d];
  }
  return true;
}

// The elements of a strided view in row-major order.
std::vector<double> row_major_copy(const binding::ArrayBorrow<const double>& a) {
  std::vector<double> out(a.size());
  if (a.size() == 0) return out;
  const int ndim = a.ndim();
  std::vector<std::intptr_t> index(static_cast<std::size_t>(ndim), 0);
  const char* base = reinterpret_cast<const char*>(a.data());
  const std::intptr_t inner = ndim > 0 ? a.shape()[ndim - 1] : 1;
  const std::intptr_t inner_stride = ndim > 0 ? a.strides()[ndim - 1] : 0;
  std::size_t k = 0;
  for (;;) {
    const char* p = base;
    for (int d = 0; d + 1 < ndim; ++d) p += index[d] * a.strides()[d];
    for (std::intptr_t i = 0; i < inner; ++i) {
      double v;
      std::memcpy(&v, p + i * inner_stride, sizeof v);
      out[k++] = v;
    }
    int d = ndim - 2;
    while (d >= 0 && ++index[d] == a.shape()[d]) index[d--] = 0;
    if (d < 0) break;
  }
  return out;
}

using Kernel = bool (*)(const void*, const SliceOrScalar<double>*, std::size_t, OutputVector<double>&);

// One kernel call over all the elements.
PyObject* evaluate(PyObject* self, const char* method, const char* parameter, Kernel kernel, PyObject* const* args,
                   Py_ssize_t nargs, PyObject* kwnames) {
  const binding::Signature signature{method, {parameter}, 1};
  auto [x_obj] = binding::extract_arguments<1>(signature, args, nargs, kwnames);
  const binding::ArrayBorrow<const double> x = float64_arraylike(x_obj, parameter);
  const distribution::Distribution value = distribution_of(self);
  const std::size_t count = x.size();

  std::vector<double> copy;
  const double* input = x.data();
  if (!is_row_major(x)) {
    copy = row_major_copy(x);
    input = copy.data();
  }
  const SliceOrScalar<double> operand = SliceOrScalar<double>::slice(input, count);

  if (x.ndim() == 0) {
    double result;
    OutputVector<double> out = OutputVector<double>::over(&result, 1);
    kernel(&value, &operand, 1, out);
    return binding::new_float(result);
  }
  double* data = nullptr;
  Ref result = binding::new_float64_array({x.shape(), static_cast<std::size_t>(x.ndim())}, &data);
  OutputVector<double> out = OutputVector<double>::over(data, count);
  kernel(&value, &operand, count, out);
  check(out.size() == count && (count == 0 || out.data() == data), "one result for each item");
  return result.release();
}

// ---------------------------------------------------------------------------
// sample.

SampleRng generator_for(PyObject* seed) {
  if (!seed || seed == Py_None) return SampleRng::from_entropy();
  return SampleRng::from_seed(binding::while_processing("seed", [&] { return binding::to_uint64(seed); }));
}

struct SampleShape {
  std::vector<std::intptr_t> dims;
  std::size_t count = 0;
};

SampleShape shape_of(const std::vector<std::uint64_t>& dims) {
  // The element count is checked before anything is allocated: the product
  // of the non-zero lengths must fit a signed size.
  constexpr std::uint64_t largest = static_cast<std::uint64_t>(std::numeric_limits<std::intptr_t>::max());
  SampleShape shape;
  std::uint64_t nonzero_product = 1;
  for (std::uint64_t d : dims) {
    if (d == 0) continue;
    if (d > largest / nonzero_product) panic("the sample shape has more elements than memory can address");
    nonzero_product *= d;
  }
  shape.count = 1;
  for (std::uint64_t d : dims) {
    shape.dims.push_back(static_cast<std::intptr_t>(d));
    shape.count *= static_cast<std::size_t>(d);
  }
  return shape;
}

// The shape of `size`: one unsigned integer, or a sequence of them.
SampleShape sample_shape(PyObject* size) {
  std::uint64_t single = 0;
  if (attempt_conversion([&] { single = binding::to_uint64(size); })) return shape_of({single});
  if (PyUnicode_Check(size)) binding::raise(PyExc_TypeError, "'str' object cannot be converted to a shape");
  if (!PySequence_Check(size)) {
    static PyObject* sequence_type = nullptr;
    if (!sequence_type) {
      Ref abc = Ref::check(PyImport_ImportModule("collections.abc"));
      sequence_type = Ref::check(PyObject_GetAttrString(abc.get(), "Sequence")).release();
    }
    const int is_sequence = PyObject_IsInstance(size, sequence_type);
    if (is_sequence < 0) binding::throw_pending_error();
    if (!is_sequence)
      binding::raise(PyExc_TypeError, "'" + binding::type_qualname(size) + "' object cannot be converted to 'Sequence'");
  }
  const Py_ssize_t n = PySequence_Size(size);
  if (n < 0) binding::throw_pending_error();
  std::vector<std::uint64_t> dims(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    Ref item = Ref::check(PySequence_GetItem(size, i));
    dims[static_cast<std::size_t>(i)] = binding::to_uint64(item.get());
  }
  return shape_of(dims);
}

}  // namespace

PyObject* pdf(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return evaluate(self, "Distribution.pdf", "x", distribution::distribution_pdf_kernel, args, nargs, kwnames);
}

PyObject* cdf(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return evaluate(self, "Distribution.cdf", "x", distribution::distribution_cdf_kernel, args, nargs, kwnames);
}

PyObject* quantile(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return evaluate(self, "Distribution.quantile", "p", distribution::distribution_quantile_kernel, args, nargs,
                  kwnames);
}

PyObject* sample(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const binding::Signature signature{"Distribution.sample", {"size", "seed"}, 0};
  auto [size, seed] = binding::extract_arguments<2>(signature, args, nargs, kwnames);
  const distribution::Distribution value = distribution_of(self);
  // The generator first, so that a bad seed is reported before a bad size.
  SampleRng rng = generator_for(seed);
  if (!size || size == Py_None) return binding::new_float(distribution::sample_one(value, rng));
  const SampleShape shape = sample_shape(size);
  double* data = nullptr;
  Ref result = binding::new_float64_array(shape.dims, &data);
  distribution::sample_fill(value, rng, data, shape.count);
  return result.release();
}

}  // namespace tembrolix::distribution_binding
