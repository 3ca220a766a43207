// Chunk kernels of the six tolerant comparisons over float16, float32 and
// float64, and of equal and not_equal over complex64 and complex128. The
// environment is the effective tolerance ct (one float64); ct == 0 compares
// exactly. Output: one bool per position. Every kernel returns true.
#pragma once

#include "slice/kernel_frame.hpp"

namespace tembrolix {

#define TEMBROLIX_DECLARE_COMPARISON(name, T) \
  bool name(const void* environment, const SliceOrScalar<T>* operands, std::size_t count, OutputVector<bool>& out);

#define TEMBROLIX_DECLARE_REAL_COMPARISON(ufunc)                    \
  TEMBROLIX_DECLARE_COMPARISON(ufunc##_kernel_float16, float16)     \
  TEMBROLIX_DECLARE_COMPARISON(ufunc##_kernel_float32, float)       \
  TEMBROLIX_DECLARE_COMPARISON(ufunc##_kernel_float64, double)

TEMBROLIX_DECLARE_REAL_COMPARISON(equal)
TEMBROLIX_DECLARE_REAL_COMPARISON(not_equal)
TEMBROLIX_DECLARE_REAL_COMPARISON(less)
TEMBROLIX_DECLARE_REAL_COMPARISON(less_equal)
TEMBROLIX_DECLARE_REAL_COMPARISON(greater)
TEMBROLIX_DECLARE_REAL_COMPARISON(greater_equal)

TEMBROLIX_DECLARE_COMPARISON(equal_kernel_complex64, complex64)
TEMBROLIX_DECLARE_COMPARISON(equal_kernel_complex128, complex128)
TEMBROLIX_DECLARE_COMPARISON(not_equal_kernel_complex64, complex64)
TEMBROLIX_DECLARE_COMPARISON(not_equal_kernel_complex128, complex128)

#undef TEMBROLIX_DECLARE_REAL_COMPARISON
#undef TEMBROLIX_DECLARE_COMPARISON

// The complex tolerant equality of a and b in the arithmetic of T (float64
// with hypot, float32 with hypotf): when both imaginary parts are zero, the
// real tolerant equality of the real parts; else, when all four parts are
// finite, |a - b| <= max(|ct a|, |ct b|) with the parts scaled before each
// modulus; else exact equality of both parts. The remainder kernels use it too.
bool complex_tolerant_eq(double ar, double ai, double br, double bi, double ct);
bool complex_tolerant_eq(float ar, float ai, float br, float bi, float ct);

}  // namespace tembrolix
