// gcd of two reals and of two complex numbers under the comparison tolerance.
// The tolerant forms take the effective tolerance ct (float64, 0 <= ct < 1);
// the exact forms give what the tolerant ones give at ct = +0.
#pragma once

#include "slice/kernel_frame.hpp"

namespace tembrolix {

// The real gcd: NaN for a non-finite operand; the other magnitude when one is
// 0; otherwise M / h, where h/k is the first convergent of the continued
// fraction of M/m (M the larger and m the smaller magnitude, both exact
// rationals) that lies within ct M/m of it, correctly rounded. The exact form
// is the gcd of the two values as dyadic rationals. The float32 forms compute
// in float64, with ct unchanged, and round once. Symmetric in x and y.
double float_gcd_float64(double ct, double x, double y);
double float_gcd_exact_float64(double x, double y);
float float_gcd_float32(double ct, float x, float y);
float float_gcd_exact_float32(float x, float y);

// The complex gcd: Euclid's algorithm on Gaussian-integer quotients from u = x,
// v = y, until |v| <= ct max(|x|, |y|); parts at or below that threshold
// become +0 and the divisor is turned into the first quadrant. Both imaginary
// parts zero gives the real gcd with an imaginary part +0; a non-finite
// modulus or a Euclidean step that fails to shrink gives NaN + NaN i.
complex128 complex_gcd_complex128(double ct, complex128 x, complex128 y);
complex128 complex_gcd_exact_complex128(complex128 x, complex128 y);
complex64 complex_gcd_complex64(double ct, complex64 x, complex64 y);
complex64 complex_gcd_exact_complex64(complex64 x, complex64 y);

}  // namespace tembrolix
