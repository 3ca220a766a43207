// The float16 path: float16 data runs through the float32 kernel of the same
// ufunc. Operands are widened exactly to float32 (a scalar once), the float32
// kernel runs on them with the caller's environment, and each result is
// rounded once to the nearest float16, ties to even. The bool results of the
// comparison kernels pass through unchanged. The flag is the float32 kernel's.
#pragma once

#include <cstddef>
#include <type_traits>

#include "kernel_frame.hpp"

namespace tembrolix {

// Run conversions between float16 and float32: n values from x to w. Widening
// is exact; narrowing rounds each value once in the current rounding mode (to
// nearest, ties to even by default). Both use the processor's half-precision
// conversion instructions eight at a time where it has them (F16C), with the
// same results as the one-by-one conversion.
void widen_float16_run(const float16* x, float* w, std::size_t n);
void narrow_float32_run(const float* x, float16* w, std::size_t n);

namespace detail {

template <class Out32>
using Float16Output = std::conditional_t<std::is_same_v<Out32, bool>, bool, float16>;

// Widens positions [start, start + n) of a float16 operand into `scratch`.
inline SliceOrScalar<float> widen_float16_operand(const SliceOrScalar<float16>& operand, std::size_t start,
                                                  std::size_t n, OutputVector<float>& scratch) {
  if (operand.is_scalar()) return SliceOrScalar<float>::scalar(static_cast<float>(operand.value));
  const float16* x = operand.sub(start, n).data;
  scratch.clear();
  float* w = scratch.append(n);
  widen_float16_run(x, w, n);
  return SliceOrScalar<float>::slice(w, n);
}

// Widens positions [start, start + n) of a float16 operand into a fixed
// buffer of at least n floats.
inline SliceOrScalar<float> widen_float16_operand(const SliceOrScalar<float16>& operand, std::size_t start,
                                                  std::size_t n, float* buffer) {
  if (operand.is_scalar()) return SliceOrScalar<float>::scalar(static_cast<float>(operand.value));
  widen_float16_run(operand.sub(start, n).data, buffer, n);
  return SliceOrScalar<float>::slice(buffer, n);
}

}  // namespace detail

// `Arity` operands; `Kernel32` is the float32 ElementKernel of the ufunc. The
// widened operands and the float32 results live in fixed buffers of one chunk
// each, on the stack: nothing is allocated unless the float32 kernel appends
// more than a chunk (which breaks its contract and ends in a panic).
template <std::size_t Arity, class Out32, ElementKernel<float, Out32> Kernel32>
bool f16_via_f32(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                 OutputVector<detail::Float16Output<Out32>>& out) {
  using Out16 = detail::Float16Output<Out32>;
  bool valid = true;
  if (count == 0) return valid;
  alignas(32) float widened[Arity][chunk_size];
  alignas(32) Out32 result_memory[chunk_size];
  out.reserve(out.size() + count);
  for (std::size_t start = 0; start < count; start += chunk_size) {
    const std::size_t n = count - start < chunk_size ? count - start : chunk_size;
    SliceOrScalar<float> args[Arity];
    for (std::size_t k = 0; k < Arity; ++k) args[k] = detail::widen_float16_operand(operands[k], start, n, widened[k]);
    OutputVector<Out32> results = OutputVector<Out32>::over(result_memory, chunk_size);
    valid &= Kernel32(environment, args, n, results);
    check(results.size() == n, "float32 kernel did not append one result per position");
    Out16* r = out.append(n);
    if constexpr (std::is_same_v<Out16, float16>) {
      narrow_float32_run(results.data(), r, n);
    } else {
      for (std::size_t i = 0; i < n; ++i) r[i] = results[i];
    }
  }
  return valid;
}

}  // namespace tembrolix

// Defines the float16 entry points of a ufunc over its float32 kernel
// ufunc##_kernel_float32 (arity operands, float results): the driver
// ufunc##_float16_driver, which the float16 loops call, and the kernel
// ufunc##_kernel_float16, the same with the ElementKernel argument order.
// Used at namespace tembrolix scope.
#define TEMBROLIX_FLOAT16_VIA_FLOAT32(ufunc, arity)                                                                  \
  bool ufunc##_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out, \
                              const void* environment) {                                                             \
    return f16_via_f32<arity, float, ufunc##_kernel_float32>(environment, operands, count, out);                     \
  }                                                                                                                  \
  bool ufunc##_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,    \
                              OutputVector<float16>& out) {                                                          \
    return ufunc##_float16_driver(operands, count, out, environment);                                                \
  }
