// The principal inverse trigonometric and hyperbolic functions of one complex
// value, after Kahan (1987, "Branch cuts for complex elementary functions"):
// arcsin, arccos and arccosh from the principal roots of 1 - z, 1 + z (or
// z - 1, z + 1), whose signs carry the branch cuts through the sign of a zero
// imaginary part; the real inverse hyperbolic sine of a product of roots and
// an arctangent of their parts give the two parts without cancellation.
// arctanh is (1/4) log1p(4x / ((1 - x)^2 + y^2)) + (i/2) atan2(2y, (1 - x)(1 + x) - y^2),
// with the limit form x/|z|^2 + i pi/2 beyond |z| = 1e150.
// arctan and arcsinh are the quarter-turn rotations arctan z = -i arctanh(iz)
// and arcsinh z = -i arcsin(iz), applied by their kernels.
#pragma once

#include <cstddef>

#include "complex/complex_core.hpp"
#include "complex/unary_kernels.hpp"
#include "slice/kernel_frame.hpp"

namespace tembrolix {

// The real inverse hyperbolic sine (the real arcsinh rule).
double asinh_core(double v);
float asinh_core_float32(float v);

ComplexParts<double> complex_arcsin(double x, double y);
ComplexParts<double> complex_arccos(double x, double y);
ComplexParts<double> complex_arccosh(double x, double y);
ComplexParts<double> complex_arctanh(double x, double y);
ComplexParts<float> complex_arcsin_float32(float x, float y);
ComplexParts<float> complex_arccos_float32(float x, float y);
ComplexParts<float> complex_arccosh_float32(float x, float y);
ComplexParts<float> complex_arctanh_float32(float x, float y);

TEMBROLIX_DECLARE_COMPLEX_KERNELS(arcsin)
TEMBROLIX_DECLARE_COMPLEX_KERNELS(arccos)
TEMBROLIX_DECLARE_COMPLEX_KERNELS(arctan)
TEMBROLIX_DECLARE_COMPLEX_KERNELS(arcsinh)
TEMBROLIX_DECLARE_COMPLEX_KERNELS(arccosh)
TEMBROLIX_DECLARE_COMPLEX_KERNELS(arctanh)

}  // namespace tembrolix
