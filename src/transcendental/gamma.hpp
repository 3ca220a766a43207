// Chunk kernels of gamma and gammaln over float64, float32 and float16, and
// the element rules behind them.
#pragma once

#include <cstddef>

#include "slice/kernel_frame.hpp"

namespace tembrolix {

// Γ(x): double-double Lanczos sum, logarithm and exponential; the reflection
// scaled by 2^512 so that neither the exponential nor the quotient leaves
// the float64 range before the final product.
double gamma_scalar_float64(double x);
// Γ(x) of a float32 x, computed in float64 with short formulas, rounded once.
float gamma_scalar_float32(float x);
// ln |Γ(x)| of a float32 x, shifted Stirling series in float64, rounded once.
float gammaln_scalar_float32(float x);

// gamma: NaN rule; gammaln: always true (its poles are +inf, not NaN).
#define TEMBROLIX_DECLARE_GAMMA_KERNELS(ufunc)                                                                   \
  bool ufunc##_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count, \
                              OutputVector<double>& out);                                                         \
  bool ufunc##_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,  \
                              OutputVector<float>& out);                                                          \
  bool ufunc##_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands,                   \
                              std::size_t count, OutputVector<float16>& out);                                     \
  bool ufunc##_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count,                         \
                              OutputVector<float16>& out, const void* environment);

TEMBROLIX_DECLARE_GAMMA_KERNELS(gamma)
TEMBROLIX_DECLARE_GAMMA_KERNELS(gammaln)

#undef TEMBROLIX_DECLARE_GAMMA_KERNELS

}  // namespace tembrolix
