// The complex Lambert W function, principal branch W0, and its kernels.
#pragma once

#include <cstddef>

#include "slice/kernel_frame.hpp"

namespace tembrolix {

// W0(x + iy): the solution of w e^w = z on the branch through W(0) = 0.
ComplexParts<double> complex_lambertw(double x, double y);

// complex64 data computes in complex128 and is rounded part by part.
bool lambertw_kernel_complex64(const void* environment, const SliceOrScalar<complex64>* operands,
                               std::size_t count, OutputVector<complex64>& out);
bool lambertw_kernel_complex128(const void* environment, const SliceOrScalar<complex128>* operands,
                                std::size_t count, OutputVector<complex128>& out);

}  // namespace tembrolix
