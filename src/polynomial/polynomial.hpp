// Polynomials with coefficients in ascending powers: c[0] + c[1] x + ...
// The cores take slices and return vectors; they know nothing of Python.
// Broken preconditions (polyfit's lengths and degree) are panics.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "slice/kernel_frame.hpp"

namespace tembrolix {

// Overwrites every item of x with the value there of c, by Horner's rule
// with a fused multiply-add per step. float16 runs in float32 and rounds
// each result once.
void polyval_kernel_float16(std::span<const float16> c, std::span<float16> x);
void polyval_kernel_float32(std::span<const float> c, std::span<float> x);
void polyval_kernel_float64(std::span<const double> c, std::span<double> x);

// The coefficients of the derivative, max(len(c) - 1, 0) of them. The
// multiplier 1, 2, 3, ... is counted in the element type itself.
std::vector<float16> polyder_kernel_float16(std::span<const float16> c);
std::vector<float> polyder_kernel_float32(std::span<const float> c);
std::vector<double> polyder_kernel_float64(std::span<const double> c);
std::vector<complex128> polyder_kernel_complex128(std::span<const complex128> c);

// The monic polynomial with the given roots, len(roots) + 1 coefficients.
std::vector<float16> polyfromroots_kernel_float16(std::span<const float16> roots);
std::vector<float> polyfromroots_kernel_float32(std::span<const float> roots);
std::vector<double> polyfromroots_kernel_float64(std::span<const double> roots);
std::vector<complex128> polyfromroots_kernel_complex128(std::span<const complex128> roots);

// x^j by repeated squaring: the power the Vandermonde matrix of the fit is
// built from (not a correctly rounded power).
double powi_float64(double x, std::uint64_t j);

// The deg + 1 least-squares coefficients for the points (x_i, y_i), computed
// in float64 and rounded once to the element type. Panics unless
// len(x) == len(y) and deg + 1 <= len(x).
std::vector<float16> polyfit_core_float16(std::span<const float16> x, std::span<const float16> y, std::uint64_t deg);
std::vector<float> polyfit_core_float32(std::span<const float> x, std::span<const float> y, std::uint64_t deg);
std::vector<double> polyfit_core_float64(std::span<const double> x, std::span<const double> y, std::uint64_t deg);

// The roots of c as the eigenvalues of its companion matrix, in no fixed
// order; empty for a constant or zero polynomial; nullopt when the
// eigenvalue iteration does not converge.
std::optional<std::vector<complex128>> polyroots_core(std::span<const complex128> c);

}  // namespace tembrolix
