// The inverse of the regularised incomplete beta function in x.
//
// A closed-form start is refined by Halley's method on I_x(a, b) - p, whose
// derivatives in x are the beta density and its logarithmic slope
// (a - 1)/x - (b - 1)/(1 - x) (Numerical Recipes' invbetai). The start for
// a, b >= 1 comes from the normal quantile (Abramowitz and Stegun 26.2.23,
// 26.5.22), otherwise from the power laws of the two tails. The refinement
// always runs on the lower half, by I_x(a, b) = 1 - I_(1-x)(b, a).
//
// Far in the lower tail the normal start lies orders of magnitude above the
// root, where I_x behaves like x^a / (a B(a, b)), and Halley's steps shrink
// the error by a constant factor only. Since (1 - t)^(b - 1) <= 1 for b >= 1,
// the power law x0 = (p a B(a, b))^(1/a) is a lower bound of the root and
// sharp for small p. Where the usual twenty steps do not meet the tolerance,
// the refinement starts again from that bound (unless it lies below the
// other start where the power law no longer holds) and runs on to a fixed
// bound. A tiny p is never mirrored: 1 - p would round it away.
#pragma GCC optimize("no-trapping-math")
#include <cmath>
#include <limits>

#include "slice/exp_log.hpp"
#include "slice/float16_path.hpp"
#include "transcendental/incomplete_beta.hpp"
#include "transcendental/incomplete_beta_detail.hpp"
#include "transcendental/ln_gamma.hpp"
#include "transcendental/log_exp_core.hpp"

namespace tembrolix {

namespace {

constexpr int usual_steps = 20;
constexpr int step_bound = 60;

// Below this p, 1 - p keeps fewer digits of p than the refinement's
// tolerance needs, so the mirrored problem would lose the target.
constexpr double mirror_floor = 0x1p-24;

// ln(1 - x) from y = 1 - x rounded, for 0 < x < 1: the series argument of
// the logarithm takes the rounding error of y back in.
double log_of_complement(double x, double y) {
  if (y == 0.0) return -std::numeric_limits<double>::infinity();
  const LogReduction split = log_reduce(y);
  const double e = (-x - (y - 1.0)) * pow2(-split.k);
  const double s = ((split.m - 1.0) + e) / ((split.m + 1.0) + e);
  return log_combine_e(split.k, log_series(s));
}

struct Refined {
  double x;
  bool converged;
};

// The shape-only parts of one inversion: ln B(a, b) and the terms of I_x.
struct Shapes {
  double log_beta;
  incomplete_beta_detail::ShapeTerms terms;
};

// Halley refinement of I_x(a, b) = p from x, at most `steps` steps, with
// the shape parts of (a, b). A step that would leave (0, 1) halves the
// distance to the end it would cross instead.
Refined betaincinv_refine(double a, double b, double p, double x, const Shapes& shapes, int steps) {
  // A start at an end is no root: 0 < p < 1. It stands as the result, but
  // unconverged.
  if (x <= 0.0) return {0.0, false};
  if (x >= 1.0) return {1.0, false};
  const double am1 = a - 1.0;
  const double bm1 = b - 1.0;
  double w = x;
  for (int step = 1; step <= steps; ++step) {
    const double y = 1.0 - x;
    const double la = am1 * log_core(x);
    const double lb = bm1 * log_of_complement(x, y);
    const double density = exp_core(la + lb - shapes.log_beta);
    const double u = (incomplete_beta_detail::betainc_with_terms(a, b, x, shapes.terms) - p) / density;
    const double slope = (am1 / x - bm1 / y) * u;
    const double damping = slope < 1.0 ? slope : 1.0;  // a NaN slope gives 1
    const double next = x - u / (1.0 - 0.5 * damping);
    w = next <= 0.0 ? 0.5 * x : next >= 1.0 ? 0.5 * (x + 1.0) : next;
    // A density that underflows or overflows makes the step inf/inf; the
    // step then halves towards the root's side instead of leaving a NaN
    // that no later step could mend.
    if (next != next) w = u > 0.0 ? 0.5 * x : u < 0.0 ? 0.5 * (x + 1.0) : x;
    if (std::fabs(x - next) < 1.5e-8 * w) return {w, true};
    x = w;
  }
  return {w, false};
}

// Refines from x0 on the lower half: above 0.5 on the mirrored problem.
Refined refine_from(double a, double b, double p, double x0, const Shapes& shapes, int steps) {
  if (x0 > 0.5 && p >= mirror_floor) {
    const Shapes swapped{shapes.log_beta, incomplete_beta_detail::mirrored(shapes.terms)};
    const Refined r = betaincinv_refine(b, a, 1.0 - p, 1.0 - x0, swapped, steps);
    return {1.0 - r.x, r.converged};
  }
  return betaincinv_refine(a, b, p, x0, shapes, steps);
}

// Baseline and x86-64-v3 builds, as for the incomplete beta function.
TEMBROLIX_VECTOR_CLONES [[gnu::flatten]] Shapes shapes_of(double a, double b) {
  return {(ln_gamma(a) + ln_gamma(b)) - ln_gamma(a + b), incomplete_beta_detail::shape_terms(a, b)};
}

TEMBROLIX_VECTOR_CLONES [[gnu::flatten]] double betaincinv_with_shapes(double a, double b, double p,
                                                                       const Shapes& shapes) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  if (!(a > 0.0 && a < inf && b > 0.0 && b < inf && p >= 0.0 && p <= 1.0))
    return std::numeric_limits<double>::quiet_NaN();
  if (p == 0.0 || p == 1.0) return p;

  double x0;
  const bool both_at_least_one = a >= 1.0 && b >= 1.0;
  if (both_at_least_one) {
    const double pp = p < 0.5 ? p : 1.0 - p;
    const double s = std::sqrt(-2.0 * log_core(pp));
    double t = (2.30753 + 0.27061 * s) / (1.0 + s * (0.99229 + 0.04481 * s)) - s;
    if (p < 0.5) t = -t;
    const double al = (t * t - 3.0) / 6.0;
    const double ra = 1.0 / (2.0 * a - 1.0);
    const double rb = 1.0 / (2.0 * b - 1.0);
    const double h = 2.0 / (ra + rb);
    const double w2 = 2.0 * (t * std::sqrt(h + al) / h - (rb - ra) * (al + 0.8333333333333334 - 2.0 / (3.0 * h)));
    x0 = a / (a + b * exp_core(w2));
  } else {
    const double s = a + b;
    const double lna = log_core(a / s);
    const double lnb = log_core(b / s);
    const double t = exp_core(a * lna) / a;
    const double u = exp_core(b * lnb) / b;
    const double w = t + u;
    x0 = p < t / w ? exp_core(log_core(p * (a * w)) / a) : 1.0 - exp_core(log_core((1.0 - p) * (b * w)) / b);
  }

  // The usual twenty steps from the closed-form start, accepted when they
  // meet the tolerance on a problem that kept its target.
  if (!(x0 > 0.5 && p < mirror_floor)) {
    const Refined r = refine_from(a, b, p, x0, shapes, usual_steps);
    if (r.converged) return r.x;
  }
  // Otherwise from the tail's lower bound where it lies higher, or where
  // (b - 1) x is small enough for the power law to hold (the bound is then
  // close to the root, and a normal start above it may lie orders of
  // magnitude too high), on to the step bound.
  // A shape beyond 2^36 beside one below 100 makes the plain log-beta a
  // difference of two huge log-gamma values; it is taken directly instead.
  Shapes fallback = shapes;
  const double big = a > b ? a : b;
  const double small = a > b ? b : a;
  if (big >= incomplete_beta_detail::large_shape && small < 100.0) {
    const DoubleDouble shift = incomplete_beta_detail::log_gamma_shift(small, big);
    const DoubleDouble& g_small = a > b ? shapes.terms.g_b : shapes.terms.g_a;
    fallback.log_beta = (g_small.hi - shift.hi) + (g_small.lo - shift.lo);
  }
  if (both_at_least_one) {
    const double tail = exp_core((log_core(p) + log_core(a) + fallback.log_beta) / a);
    if (tail > x0 || (b - 1.0) * tail < 0.5) x0 = tail;
  }
  return refine_from(a, b, p, x0, fallback, step_bound).x;
}

// The shape parts of a block of positions, in loops that vectorise.
struct ShapesLanes {
  [[gnu::always_inline]] void operator()(const double* a, const double* b, std::size_t n, Shapes* out) const {
    incomplete_beta_detail::ShapeTerms terms[lane_block];
    incomplete_beta_detail::shape_terms_block(a, b, n, terms);
    for (std::size_t j = 0; j < n; ++j) out[j].terms = terms[j];
    for (std::size_t j = 0; j < n; ++j) out[j].log_beta = (ln_gamma(a[j]) + ln_gamma(b[j])) - ln_gamma(a[j] + b[j]);
  }
};

// The map routines of the ternary frame, built for the baseline processor
// and for x86-64-v3 with the block loops inlined, so that those vectorise.
TEMBROLIX_SCALAR_CLONES void betaincinv_map_float64(const SliceOrScalar<double>* operands, std::size_t count, double* results,
                                          bool& all_numbers) {
  incomplete_beta_detail::map_sharing_shapes<double, Shapes, shapes_of, betaincinv_with_shapes, ShapesLanes>(operands, count, results, all_numbers);
}

TEMBROLIX_SCALAR_CLONES void betaincinv_map_float32(const SliceOrScalar<float>* operands, std::size_t count, float* results,
                                          bool& all_numbers) {
  incomplete_beta_detail::map_sharing_shapes<float, Shapes, shapes_of, betaincinv_with_shapes, ShapesLanes>(operands, count, results, all_numbers);
}

}  // namespace

double betaincinv_core(double a, double b, double p) { return betaincinv_with_shapes(a, b, p, shapes_of(a, b)); }

bool betaincinv_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                               OutputVector<double>& out) {
  return ternary_frame(operands, count, out, betaincinv_map_float64);
}

bool betaincinv_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                               OutputVector<float>& out) {
  return ternary_frame(operands, count, out, betaincinv_map_float32);
}

TEMBROLIX_FLOAT16_VIA_FLOAT32(betaincinv, 3)

}  // namespace tembrolix
