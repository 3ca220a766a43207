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

// ln_gamma_dd_from_half(v[i], v_lo[i]) into hi[i], lo[i] for i < n <=
// 3 lane_block, bit for bit: the same operations, but each stage a loop over
// all positions. Position by position, the Lanczos sum is a chain of twelve
// dependent double-double steps, and a loop running one position's whole
// evaluation per pass leaves the processor waiting along that chain; one
// step at a time over all positions, the passes are short and independent.
[[gnu::always_inline]] inline void ln_gamma_from_half_block(const double* v, const double* v_lo, std::size_t n,
                                                            double* hi, double* lo) {
  using namespace ln_gamma_detail;
  constexpr std::size_t most = 3 * lane_block;
  double r[most], n_hi[most], n_lo[most], d_hi[most], d_lo[most];
  for (std::size_t i = 0; i < n; ++i) {
    r[i] = 1.0 / v[i];
    n_hi[i] = lanczos::numerator[0];
    n_lo[i] = 0.0;
    d_hi[i] = lanczos::denominator[0];
    d_lo[i] = 0.0;
  }
  // The steps of lanczos_sum_dd.
  for (int k = 1; k < 13; ++k) {
    const double cn = lanczos::numerator[k];
    const double cd = lanczos::denominator[k];
    for (std::size_t i = 0; i < n; ++i) {
      const double a = r[i];
      const double np = n_hi[i] * a;
      const double nl = std::fma(n_lo[i], a, std::fma(n_hi[i], a, -np));
      const DoubleDouble ns = two_sum(np, cn);
      n_hi[i] = ns.hi;
      n_lo[i] = nl + ns.lo;
      const double dp = d_hi[i] * a;
      const double dl = std::fma(d_lo[i], a, std::fma(d_hi[i], a, -dp));
      const DoubleDouble ds = two_sum(dp, cd);
      d_hi[i] = ds.hi;
      d_lo[i] = dl + ds.lo;
    }
  }
  // The quotient of lanczos_sum_dd, into n_hi and n_lo.
  for (std::size_t i = 0; i < n; ++i) {
    const double q = 1.0 / d_hi[i];
    const double z = std::fma(-d_lo[i], q, std::fma(-d_hi[i], q, 1.0));
    const double s_hi = n_hi[i] * q;
    const double s_lo = std::fma(s_hi, z, std::fma(n_lo[i], q, std::fma(q, n_hi[i], -s_hi)));
    n_hi[i] = s_hi;
    n_lo[i] = s_lo;
  }
  // The rest of ln_gamma_dd_from_half; r and d hold t, and then ln t.
  for (std::size_t i = 0; i < n; ++i) {
    const DoubleDouble t = shifted_argument(v[i], v_lo[i]);
    r[i] = t.hi;
    d_lo[i] = t.lo;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const DoubleDouble log_t = log_dd(r[i]);
    d_hi[i] = log_t.hi;
    hi[i] = log_t.lo;
  }
  for (std::size_t i = 0; i < n; ++i) lo[i] = log_core(n_hi[i] * lanczos::exp_minus_g);
  for (std::size_t i = 0; i < n; ++i) {
    const DoubleDouble m = two_sum(d_hi[i], -1.0);
    const double m_lo = (hi[i] + d_lo[i] / r[i]) + m.lo;
    const DoubleDouble p = scaled_by_half_shift(v[i], v_lo[i], m.hi, m_lo);
    const DoubleDouble sum = two_sum(p.hi, lo[i]);
    hi[i] = sum.hi;
    lo[i] = (sum.lo + p.lo) + n_lo[i] / n_hi[i];
  }
}

// shape_terms(a[j], b[j]) into out[j] for j < n <= lane_block, bit for bit:
// the log-gamma values of arguments from 1/2 in loops that vectorise, then
// the reflection where an argument lies below 1/2 and the sums that
// overflow, position by position.
[[gnu::always_inline]] inline void shape_terms_block(const double* a, const double* b, std::size_t n,
                                                     ShapeTerms* out) {
  double v[3 * lane_block], v_lo[3 * lane_block], g_hi[3 * lane_block], g_lo[3 * lane_block];
  for (std::size_t j = 0; j < n; ++j) {
    const DoubleDouble s = two_sum(a[j], b[j]);
    v[j] = s.hi;
    v_lo[j] = s.lo;
    v[n + j] = a[j];
    v_lo[n + j] = 0.0;
    v[2 * n + j] = b[j];
    v_lo[2 * n + j] = 0.0;
  }
  ln_gamma_from_half_block(v, v_lo, 3 * n, g_hi, g_lo);
  for (std::size_t j = 0; j < n; ++j)
    out[j] = {{v[j], v_lo[j]}, {g_hi[j], g_lo[j]}, {g_hi[n + j], g_lo[n + j]}, {g_hi[2 * n + j], g_lo[2 * n + j]}};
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
