// add and multiply, element by element. Each operand case has its own counted
// loop over restrict pointers so that g++ vectorises it; complex data is read
// as interleaved (re, im) pairs of the real type. float16 computes in float32
// and rounds once: binary32 holds at least 2 x 11 + 2 significant bits, so the
// float32 sum or product of two float16 values rounded to float16 is the
// correctly rounded half-precision result.
#include "slice/add_multiply.hpp"

#include <cstdint>

#include "slice/float16_path.hpp"

namespace tembrolix {

namespace {

// The four operand cases of map_binary over complex operands, split into real
// and imaginary parts.
// op(xr, xi, yr, yi, re, im) computes one result.
template <class R, class Op>
[[gnu::always_inline]] inline void complex_cases(const SliceOrScalar<std::complex<R>>* operands, std::size_t count,
                                                 OutputVector<std::complex<R>>& out, Op op) {
  const auto& a = operands[0];
  const auto& b = operands[1];
  const R* __restrict x = a.is_scalar() ? nullptr : reinterpret_cast<const R*>(a.first(count));
  const R* __restrict y = b.is_scalar() ? nullptr : reinterpret_cast<const R*>(b.first(count));
  R* __restrict r = reinterpret_cast<R*>(out.append(count));
  if (x && y) {
    for (std::size_t i = 0; i < count; ++i) op(x[2 * i], x[2 * i + 1], y[2 * i], y[2 * i + 1], r[2 * i], r[2 * i + 1]);
  } else if (x) {
    const R yr = b.value.real(), yi = b.value.imag();
    for (std::size_t i = 0; i < count; ++i) op(x[2 * i], x[2 * i + 1], yr, yi, r[2 * i], r[2 * i + 1]);
  } else if (y) {
    const R xr = a.value.real(), xi = a.value.imag();
    for (std::size_t i = 0; i < count; ++i) op(xr, xi, y[2 * i], y[2 * i + 1], r[2 * i], r[2 * i + 1]);
  } else {
    R re, im;
    op(a.value.real(), a.value.imag(), b.value.real(), b.value.imag(), re, im);
    for (std::size_t i = 0; i < count; ++i) {
      r[2 * i] = re;
      r[2 * i + 1] = im;
    }
  }
}

// Long runs of two slices go as two halves side by side, position i of the
// first half and position i of the second in the same round: two read and
// write streams in flight instead of one. A reduction over the leading axis
// adds row after row into one long output laid over the first operand, and
// there the single stream waited on memory; the two halves took a fifth less
// time on 10000 float64 elements. Each position gets the same operation as
// before, so the same results.
constexpr std::size_t two_stream_min = 4096;

// The halves are computed in an order of their own, which is only the plain
// result when the output is one of the operands exactly or meets neither.
template <class T>
bool two_streams_safe(const T* x, const T* y, const T* r, std::size_t count) {
  const auto apart = [count](const T* p, const T* q) {
    const auto pa = reinterpret_cast<std::uintptr_t>(p);
    const auto qa = reinterpret_cast<std::uintptr_t>(q);
    return pa + count * sizeof(T) <= qa || qa + count * sizeof(T) <= pa;
  };
  return (r == x || apart(r, x)) && (r == y || apart(r, y));
}

// r starts on a 32-byte boundary; the second half does too, since the first
// holds a whole number of 32-byte vectors.
template <class T, class Op>
[[gnu::always_inline]] inline void two_stream_binary(const T* __restrict x, const T* __restrict y, T* __restrict r,
                                                     std::size_t count, Op op) {
  constexpr std::size_t lanes = 32 / sizeof(T);
  const std::size_t half = count / 2 / lanes * lanes;
  const T* __restrict x2 = x + half;
  const T* __restrict y2 = y + half;
  T* __restrict r2 = r + half;
#pragma GCC unroll 2
  for (std::size_t i = 0; i < half; ++i) {
    r[i] = op(x[i], y[i]);
    r2[i] = op(x2[i], y2[i]);
  }
  for (std::size_t i = 2 * half; i < count; ++i) r[i] = op(x[i], y[i]);
}

// map_binary for the float and int64 kernels: the positions before the first
// 32-byte boundary of the results one by one, then the loops unrolled four
// vectors a round. The plain vector loop, one load pair and one store a round,
// waits on its own counter, and its stores straddle cache lines wherever the
// output is not aligned to 32 bytes; together that took twice the time on
// 1000 float64 elements in the first-level cache. The same operation at every
// position, so the same results.
template <class T, class Op>
[[gnu::always_inline]] inline void unrolled_binary(const SliceOrScalar<T>* operands, std::size_t count,
                                                   OutputVector<T>& out, Op op) {
  const SliceOrScalar<T>& a = operands[0];
  const SliceOrScalar<T>& b = operands[1];
  if (a.is_scalar() && b.is_scalar()) {
    map_binary(operands, count, out, op);
    return;
  }
  const T* __restrict x = a.is_scalar() ? nullptr : a.first(count);
  const T* __restrict y = b.is_scalar() ? nullptr : b.first(count);
  T* __restrict r = out.append(count);
  const std::size_t head = before_store_boundary(r, count);
  if (x && y) {
    for (std::size_t i = 0; i < head; ++i) r[i] = op(x[i], y[i]);
    if (count - head >= two_stream_min && two_streams_safe(x, y, r, count)) {
      two_stream_binary(x + head, y + head, r + head, count - head, op);
      return;
    }
#pragma GCC unroll 4
    for (std::size_t i = head; i < count; ++i) r[i] = op(x[i], y[i]);
  } else if (x) {
    const T yv = b.value;
    for (std::size_t i = 0; i < head; ++i) r[i] = op(x[i], yv);
#pragma GCC unroll 4
    for (std::size_t i = head; i < count; ++i) r[i] = op(x[i], yv);
  } else {
    const T xv = a.value;
    for (std::size_t i = 0; i < head; ++i) r[i] = op(xv, y[i]);
#pragma GCC unroll 4
    for (std::size_t i = head; i < count; ++i) r[i] = op(xv, y[i]);
  }
}

// int64 arithmetic wraps modulo 2^64: done in unsigned arithmetic.
struct WrappingAdd {
  std::int64_t operator()(std::int64_t x, std::int64_t y) const {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(x) + static_cast<std::uint64_t>(y));
  }
};
struct WrappingMultiply {
  std::int64_t operator()(std::int64_t x, std::int64_t y) const {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(x) * static_cast<std::uint64_t>(y));
  }
};

// float16 in blocks: both operands widened, op in float32, rounded back.
constexpr std::size_t half_block = 512;

TEMBROLIX_VECTOR_CLONES void float32_block_add(const float* __restrict x, const float* __restrict y,
                                               float* __restrict r, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) r[i] = x[i] + y[i];
}
TEMBROLIX_VECTOR_CLONES void float32_block_multiply(const float* __restrict x, const float* __restrict y,
                                                    float* __restrict r, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) r[i] = x[i] * y[i];
}

template <void (*Block)(const float*, const float*, float*, std::size_t), class Op>
void float16_cases(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out, Op op) {
  const SliceOrScalar<float16>& a = operands[0];
  const SliceOrScalar<float16>& b = operands[1];
  const float16* x = a.is_scalar() ? nullptr : a.first(count);
  const float16* y = b.is_scalar() ? nullptr : b.first(count);
  float16* r = out.append(count);
  if (!x && !y) {
    const float16 v = static_cast<float16>(op(static_cast<float>(a.value), static_cast<float>(b.value)));
    for (std::size_t i = 0; i < count; ++i) r[i] = v;
    return;
  }
  alignas(32) float wx[half_block];
  alignas(32) float wy[half_block];
  alignas(32) float wr[half_block];
  // A scalar operand is widened once into a full block of copies.
  const std::size_t first = count < half_block ? count : half_block;
  if (!x)
    for (std::size_t i = 0; i < first; ++i) wx[i] = static_cast<float>(a.value);
  if (!y)
    for (std::size_t i = 0; i < first; ++i) wy[i] = static_cast<float>(b.value);
  for (std::size_t start = 0; start < count; start += half_block) {
    const std::size_t n = count - start < half_block ? count - start : half_block;
    if (x) widen_float16_run(x + start, wx, n);
    if (y) widen_float16_run(y + start, wy, n);
    Block(wx, wy, wr, n);
    narrow_float32_run(wr, r + start, n);
  }
}

}  // namespace

TEMBROLIX_VECTOR_CLONES void add_kernel_int64(const SliceOrScalar<std::int64_t>* operands, std::size_t count,
                                              OutputVector<std::int64_t>& out) {
  unrolled_binary(operands, count, out, WrappingAdd{});
}
TEMBROLIX_VECTOR_CLONES void multiply_kernel_int64(const SliceOrScalar<std::int64_t>* operands, std::size_t count,
                                                   OutputVector<std::int64_t>& out) {
  unrolled_binary(operands, count, out, WrappingMultiply{});
}

void add_kernel_float16(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out) {
  float16_cases<float32_block_add>(operands, count, out, Add{});
}
void multiply_kernel_float16(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out) {
  float16_cases<float32_block_multiply>(operands, count, out, Multiply{});
}

TEMBROLIX_VECTOR_CLONES void add_kernel_float32(const SliceOrScalar<float>* operands, std::size_t count,
                                                OutputVector<float>& out) {
  unrolled_binary(operands, count, out, Add{});
}
TEMBROLIX_VECTOR_CLONES void multiply_kernel_float32(const SliceOrScalar<float>* operands, std::size_t count,
                                                     OutputVector<float>& out) {
  unrolled_binary(operands, count, out, Multiply{});
}
TEMBROLIX_VECTOR_CLONES void add_kernel_float64(const SliceOrScalar<double>* operands, std::size_t count,
                                                OutputVector<double>& out) {
  unrolled_binary(operands, count, out, Add{});
}
TEMBROLIX_VECTOR_CLONES void multiply_kernel_float64(const SliceOrScalar<double>* operands, std::size_t count,
                                                     OutputVector<double>& out) {
  unrolled_binary(operands, count, out, Multiply{});
}

namespace {

struct ComplexAdd {
  template <class R>
  void operator()(R xr, R xi, R yr, R yi, R& re, R& im) const {
    re = xr + yr;
    im = xi + yi;
  }
};

// The four products rounded each, then one subtraction and one addition; no
// fused operation and no special handling of infinite or NaN parts.
struct ComplexMultiply {
  template <class R>
  void operator()(R xr, R xi, R yr, R yi, R& re, R& im) const {
    const R rr = xr * yr;
    const R ii = xi * yi;
    const R ri = xr * yi;
    const R ir = xi * yr;
    re = rr - ii;
    im = ri + ir;
  }
};

}  // namespace

TEMBROLIX_VECTOR_CLONES void add_kernel_complex64(const SliceOrScalar<complex64>* operands, std::size_t count,
                                                  OutputVector<complex64>& out) {
  complex_cases(operands, count, out, ComplexAdd{});
}
TEMBROLIX_VECTOR_CLONES void add_kernel_complex128(const SliceOrScalar<complex128>* operands, std::size_t count,
                                                   OutputVector<complex128>& out) {
  complex_cases(operands, count, out, ComplexAdd{});
}
// No x86-64-v3 build for the complex products: g++ 12 turns the alternating
// subtract and add of the vectorised formula into vfmaddsub even with
// contraction off, which fuses a product into the sum.
void multiply_kernel_complex64(const SliceOrScalar<complex64>* operands, std::size_t count,
                                                       OutputVector<complex64>& out) {
  complex_cases(operands, count, out, ComplexMultiply{});
}
void multiply_kernel_complex128(const SliceOrScalar<complex128>* operands, std::size_t count,
                                                        OutputVector<complex128>& out) {
  complex_cases(operands, count, out, ComplexMultiply{});
}

}  // namespace tembrolix
