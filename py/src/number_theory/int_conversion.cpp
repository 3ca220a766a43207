#include "int_conversion.hpp"

#include <vector>

namespace tembrolix::number_theory_binding {

using binding::PythonError;
using binding::Ref;

BigNatural big_natural_from_python(PyObject* obj) {
  Ref index = Ref::check(PyNumber_Index(obj));
  PyLongObject* v = reinterpret_cast<PyLongObject*>(index.get());
  if (_PyLong_Sign(index.get()) < 0) {
    // The interpreter's own OverflowError for a negative value.
    unsigned char byte;
    if (_PyLong_AsByteArray(v, &byte, 1, /*little_endian=*/1, /*is_signed=*/0) < 0) throw PythonError{};
    binding::raise(PyExc_OverflowError, "can't convert negative int to unsigned");
  }
  std::size_t bits = _PyLong_NumBits(index.get());
  if (bits == static_cast<std::size_t>(-1) && PyErr_Occurred()) throw PythonError{};
  if (bits <= 64) {
    unsigned long long small = PyLong_AsUnsignedLongLong(index.get());
    if (small == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw PythonError{};
    return BigNatural(static_cast<std::uint64_t>(small));
  }
  std::vector<std::uint8_t> bytes((bits + 7) / 8);
  if (_PyLong_AsByteArray(v, bytes.data(), bytes.size(), /*little_endian=*/1, /*is_signed=*/0) < 0)
    throw PythonError{};
  return BigNatural::from_bytes_le(bytes.data(), bytes.size());
}

PyObject* python_int_from_big(const BigNatural& value) {
  if (auto small = value.to_u64()) return Ref::check(PyLong_FromUnsignedLongLong(*small)).release();
  std::vector<std::uint8_t> bytes = value.to_bytes_le();
  return Ref::check(_PyLong_FromByteArray(bytes.data(), bytes.size(), /*little_endian=*/1, /*is_signed=*/0))
      .release();
}

}  // namespace tembrolix::number_theory_binding
