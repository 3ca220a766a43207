// Chunk kernels of the real Lambert W function (principal branch W0) over
// float64, float32 and float16.
#pragma once

#include <cstddef>

#include "slice/kernel_frame.hpp"

namespace tembrolix {

// W0(x) of a float64 x; NaN below -1/e (beyond the rounding of -1/e itself).
double lambertw_scalar_float64(double x);
// W0(x) of a float32 x, computed in float64 and rounded once.
float lambertw_scalar_float32(float x);

bool lambertw_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                             OutputVector<double>& out);
bool lambertw_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                             OutputVector<float>& out);
bool lambertw_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                             OutputVector<float16>& out);
bool lambertw_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                             const void* environment);

}  // namespace tembrolix
