// remainder kernels over int64, float16, float32, float64, complex64 and
// complex128. The operands come divisor first: operand 1 is y, operand 2 is
// the dividend x. The result is the floored remainder of x by y, with the
// sign of y; the float kernels snap it to +0 where x is, within the
// tolerance, a whole multiple of y. The int64 kernel ignores the tolerance.
#pragma once

#include <cstdint>

#include "slice/kernel_frame.hpp"

namespace tembrolix {

#define TEMBROLIX_DECLARE_BINARY(name, T) \
  bool name(const void* environment, const SliceOrScalar<T>* operands, std::size_t count, OutputVector<T>& out);

TEMBROLIX_DECLARE_BINARY(remainder_kernel_int64, std::int64_t)
TEMBROLIX_DECLARE_BINARY(remainder_kernel_float16, float16)
TEMBROLIX_DECLARE_BINARY(remainder_kernel_float32, float)
TEMBROLIX_DECLARE_BINARY(remainder_kernel_float64, double)
TEMBROLIX_DECLARE_BINARY(remainder_kernel_complex64, complex64)
TEMBROLIX_DECLARE_BINARY(remainder_kernel_complex128, complex128)

#undef TEMBROLIX_DECLARE_BINARY

}  // namespace tembrolix
