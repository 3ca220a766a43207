// Pieces of the incomplete beta function shared with its inverse and its
// tests: the shape terms, the continued fraction with its convergence, and
// the asymptotic expansion that replaces it for very large shapes.
#pragma once

#include <cstddef>

#include "slice/kernel_frame.hpp"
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

// The map of the betainc and betaincinv kernels. Shapes that stand for
// every position (the common call over an array of x or p) share their
// shape-only parts, Prepare(a, b), across the chunk, and each position is
// With(a, b, x, parts); otherwise each position is Core(a, b, x). The values
// are Core's either way; float32 operands are widened and the result
// rounded once.
template <class T, class Parts, Parts (*Prepare)(double, double),
          double (*With)(double, double, double, const Parts&), double (*Core)(double, double, double)>
void map_sharing_shapes(const SliceOrScalar<T>* operands, std::size_t count, T* results, bool& all_numbers) {
  if (operands[0].is_scalar() && operands[1].is_scalar()) {
    const double a = operands[0].value;
    const double b = operands[1].value;
    const Parts parts = Prepare(a, b);
    map_ternary_checked(operands, count, results, all_numbers,
                        [&](T, T, T x) { return static_cast<T>(With(a, b, x, parts)); });
    return;
  }
  map_ternary_checked(operands, count, results, all_numbers,
                      [](T a, T b, T x) { return static_cast<T>(Core(a, b, x)); });
}

}  // namespace tembrolix::incomplete_beta_detail
