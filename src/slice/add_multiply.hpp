// Element-by-element add and multiply over int64, float16, float32, float64,
// complex64 and complex128. No environment, no flag: float overflow gives
// infinities, invalid operations give NaN, int64 wraps modulo 2^64.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel_frame.hpp"

namespace tembrolix {

// The real rules as function objects, for the element kernels and the
// reductions: one rounding each.
struct Add {
  template <class T>
  T operator()(T x, T y) const { return x + y; }
};
struct Multiply {
  template <class T>
  T operator()(T x, T y) const { return x * y; }
};

void add_kernel_int64(const SliceOrScalar<std::int64_t>* operands, std::size_t count, OutputVector<std::int64_t>& out);
void add_kernel_float16(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out);
void add_kernel_float32(const SliceOrScalar<float>* operands, std::size_t count, OutputVector<float>& out);
void add_kernel_float64(const SliceOrScalar<double>* operands, std::size_t count, OutputVector<double>& out);
void add_kernel_complex64(const SliceOrScalar<complex64>* operands, std::size_t count, OutputVector<complex64>& out);
void add_kernel_complex128(const SliceOrScalar<complex128>* operands, std::size_t count,
                           OutputVector<complex128>& out);

void multiply_kernel_int64(const SliceOrScalar<std::int64_t>* operands, std::size_t count,
                           OutputVector<std::int64_t>& out);
void multiply_kernel_float16(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out);
void multiply_kernel_float32(const SliceOrScalar<float>* operands, std::size_t count, OutputVector<float>& out);
void multiply_kernel_float64(const SliceOrScalar<double>* operands, std::size_t count, OutputVector<double>& out);
void multiply_kernel_complex64(const SliceOrScalar<complex64>* operands, std::size_t count,
                               OutputVector<complex64>& out);
void multiply_kernel_complex128(const SliceOrScalar<complex128>* operands, std::size_t count,
                                OutputVector<complex128>& out);

}  // namespace tembrolix
