// Pieces of the incomplete beta function shared with its inverse and its
// tests: the shape terms, the continued fraction with its convergence, and
// the asymptotic expansion that replaces it for very large shapes.
#pragma once

#include "special/double_double.hpp"

namespace tembrolix::incomplete_beta_detail {

// The parts of I_x(a, b) that depend on the shapes alone: a + b in two
// parts and ln Gamma of a + b, a and b as double-doubles.
struct ShapeTerms {
  DoubleDouble s;
  DoubleDouble g_ab;
  DoubleDouble g_a;
  DoubleDouble g_b;
};

ShapeTerms shape_terms(double a, double b);

// The terms of (b, a), from those of (a, b): two-sum is symmetric.
inline ShapeTerms mirrored(const ShapeTerms& t) { return {t.s, t.g_ab, t.g_b, t.g_a}; }

// betainc_core(a, b, x) with the terms of (a, b) given.
double betainc_with_terms(double a, double b, double x, const ShapeTerms& terms);

// Beyond this in both shapes, or in one of them beside another of at least
// 100, I_x takes the expansion for large shapes; beyond it in one shape
// alone, the log-gamma difference of the front factor is taken directly.
inline constexpr double large_shape = 0x1p36;

// ln Gamma(big + s) - ln Gamma(big) for big >= 2^36 and s < 100.
DoubleDouble log_gamma_shift(double s, double big);

struct FractionResult {
  double h;        // the last convergent
  bool converged;  // false when the round limit was reached first
};

// The continued fraction of I_x(a, b), without the front factor
// x^a (1 - x)^b / B(a, b) and without its 1/a (modified Lentz method).
FractionResult betainc_fraction(double a, double b, double x);

// I_x(a, b) for a, b >= 15 by the asymptotic expansion for large shapes;
// y = 1 - x.
double betainc_large_shapes(double a, double b, double x, double y);

}  // namespace tembrolix::incomplete_beta_detail
