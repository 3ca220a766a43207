// Pieces of the incomplete beta function shared with its inverse and its
// tests: the shape terms, the continued fraction with its convergence, and
// the asymptotic expansion that replaces it for very large shapes.
#pragma once

#include <cstddef>

#include "slice/kernel_frame.hpp"
#include "transcendental/double_double.hpp"
#include "transcendental/ln_gamma_lanes.hpp"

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

// shape_terms(a[j], b[j]) into out[j] for j < n, bit for bit: the log-gamma
// values of arguments from 1/2 in a loop that vectorises, then the
// reflection where an argument lies below 1/2 and the sums that overflow,
// position by position.
[[gnu::always_inline]] inline void shape_terms_block(const double* a, const double* b, std::size_t n,
                                                     ShapeTerms* out) {
  for (std::size_t j = 0; j < n; ++j) {
    const DoubleDouble s = two_sum(a[j], b[j]);
    out[j] = {s, ln_gamma_dd_from_half(s.hi, s.lo), ln_gamma_dd_from_half(a[j], 0.0),
              ln_gamma_dd_from_half(b[j], 0.0)};
  }
  for (std::size_t j = 0; j < n; ++j) {
    ShapeTerms& t = out[j];
    if (t.s.hi == FloatFormat<double>::infinity) {
      t.g_ab = t.g_a = t.g_b = {0.0, 0.0};
      continue;
    }
    if (t.s.hi < 0.5) t.g_ab = {ln_gamma(t.s.hi), 0.0};
    if (a[j] < 0.5) t.g_a = {ln_gamma(a[j]), 0.0};
    if (b[j] < 0.5) t.g_b = {ln_gamma(b[j]), 0.0};
  }
}

// The map of the betainc and betaincinv kernels. Shapes that stand for
// every position (the common call over an array of x or p) share their
// shape-only parts, Prepare(a, b), across the chunk, and each position is
// With(a, b, x, parts). Otherwise the positions go in blocks: the operands
// are read (with the frame's bounds check, position by position), the parts
// of the whole block are computed by Lanes in loops that vectorise, then
// each position is With(a, b, x, its parts). The values are Core(a, b, x)'s
// either way; float32 operands are widened and the result rounded once.
template <class T, class Parts, Parts (*Prepare)(double, double),
          double (*With)(double, double, double, const Parts&), class Lanes>
[[gnu::always_inline]] inline void map_sharing_shapes(const SliceOrScalar<T>* operands, std::size_t count, T* results, bool& all_numbers) {
  if (operands[0].is_scalar() && operands[1].is_scalar()) {
    const double a = operands[0].value;
    const double b = operands[1].value;
    const Parts parts = Prepare(a, b);
    map_ternary_checked(operands, count, results, all_numbers,
                        [&](T, T, T x) { return static_cast<T>(With(a, b, x, parts)); });
    return;
  }
  double a[lane_block], b[lane_block], x[lane_block];
  Parts parts[lane_block];
  for (std::size_t start = 0; start < count; start += lane_block) {
    const std::size_t n = count - start < lane_block ? count - start : lane_block;
    for (std::size_t j = 0; j < n; ++j) {
      a[j] = checked_element(operands[0], start + j);
      b[j] = checked_element(operands[1], start + j);
      x[j] = checked_element(operands[2], start + j);
    }
    Lanes{}(a, b, n, parts);
    for (std::size_t j = 0; j < n; ++j) {
      const T r = static_cast<T>(With(a[j], b[j], x[j], parts[j]));
      results[start + j] = r;
      all_numbers &= !is_nan(r);
    }
  }
}

}  // namespace tembrolix::incomplete_beta_detail
