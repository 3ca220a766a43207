// Chunk kernels of absolute, sign and angle over float16, float32, float64,
// complex64 and complex128. absolute and angle of a complex element give a
// real result of the part type; sign of a complex element is complex.
#pragma once

#include "slice/kernel_frame.hpp"

namespace tembrolix {

bool absolute_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                             OutputVector<double>& out);
bool absolute_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                             OutputVector<float>& out);
bool absolute_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                             OutputVector<float16>& out);
bool absolute_kernel_complex128(const void* environment, const SliceOrScalar<complex128>* operands, std::size_t count,
                                OutputVector<double>& out);
bool absolute_kernel_complex64(const void* environment, const SliceOrScalar<complex64>* operands, std::size_t count,
                               OutputVector<float>& out);

bool sign_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                         OutputVector<double>& out);
bool sign_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                         OutputVector<float>& out);
bool sign_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                         OutputVector<float16>& out);
bool sign_kernel_complex128(const void* environment, const SliceOrScalar<complex128>* operands, std::size_t count,
                            OutputVector<complex128>& out);
bool sign_kernel_complex64(const void* environment, const SliceOrScalar<complex64>* operands, std::size_t count,
                           OutputVector<complex64>& out);

bool angle_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                          OutputVector<double>& out);
bool angle_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                          OutputVector<float>& out);
bool angle_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                          OutputVector<float16>& out);
bool angle_kernel_complex128(const void* environment, const SliceOrScalar<complex128>* operands, std::size_t count,
                             OutputVector<double>& out);
bool angle_kernel_complex64(const void* environment, const SliceOrScalar<complex64>* operands, std::size_t count,
                            OutputVector<float>& out);

bool absolute_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                             const void* environment);
bool sign_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                         const void* environment);
bool angle_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                          const void* environment);

}  // namespace tembrolix
