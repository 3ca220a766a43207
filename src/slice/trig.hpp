// Chunk kernels of sin, cos and tan over float64, float32 and float16.
//
// The first pass is one branch-free formula per position: Cody-Waite
// reduction by the nearest multiple of pi (pi/2 for the tangent) and a fixed
// polynomial. A finite argument beyond 2^23 (float32: 2^20) is marked with a
// NaN there and recomputed in a second pass by trig_scalar, which reduces
// exactly. Flag: NaN rule with recomputation (false only for infinite input).
#pragma once

#include "slice/kernel_frame.hpp"

namespace tembrolix {

bool sin_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                        OutputVector<double>& out);
bool cos_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                        OutputVector<double>& out);
bool tan_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                        OutputVector<double>& out);

bool sin_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                        OutputVector<float>& out);
bool cos_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                        OutputVector<float>& out);
bool tan_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                        OutputVector<float>& out);

// float16: forwarders into the float16 path over the float32 kernels.
bool sin_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                        OutputVector<float16>& out);
bool cos_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                        OutputVector<float16>& out);
bool tan_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                        OutputVector<float16>& out);

bool sin_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                        const void* environment);
bool cos_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                        const void* environment);
bool tan_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                        const void* environment);

}  // namespace tembrolix
