// The hyperbolic tangent and the tangent of one complex value.
//
// tanh follows Kahan (1987): with t = tan y, beta = 1 + t^2, s = sinh x and
// rho = cosh x = sqrt(1 + s^2),
//   tanh(x + iy) = (rho s beta + i t) / (1 + beta s^2),
// which needs one sine-cosine pair and one expm1 and neither overflows nor
// cancels where the textbook quotient of exponentials does. Beyond |x| = 22
// (float32 10) the real part is 1 to working precision and the imaginary
// part 4 e^-2|x| sin y cos y. tan z = -i tanh(iz).
#pragma once

#include <cstddef>

#include "complex/complex_core.hpp"
#include "complex/unary_kernels.hpp"
#include "slice/kernel_frame.hpp"

namespace tembrolix {

// sinh x from expm1 (the real part's factor of tanh): exact for +-0.
double sinh_core(double x);
float sinh_core_float32(float x);

ComplexParts<double> complex_tanh(double x, double y);
ComplexParts<float> complex_tanh_float32(float x, float y);
ComplexParts<double> complex_tan_scalar(double x, double y);
ComplexParts<float> complex_tan_scalar_float32(float x, float y);

TEMBROLIX_DECLARE_COMPLEX_KERNELS(tan)
TEMBROLIX_DECLARE_COMPLEX_KERNELS(tanh)

}  // namespace tembrolix
