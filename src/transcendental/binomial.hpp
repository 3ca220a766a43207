// Chunk kernels of the real binomial coefficient C(n, k) over float64,
// float32 and float16 (first operand n, second k).
#pragma once

#include <cstddef>

#include "slice/kernel_frame.hpp"

namespace tembrolix {

double binom_scalar_float64(double n, double k);
float binom_scalar_float32(float n, float k);

bool binom_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                          OutputVector<double>& out);
bool binom_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                          OutputVector<float>& out);
bool binom_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                          OutputVector<float16>& out);
bool binom_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                          const void* environment);

}  // namespace tembrolix
