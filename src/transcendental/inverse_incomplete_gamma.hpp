// The inverse of the regularised lower incomplete gamma function in its
// second argument: `gammaincinv_core` and the chunk kernels of gammaincinv
// over float64, float32 and float16.
#pragma once

#include <cstddef>

#include "slice/kernel_frame.hpp"

namespace tembrolix {

// The x >= 0 with P(a, x) = p, to about 1.5e-8 relative: a closed-form start
// refined by Halley steps on the full-precision P. a must be positive and
// finite and 0 <= p <= 1, else NaN; p = 0 gives 0 and p = 1 gives +inf.
double gammaincinv_core(double a, double p);

// Kernels (environment ignored), operands (a, p), by the NaN rule.
bool gammaincinv_kernel_float64(const void* environment, const SliceOrScalar<double>* operands,
                                std::size_t count, OutputVector<double>& out);
bool gammaincinv_kernel_float32(const void* environment, const SliceOrScalar<float>* operands,
                                std::size_t count, OutputVector<float>& out);
bool gammaincinv_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands,
                                std::size_t count, OutputVector<float16>& out);
bool gammaincinv_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count,
                                OutputVector<float16>& out, const void* environment);

}  // namespace tembrolix
