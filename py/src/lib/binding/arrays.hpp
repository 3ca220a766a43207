// The array-binding layer over NumPy's C API: borrows of argument arrays and
// result arrays that own their buffer. NumPy's headers stay inside arrays.cpp
// and the ufunc code; users of this header see plain C++ types.
//
// Borrows. A read-only borrow and an exclusive borrow both check that the
// object is a NumPy array of exactly the element type (an equivalent
// descriptor, in native byte order), and the number of dimensions where one
// is asked for. Live borrows are kept in a process-wide table by data range:
// an exclusive borrow that overlaps any live borrow, or a read-only borrow
// that overlaps a live exclusive one, is a panic ("array already borrowed").
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "binding.hpp"
#include "slice/kernel_frame.hpp"

namespace tembrolix::binding {

// Imports NumPy's array and ufunc C-API tables on first use; a failure is a
// panic naming the capsule and the Python error behind it.
void ensure_numpy_api();

// Whether obj's type is NumPy's array type or a subtype.
bool is_numpy_array(PyObject* obj);

// The type character of an array's descriptor ('e', 'f', 'd', 'D', 'l', ...).
char array_type_char(PyObject* array);

// "'<type>' object is not an instance of 'ndarray'" (TypeError).
[[noreturn]] void raise_not_an_array(PyObject* obj);

// The TypeError "The given array is not contiguous or is misaligned."
[[noreturn]] void raise_not_contiguous();

// A borrow of a NumPy array; released (and the reference dropped) when it
// goes out of scope. T is const for a read-only borrow.
template <class T>
class ArrayBorrow {
 public:
  ArrayBorrow() = default;
  ArrayBorrow(ArrayBorrow&& other) noexcept;
  ArrayBorrow& operator=(ArrayBorrow&& other) noexcept;
  ArrayBorrow(const ArrayBorrow&) = delete;
  ArrayBorrow& operator=(const ArrayBorrow&) = delete;
  ~ArrayBorrow();

  PyObject* array() const { return array_; }
  int ndim() const { return ndim_; }
  const std::intptr_t* shape() const { return shape_; }
  const std::intptr_t* strides() const { return strides_; }  // in bytes
  std::size_t size() const { return size_; }                 // product of the dimensions
  T* data() const { return data_; }

  // The elements as one slice: empty for an empty array; otherwise the array
  // must be aligned and C- or Fortran-contiguous, else the TypeError of
  // raise_not_contiguous.
  std::span<T> as_slice() const;

 private:
  template <class U>
  friend ArrayBorrow<U> make_borrow(PyObject*, int, bool);
  PyObject* array_ = nullptr;
  T* data_ = nullptr;
  std::size_t size_ = 0;
  int ndim_ = 0;
  const std::intptr_t* shape_ = nullptr;
  const std::intptr_t* strides_ = nullptr;
  std::size_t borrow_id_ = 0;
};

// Element types that arrays are made of or borrowed as: float16, float,
// double, complex64, complex128, std::int64_t, std::uint64_t, bool.

// A shared borrow of a one-dimensional array of exactly element type T.
template <class T>
ArrayBorrow<const T> borrow_array_readonly_1d(PyObject* obj);

// A shared borrow of an array of element type T with any number of dimensions.
template <class T>
ArrayBorrow<const T> borrow_array_readonly(PyObject* obj);

// An exclusive borrow of an array of element type T with any number of
// dimensions; a read-only array or one already borrowed is a panic.
template <class T>
ArrayBorrow<T> borrow_array_readwrite(PyObject* obj);

// A new one-dimensional array that takes over the vector's buffer (no copy);
// the array owns it through its base object. (bool results come in an
// OutputVector: std::vector<bool> holds no plain buffer.)
template <class T>
PyObject* new_array_from_vec(std::vector<T>&& values);
template <class T>
PyObject* new_array_from_vec(OutputVector<T>&& values);

// A new row-major array of the given shape over the vector's buffer.
template <class T>
PyObject* new_shaped_array_from_vec(std::vector<T>&& values, std::span<const std::intptr_t> shape);

// Whether obj is a NumPy array of float64 in native byte order.
bool is_float64_array(PyObject* obj);

// NumPy's own conversion of any object to a float64 array (any number of
// dimensions, unsafe casts allowed): a new reference, or PythonError with
// NumPy's exception.
Ref float64_array_from_any(PyObject* obj);

// A new row-major float64 array of the shape whose elements the caller
// writes through *data; MemoryError (PythonError) when it cannot be had.
Ref new_float64_array(std::span<const std::intptr_t> shape, double** data);

}  // namespace tembrolix::binding
