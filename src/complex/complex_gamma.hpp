// The complex log-gamma function and the kernels built on it: loggamma,
// the complex gamma and the complex binomial coefficient.
#pragma once

#include <cstddef>

#include "slice/kernel_frame.hpp"

namespace tembrolix {

// ln Γ(x + iy), the principal branch: the imaginary part is continuous in
// the plane cut along the negative real axis (not reduced to (-π, π]). NaN +
// NaN i at the poles and for non-finite parts. float32 computes in float32.
ComplexParts<double> complex_loggamma(double x, double y);
ComplexParts<float> complex_loggamma(float x, float y);

// The Stirling series at x + iy, for x >= 7 or y >= 7, with y >= 0.
ComplexParts<double> loggamma_stirling(double x, double y);
ComplexParts<float> loggamma_stirling(float x, float y);

bool loggamma_kernel_complex64(const void* environment, const SliceOrScalar<complex64>* operands,
                               std::size_t count, OutputVector<complex64>& out);
bool loggamma_kernel_complex128(const void* environment, const SliceOrScalar<complex128>* operands,
                                std::size_t count, OutputVector<complex128>& out);
bool gamma_kernel_complex64(const void* environment, const SliceOrScalar<complex64>* operands, std::size_t count,
                            OutputVector<complex64>& out);
bool gamma_kernel_complex128(const void* environment, const SliceOrScalar<complex128>* operands,
                             std::size_t count, OutputVector<complex128>& out);
bool binom_kernel_complex64(const void* environment, const SliceOrScalar<complex64>* operands, std::size_t count,
                            OutputVector<complex64>& out);
bool binom_kernel_complex128(const void* environment, const SliceOrScalar<complex128>* operands,
                             std::size_t count, OutputVector<complex128>& out);

}  // namespace tembrolix
