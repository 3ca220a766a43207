// The regularised incomplete beta function I_x(a, b) and its inverse in x:
// the float64 scalar cores, which the beta, Fisher, Student t and binomial
// distributions also call, and the chunk kernels of betainc and betaincinv.
// Every element type computes in float64; float32 and float16 results are
// the float64 values rounded once.
#pragma once

#include <cstddef>

#include "slice/kernel_frame.hpp"

namespace tembrolix {

// I_x(a, b) for positive finite a and b and 0 <= x <= 1; NaN outside that
// domain (NaN inputs included). I_0 = 0 and I_1 = 1 exactly.
double betainc_core(double a, double b, double x);

// The x in [0, 1] with I_x(a, b) = p, for positive finite a and b and
// 0 <= p <= 1; NaN outside that domain. p = 0 gives 0 and p = 1 gives 1.
double betaincinv_core(double a, double b, double p);

// Operands (a, b, x) and (a, b, p); the environment is not read.
bool betainc_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                            OutputVector<double>& out);
bool betainc_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                            OutputVector<float>& out);
bool betainc_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                            OutputVector<float16>& out);
bool betainc_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                            const void* environment);

bool betaincinv_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                               OutputVector<double>& out);
bool betaincinv_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                               OutputVector<float>& out);
bool betaincinv_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                               OutputVector<float16>& out);
bool betaincinv_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                               const void* environment);

}  // namespace tembrolix
