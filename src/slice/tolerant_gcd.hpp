// gcd and lcm kernels: gcd over int64, float16, float32, float64, complex64
// and complex128, lcm over int64, float16, float32 and float64. Operands
// (x, y) in the ufunc's order. The float and complex kernels call the gcd
// routines of tolerant/gcd.hpp at every position (ct passed on as float64,
// also by the float32 kernels) and follow the NaN rule; the int64 kernels are
// exact, ignore the tolerance and store 0 with a false flag where a result's
// magnitude reaches 2^63. The lcm kernels return (x / g) y with its sign; the
// lcm loops store its magnitude.
#pragma once

#include <cstdint>

#include "slice/kernel_frame.hpp"

namespace tembrolix {

#define TEMBROLIX_DECLARE_BINARY(name, T) \
  bool name(const void* environment, const SliceOrScalar<T>* operands, std::size_t count, OutputVector<T>& out);

TEMBROLIX_DECLARE_BINARY(gcd_kernel_int64, std::int64_t)
TEMBROLIX_DECLARE_BINARY(gcd_kernel_float16, float16)
TEMBROLIX_DECLARE_BINARY(gcd_kernel_float32, float)
TEMBROLIX_DECLARE_BINARY(gcd_kernel_float64, double)
TEMBROLIX_DECLARE_BINARY(gcd_kernel_complex64, complex64)
TEMBROLIX_DECLARE_BINARY(gcd_kernel_complex128, complex128)
TEMBROLIX_DECLARE_BINARY(lcm_kernel_int64, std::int64_t)
TEMBROLIX_DECLARE_BINARY(lcm_kernel_float16, float16)
TEMBROLIX_DECLARE_BINARY(lcm_kernel_float32, float)
TEMBROLIX_DECLARE_BINARY(lcm_kernel_float64, double)

#undef TEMBROLIX_DECLARE_BINARY

}  // namespace tembrolix
