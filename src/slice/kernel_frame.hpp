// The kernel frame: how a chunk kernel receives its operands and appends its
// results. Every elementwise kernel of the library has one of the forms below;
// the ufunc inner loops, the float16 path and the complex drivers call them.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <source_location>
#include <type_traits>
#include <utility>

#include "../panic.hpp"

// Marks a kernel whose loops the compiler vectorises: one build for the
// baseline processor and one for x86-64-v3 (AVX2), picked at load time. Only
// for code whose results do not depend on the vector width: with contraction
// off, the wider lanes perform the same roundings as the narrow ones.
// Caution: g++ 12 still fuses an alternating a*b - c*d, a*b + c*d pair (the
// complex product) into vfmaddsub in the x86-64-v3 build, contraction off or
// not; check the disassembly of such kernels for vfm* before marking them.
// Defining TEMBROLIX_NO_VECTOR_CLONES builds the baseline only (to test it).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__ELF__) && \
    !defined(TEMBROLIX_NO_VECTOR_CLONES)
#define TEMBROLIX_VECTOR_CLONES __attribute__((target_clones("default", "arch=x86-64-v3")))
#else
#define TEMBROLIX_VECTOR_CLONES
#endif

// TEMBROLIX_VECTOR_CLONES with everything the function calls inlined into
// each build: for scalar code whose speed depends on fma being one
// instruction (the baseline build calls the C library's fma) and for
// kernels whose element rule is a lambda.
#define TEMBROLIX_SCALAR_CLONES TEMBROLIX_VECTOR_CLONES __attribute__((flatten))
// An element rule written as a lambda, inlined into the frame that runs it.
#define TEMBROLIX_ELEMENT_LAMBDA __attribute__((always_inline))

namespace tembrolix {

using float16 = _Float16;
// Storage of complex elements: interleaved (re, im) pairs, the layout of
// NumPy's complex64 and complex128. Only read and written part by part; the
// complex functions compute on ComplexParts below.
using complex64 = std::complex<float>;
using complex128 = std::complex<double>;

// A complex value as the complex functions compute with it: two plain parts,
// every product and quotient written out. std::complex arithmetic is not
// used for these: GCC's complex multiply and divide recover infinities from
// NaN parts and rescale (C99 Annex G), which changes results the formulas
// here fix to the last bit.
template <class T>
struct ComplexParts {
  T re;
  T im;
};

template <class T>
inline ComplexParts<T> parts_of(std::complex<T> z) {
  return {z.real(), z.imag()};
}

template <class T>
inline std::complex<T> stored(ComplexParts<T> z) {
  return {z.re, z.im};
}

// Chunks handed to a kernel by the inner loops never exceed this many elements.
inline constexpr std::size_t chunk_size = 4096;

// One operand of one chunk: count contiguous elements, or one value that
// stands for every position (data is null then).
template <class T>
struct SliceOrScalar {
  const T* data = nullptr;
  std::size_t count = 0;
  T value{};

  static SliceOrScalar slice(const T* elements, std::size_t n) { return {elements, n, T{}}; }
  static SliceOrScalar scalar(T v) { return {nullptr, 0, v}; }

  bool is_scalar() const { return data == nullptr; }

  // The element at position i; a scalar gives its value everywhere.
  T at(std::size_t i) const { return data ? data[i] : value; }

  // The first n elements of a slice.
  const T* first(std::size_t n, std::source_location where = std::source_location::current()) const {
    check(data != nullptr && n <= count, "slice operand shorter than the chunk", where);
    return data;
  }

  // Positions [start, start + n); a scalar stays a scalar.
  SliceOrScalar sub(std::size_t start, std::size_t n,
                    std::source_location where = std::source_location::current()) const {
    if (!data) return *this;
    check(start <= count && n <= count - start, "slice operand shorter than the chunk", where);
    return slice(data + start, n);
  }
};

// The growable output vector of a kernel. Kernels append to it; callers size
// it so that no growth happens inside a loop. Storage is left uninitialised
// until written, and exhausted memory ends the process. A vector made with
// `over` borrows the caller's memory, so that a kernel writes straight into
// the destination; should it grow past that memory, it moves its elements
// into storage of its own (the caller then sees data() change).
template <class T>
class OutputVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  OutputVector() = default;
  explicit OutputVector(std::size_t capacity) { reserve(capacity); }
  OutputVector(const OutputVector&) = delete;
  OutputVector& operator=(const OutputVector&) = delete;
  OutputVector(OutputVector&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        owned_(std::exchange(other.owned_, true)) {}
  OutputVector& operator=(OutputVector&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(owned_, other.owned_);
    return *this;
  }
  ~OutputVector() {
    if (owned_) std::free(data_);
  }

  // An empty vector over `capacity` elements of the caller's memory, which
  // must outlive it; it is not freed.
  static OutputVector over(T* memory, std::size_t capacity) {
    OutputVector v;
    v.data_ = memory;
    v.capacity_ = capacity;
    v.owned_ = false;
    return v;
  }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }

  void clear() { size_ = 0; }

  // Makes room for at least `capacity` elements in all.
  void reserve(std::size_t capacity) {
    if (!try_reserve(capacity)) abort_allocation_failure(bytes_for(capacity, sizeof(T)));
  }

  // reserve for entry points, whose callers can take an error: exhausted
  // memory throws AllocationFailure naming `what_for` instead of ending the
  // process.
  void reserve_or_throw(std::size_t capacity, const char* what_for) {
    if (!try_reserve(capacity)) throw_allocation_failure(what_for, bytes_for(capacity, sizeof(T)));
  }

  // Appends n uninitialised elements and returns the first of them.
  T* append(std::size_t n) {
    if (n > capacity_ - size_) grow_for(n);
    T* first = data_ + size_;
    size_ += n;
    return first;
  }

  void push_back(T value) { *append(1) = value; }

  // Drops elements beyond n (n <= size()).
  void truncate(std::size_t n) { size_ = n; }

 private:
  bool try_reserve(std::size_t capacity) noexcept {
    if (capacity <= capacity_) return true;
    if (capacity > SIZE_MAX / sizeof(T)) return false;
    std::size_t bytes = capacity * sizeof(T);
    void* grown = owned_ ? std::realloc(data_, bytes) : std::malloc(bytes);
    if (!grown) return false;
    if (!owned_ && size_ != 0) std::memcpy(grown, data_, size_ * sizeof(T));
    data_ = static_cast<T*>(grown);
    capacity_ = capacity;
    owned_ = true;
    return true;
  }

  void grow_for(std::size_t n) {
    std::size_t wanted = size_ + n;
    std::size_t doubled = capacity_ > SIZE_MAX / 2 ? SIZE_MAX : capacity_ * 2;
    reserve(wanted > doubled ? wanted : doubled);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool owned_ = true;
};

// (environment, operands, count, output) -> validity flag. The environment is
// the effective tolerance (one double) for tolerant kernels and is not read by
// the others.
template <class In, class Out = In>
using ElementKernel = bool (*)(const void* environment, const SliceOrScalar<In>* operands, std::size_t count,
                               OutputVector<Out>& out);

// add and multiply: two operands, no environment, no flag.
template <class T>
using AddMulKernel = void (*)(const SliceOrScalar<T>* operands, std::size_t count, OutputVector<T>& out);

// Chunk sum or product: `exists` is false only for an int64 overflow.
template <class T>
struct ReduceResult {
  bool exists;
  T value;
};
template <class T>
using SumKernel = ReduceResult<T> (*)(const T* data, std::size_t count);
// Chunk maximum or minimum.
template <class T>
using ExtremumKernel = T (*)(const T* data, std::size_t count);
// Running reduction: appends count running results, the first being
// initial op x0 (x0 alone without an initial value).
template <class T>
using AccumulateKernel = bool (*)(const T* data, std::size_t count, bool has_initial, T initial,
                                  OutputVector<T>& out);

// ---------------------------------------------------------------------------
// NaN tests and the flag variants.

template <class T>
inline bool is_nan(T x) {
  if constexpr (std::is_integral_v<T>) {
    return false;
  } else if constexpr (std::is_same_v<T, complex64> || std::is_same_v<T, complex128>) {
    return x.real() != x.real() || x.imag() != x.imag();
  } else if constexpr (std::is_same_v<T, ComplexParts<float>> || std::is_same_v<T, ComplexParts<double>>) {
    return x.re != x.re || x.im != x.im;
  } else {
    return x != x;
  }
}

// Second pass of the NaN rule: false at the first position whose result is
// NaN while no operand there is NaN.
template <class In, class Out>
bool nan_rule_rescan(const Out* results, const SliceOrScalar<In>* operands, std::size_t arity,
                     std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!is_nan(results[i])) continue;
    bool excused = false;
    for (std::size_t k = 0; k < arity; ++k) excused |= is_nan(operands[k].at(i));
    if (!excused) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Operand-case dispatch. `op` is the element rule; each operand case gets its
// own loop with no test inside it. The all-scalar case computes once and
// fills. Results go to `out` starting at its current length. The maps inline
// into their caller (a kernel compiled per target with
// TEMBROLIX_VECTOR_CLONES gets vector loops of each width), and the restrict
// pointers let g++ vectorise them without runtime overlap checks: the inner
// loops never hand a kernel an output that overlaps an input (in-place use
// goes through their scratch).

// How many of the first `count` elements at r lie before its first 32-byte
// boundary. The kernels of the cheapest rules (add, multiply, fmax, fmin)
// take those one by one, so that none of their vector stores straddles two
// cache lines, which would cost as much as the arithmetic.
template <class T>
inline std::size_t before_store_boundary(const T* r, std::size_t count) {
  const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(r) % 32;
  const std::size_t head = misalignment == 0 ? 0 : (32 - misalignment) / sizeof(T);
  return head < count ? head : count;
}

template <class In, class Out, class Op>
[[gnu::always_inline]] inline Out* map_unary(const SliceOrScalar<In>* operands, std::size_t count,
                                             OutputVector<Out>& out, Op op) {
  const SliceOrScalar<In>& a = operands[0];
  const In* __restrict x = a.is_scalar() ? nullptr : a.first(count);
  Out* __restrict r = out.append(count);
  if (!x) {
    Out v = op(a.value);
    for (std::size_t i = 0; i < count; ++i) r[i] = v;
  } else {
    for (std::size_t i = 0; i < count; ++i) r[i] = op(x[i]);
  }
  return r;
}

template <class In, class Out, class Op>
[[gnu::always_inline]] inline Out* map_binary(const SliceOrScalar<In>* operands, std::size_t count,
                                              OutputVector<Out>& out, Op op) {
  const SliceOrScalar<In>& a = operands[0];
  const SliceOrScalar<In>& b = operands[1];
  const In* __restrict x = a.is_scalar() ? nullptr : a.first(count);
  const In* __restrict y = b.is_scalar() ? nullptr : b.first(count);
  Out* __restrict r = out.append(count);
  if (x && y) {
    for (std::size_t i = 0; i < count; ++i) r[i] = op(x[i], y[i]);
  } else if (x) {
    const In yv = b.value;
    for (std::size_t i = 0; i < count; ++i) r[i] = op(x[i], yv);
  } else if (y) {
    const In xv = a.value;
    for (std::size_t i = 0; i < count; ++i) r[i] = op(xv, y[i]);
  } else {
    Out v = op(a.value, b.value);
    for (std::size_t i = 0; i < count; ++i) r[i] = v;
  }
  return r;
}

// Position by position over three operands, no all-scalar shortcut.
template <class In, class Out, class Op>
inline Out* map_ternary(const SliceOrScalar<In>* operands, std::size_t count, OutputVector<Out>& out, Op op) {
  for (std::size_t k = 0; k < 3; ++k)
    if (!operands[k].is_scalar()) operands[k].first(count);
  Out* r = out.append(count);
  for (std::size_t i = 0; i < count; ++i) r[i] = op(operands[0].at(i), operands[1].at(i), operands[2].at(i));
  return r;
}

// The NaN rule over results just appended by one of the maps above.
template <class In, class Out>
inline bool nan_rule(const Out* results, const SliceOrScalar<In>* operands, std::size_t arity, std::size_t count) {
  bool all_numbers = true;
  for (std::size_t i = 0; i < count; ++i) all_numbers &= !is_nan(results[i]);
  return all_numbers || nan_rule_rescan(results, operands, arity, count);
}

// ---------------------------------------------------------------------------
// Whole kernels. A kernel of the unary or two-operand form is one call of a
// frame below with its element rule; operand lengths are checked before any
// element is computed, results are appended after what the output already
// holds, and count may be anything (the ufunc loops pass at most 4096, the
// distribution methods whole arrays).

// With the NaN rule: false only where a result is NaN and no input there is.
// Inlined like the maps, so that a kernel built per target gets its loops.
template <class In, class Out, class Op>
[[gnu::always_inline]] inline bool unary_frame(const SliceOrScalar<In>* operands, std::size_t count,
                                               OutputVector<Out>& out, Op op) {
  const Out* r = map_unary(operands, count, out, op);
  return nan_rule(r, operands, 1, count);
}

template <class In, class Out, class Op>
inline bool binary_frame(const SliceOrScalar<In>* operands, std::size_t count, OutputVector<Out>& out, Op op) {
  const Out* r = map_binary(operands, count, out, op);
  return nan_rule(r, operands, 2, count);
}

// Without the rescan: for kernels that cannot fail, the results are not looked at.
template <class In, class Out, class Op>
inline bool unary_frame_without_rescan(const SliceOrScalar<In>* operands, std::size_t count,
                                       OutputVector<Out>& out, Op op) {
  map_unary(operands, count, out, op);
  return true;
}

template <class In, class Out, class Op>
inline bool binary_frame_without_rescan(const SliceOrScalar<In>* operands, std::size_t count,
                                        OutputVector<Out>& out, Op op) {
  map_binary(operands, count, out, op);
  return true;
}

// With an environment: `op(environment, x)`. The environment is read through
// a reference taken once per call; a kernel that selects among several rules
// by a field of it does so before calling the frame, once per call, and
// passes a rule with the field's parameters in scope.
template <class Env, class In, class Out, class Op>
inline bool unary_frame_with_environment(const void* environment, const SliceOrScalar<In>* operands,
                                         std::size_t count, OutputVector<Out>& out, Op op) {
  check(environment != nullptr, "kernel called without its environment");
  const Env& env = *static_cast<const Env*>(environment);
  return unary_frame(operands, count, out, [&env, op](In x) { return op(env, x); });
}

// A driver: a computation over whole chunks rather than elements (the
// complex functions that split a chunk into real and imaginary slices).
template <class T>
using ChunkDriver = bool (*)(const SliceOrScalar<T>* operands, std::size_t count, OutputVector<T>& out);

// Forwarding: the kernel hands its operands (copied) to a driver and returns
// the driver's flag; the environment is not passed on.
template <class T, std::size_t Arity, ChunkDriver<T> Driver>
inline bool forward_to_driver(const void*, const SliceOrScalar<T>* operands, std::size_t count,
                              OutputVector<T>& out) {
  SliceOrScalar<T> copies[Arity];
  for (std::size_t k = 0; k < Arity; ++k) copies[k] = operands[k];
  return Driver(copies, count, out);
}

// ---------------------------------------------------------------------------
// Ternary kernels (betainc, betaincinv). Their element functions iterate and
// cost far more than an operand read, so there is no case split and no
// all-scalar shortcut: every position reads its three operands through a
// bounds-checked element read, and a slice shorter than the count stops the
// call at the first position past its end.

// Element i of an operand; a scalar gives its value everywhere.
template <class T>
inline T checked_element(const SliceOrScalar<T>& operand, std::size_t i,
                         std::source_location where = std::source_location::current()) {
  if (operand.is_scalar()) return operand.value;
  check(i < operand.count, "slice operand shorter than the chunk", where);
  return operand.data[i];
}

// The map of a ternary kernel: f(a_i, b_i, x_i) into results[i] for
// i = 0 .. count-1, the not-NaN tests ANDed into all_numbers.
template <class In, class Out, class Op>
inline void map_ternary_checked(const SliceOrScalar<In>* operands, std::size_t count, Out* results,
                                bool& all_numbers, Op op) {
  for (std::size_t i = 0; i < count; ++i) {
    const Out r = op(checked_element(operands[0], i), checked_element(operands[1], i),
                     checked_element(operands[2], i));
    results[i] = r;
    all_numbers &= !is_nan(r);
  }
}

// The frame of a ternary kernel around its map routine: room for count
// results, the map, the new length, then the rescan of the NaN rule over the
// three inputs when some result is NaN.
template <class In, class Out>
inline bool ternary_frame(const SliceOrScalar<In>* operands, std::size_t count, OutputVector<Out>& out,
                          void (*map)(const SliceOrScalar<In>*, std::size_t, Out*, bool&)) {
  const std::size_t start = out.size();
  out.reserve(start + count);
  bool all_numbers = true;
  map(operands, count, out.data() + start, all_numbers);
  const Out* results = out.append(count);
  return all_numbers || nan_rule_rescan(results, operands, 3, count);
}

}  // namespace tembrolix
