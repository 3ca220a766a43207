#define TEMBROLIX_IMPORTS_NUMPY
#include "arrays.hpp"

#include <algorithm>
#include <memory>

#include "numpy_api.hpp"

namespace tembrolix::binding {

namespace {

std::string pending_error_description() {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  std::string text = "no Python error is set";
  if (type) {
    PyErr_NormalizeException(&type, &value, &traceback);
    Ref repr(PyObject_Repr(value ? value : type));
    const char* utf8 = repr ? PyUnicode_AsUTF8(repr.get()) : nullptr;
    text = utf8 ? utf8 : "an error that cannot be shown";
    PyErr_Clear();
  }
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  return text;
}

template <class T>
constexpr int type_number() {
  using U = std::remove_const_t<T>;
  if constexpr (std::is_same_v<U, float16>) return NPY_HALF;
  else if constexpr (std::is_same_v<U, float>) return NPY_FLOAT;
  else if constexpr (std::is_same_v<U, double>) return NPY_DOUBLE;
  else if constexpr (std::is_same_v<U, complex64>) return NPY_CFLOAT;
  else if constexpr (std::is_same_v<U, complex128>) return NPY_CDOUBLE;
  else if constexpr (std::is_same_v<U, std::int64_t>) return NPY_INT64;
  else if constexpr (std::is_same_v<U, std::uint64_t>) return NPY_UINT64;
  else if constexpr (std::is_same_v<U, bool>) return NPY_BOOL;
  else static_assert(sizeof(U) == 0, "no NumPy element type for T");
}

// Live borrows, by the byte range they cover. The interpreter lock guards it.
struct BorrowEntry {
  std::size_t id;
  const char* begin;
  const char* end;
  bool exclusive;
};
std::vector<BorrowEntry> borrow_table;
std::size_t next_borrow_id = 1;

// The bytes an array's elements occupy: from its lowest to past its highest.
std::pair<const char*, const char*> byte_range(PyArrayObject* array) {
  const int ndim = PyArray_NDIM(array);
  const npy_intp* shape = PyArray_DIMS(array);
  const npy_intp* strides = PyArray_STRIDES(array);
  const char* data = PyArray_BYTES(array);
  npy_intp low = 0, high = 0;
  for (int d = 0; d < ndim; ++d) {
    if (shape[d] == 0) return {data, data};
    npy_intp extent = (shape[d] - 1) * strides[d];
    (extent < 0 ? low : high) += extent;
  }
  return {data + low, data + high + PyArray_ITEMSIZE(array)};
}

std::size_t register_borrow(PyArrayObject* array, bool exclusive) {
  auto [begin, end] = byte_range(array);
  if (begin != end) {
    for (const BorrowEntry& entry : borrow_table) {
      bool overlaps = entry.begin < end && begin < entry.end;
      if (overlaps && (exclusive || entry.exclusive)) panic("the array is already borrowed");
    }
  }
  std::size_t id = next_borrow_id++;
  borrow_table.push_back({id, begin, end, exclusive});
  return id;
}

void release_borrow(std::size_t id) {
  auto it = std::find_if(borrow_table.begin(), borrow_table.end(), [id](const BorrowEntry& e) { return e.id == id; });
  if (it != borrow_table.end()) borrow_table.erase(it);
}

template <class T>
void vector_capsule_destructor(PyObject* capsule) {
  delete static_cast<T*>(PyCapsule_GetPointer(capsule, nullptr));
}

// A new 1-D or n-D array over `data`, owned through a capsule holding `owner`.
template <class T, class Owner>
PyObject* array_over(std::unique_ptr<Owner> owner, T* data, int ndim, const npy_intp* shape) {
  ensure_numpy_api();
  Ref capsule = Ref::check(PyCapsule_New(owner.get(), nullptr, vector_capsule_destructor<Owner>));
  owner.release();
  PyArray_Descr* descr = PyArray_DescrFromType(type_number<T>());
  if (!descr) throw_pending_error();
  // An empty array still gets a valid pointer so NumPy does not allocate.
  static T empty_storage[1];
  void* storage = data ? static_cast<void*>(data) : static_cast<void*>(empty_storage);
  Ref array = Ref::check(PyArray_NewFromDescr(&PyArray_Type, descr, ndim, const_cast<npy_intp*>(shape), nullptr,
                                              storage, NPY_ARRAY_CARRAY, nullptr));
  if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(array.get()), capsule.release()) < 0)
    throw_pending_error();
  return array.release();
}

}  // namespace

void ensure_numpy_api() {
  if (!PyArray_API && _import_array() < 0)
    panic("the NumPy array API capsule is not accessible: " + pending_error_description());
  if (!PyUFunc_API && _import_umath() < 0)
    panic("the NumPy ufunc API capsule is not accessible: " + pending_error_description());
}

bool is_numpy_array(PyObject* obj) {
  ensure_numpy_api();
  return PyArray_Check(obj);
}

char array_type_char(PyObject* array) {
  return PyArray_DESCR(reinterpret_cast<PyArrayObject*>(array))->type;
}

void raise_not_an_array(PyObject* obj) {
  ensure_numpy_api();
  raise_not_an_instance(obj, "ndarray");
}

void raise_not_contiguous() { raise(PyExc_TypeError, "The given array is not contiguous or is misaligned."); }

template <class T>
ArrayBorrow<T>::ArrayBorrow(ArrayBorrow&& other) noexcept
    : array_(std::exchange(other.array_, nullptr)),
      data_(other.data_),
      size_(other.size_),
      ndim_(other.ndim_),
      shape_(other.shape_),
      strides_(other.strides_),
      borrow_id_(std::exchange(other.borrow_id_, 0)) {}

template <class T>
ArrayBorrow<T>& ArrayBorrow<T>::operator=(ArrayBorrow&& other) noexcept {
  std::swap(array_, other.array_);
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(ndim_, other.ndim_);
  std::swap(shape_, other.shape_);
  std::swap(strides_, other.strides_);
  std::swap(borrow_id_, other.borrow_id_);
  return *this;
}

template <class T>
ArrayBorrow<T>::~ArrayBorrow() {
  if (borrow_id_) release_borrow(borrow_id_);
  Py_XDECREF(array_);
}

template <class T>
std::span<T> ArrayBorrow<T>::as_slice() const {
  if (size_ == 0) return {};
  auto* array = reinterpret_cast<PyArrayObject*>(array_);
  const bool aligned = reinterpret_cast<std::uintptr_t>(data_) % alignof(T) == 0;
  if (!aligned || !(PyArray_IS_C_CONTIGUOUS(array) || PyArray_IS_F_CONTIGUOUS(array))) raise_not_contiguous();
  return {data_, size_};
}

// ndim < 0: any number of dimensions.
template <class U>
ArrayBorrow<U> make_borrow(PyObject* obj, int ndim, bool exclusive) {
  using T = std::remove_const_t<U>;
  ensure_numpy_api();
  if (!PyArray_Check(obj)) raise_not_an_array(obj);
  auto* array = reinterpret_cast<PyArrayObject*>(obj);
  PyArray_Descr* wanted = PyArray_DescrFromType(type_number<T>());
  if (!wanted) throw_pending_error();
  const bool same_type = PyArray_EquivTypes(PyArray_DESCR(array), wanted) && PyArray_ISNOTSWAPPED(array);
  Py_DECREF(wanted);
  if (!same_type || (ndim >= 0 && PyArray_NDIM(array) != ndim)) raise_not_an_array(obj);
  if (exclusive && !PyArray_ISWRITEABLE(array)) panic("the array is not writeable");

  ArrayBorrow<U> borrow;
  borrow.borrow_id_ = register_borrow(array, exclusive);
  Py_INCREF(obj);
  borrow.array_ = obj;
  borrow.data_ = reinterpret_cast<U*>(PyArray_DATA(array));
  borrow.ndim_ = PyArray_NDIM(array);
  borrow.shape_ = PyArray_DIMS(array);
  borrow.strides_ = PyArray_STRIDES(array);
  borrow.size_ = static_cast<std::size_t>(PyArray_SIZE(array));
  return borrow;
}

template <class T>
ArrayBorrow<const T> borrow_array_readonly_1d(PyObject* obj) {
  return make_borrow<const T>(obj, 1, false);
}

template <class T>
ArrayBorrow<const T> borrow_array_readonly(PyObject* obj) {
  return make_borrow<const T>(obj, -1, false);
}

template <class T>
ArrayBorrow<T> borrow_array_readwrite(PyObject* obj) {
  return make_borrow<T>(obj, -1, true);
}

template <class T>
PyObject* new_array_from_vec(std::vector<T>&& values) {
  auto owner = std::make_unique<std::vector<T>>(std::move(values));
  npy_intp length = static_cast<npy_intp>(owner->size());
  T* data = owner->data();
  return array_over(std::move(owner), data, 1, &length);
}

template <class T>
PyObject* new_array_from_vec(OutputVector<T>&& values) {
  auto owner = std::make_unique<OutputVector<T>>(std::move(values));
  npy_intp length = static_cast<npy_intp>(owner->size());
  T* data = owner->data();
  return array_over(std::move(owner), data, 1, &length);
}

template <class T>
PyObject* new_shaped_array_from_vec(std::vector<T>&& values, std::span<const std::intptr_t> shape) {
  std::size_t expected = 1;
  for (std::intptr_t d : shape) expected *= static_cast<std::size_t>(d);
  check(expected == values.size(), "the array shape does not match the number of values");
  auto owner = std::make_unique<std::vector<T>>(std::move(values));
  T* data = owner->data();
  return array_over(std::move(owner), data, static_cast<int>(shape.size()), shape.data());
}

bool is_float64_array(PyObject* obj) {
  ensure_numpy_api();
  if (!PyArray_Check(obj)) return false;
  auto* array = reinterpret_cast<PyArrayObject*>(obj);
  return PyArray_TYPE(array) == NPY_DOUBLE && PyArray_ISNOTSWAPPED(array);
}

Ref float64_array_from_any(PyObject* obj) {
  ensure_numpy_api();
  PyArray_Descr* descr = PyArray_DescrFromType(NPY_DOUBLE);  // stolen by PyArray_FromAny
  if (!descr) throw_pending_error();
  return Ref::check(PyArray_FromAny(obj, descr, 0, 0, NPY_ARRAY_FORCECAST, nullptr));
}

Ref new_float64_array(std::span<const std::intptr_t> shape, double** data) {
  ensure_numpy_api();
  Ref array = Ref::check(PyArray_SimpleNew(static_cast<int>(shape.size()), const_cast<npy_intp*>(shape.data()),
                                           NPY_DOUBLE));
  *data = static_cast<double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array.get())));
  return array;
}

#define TEMBROLIX_ARRAY_TYPE(T)                                                                       \
  template class ArrayBorrow<const T>;                                                                \
  template class ArrayBorrow<T>;                                                                      \
  template ArrayBorrow<const T> borrow_array_readonly_1d<T>(PyObject*);                               \
  template ArrayBorrow<const T> borrow_array_readonly<T>(PyObject*);                                  \
  template ArrayBorrow<T> borrow_array_readwrite<T>(PyObject*);                                       \
  template PyObject* new_array_from_vec<T>(OutputVector<T>&&);

#define TEMBROLIX_VECTOR_TYPE(T)                                                                      \
  TEMBROLIX_ARRAY_TYPE(T)                                                                             \
  template PyObject* new_array_from_vec<T>(std::vector<T>&&);                                         \
  template PyObject* new_shaped_array_from_vec<T>(std::vector<T>&&, std::span<const std::intptr_t>);

TEMBROLIX_VECTOR_TYPE(float16)
TEMBROLIX_VECTOR_TYPE(float)
TEMBROLIX_VECTOR_TYPE(double)
TEMBROLIX_VECTOR_TYPE(complex64)
TEMBROLIX_VECTOR_TYPE(complex128)
TEMBROLIX_VECTOR_TYPE(std::int64_t)
TEMBROLIX_VECTOR_TYPE(std::uint64_t)
TEMBROLIX_ARRAY_TYPE(bool)

}  // namespace tembrolix::binding
