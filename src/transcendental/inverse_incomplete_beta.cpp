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
//
// With shapes shared by every position the kernels refine the positions of
// a block side by side, so that each step's incomplete beta values come from
// the incomplete beta kernel (which evaluates the continued fractions of
// four positions at once) and the steps themselves from a loop that
// vectorises; each position takes the very steps of the one-by-one core.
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
TEMBROLIX_ELEMENT double log_of_complement(double x, double y) {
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

// The beta density at x, from am1 = a - 1, bm1 = b - 1 and ln B(a, b).
TEMBROLIX_ELEMENT double beta_density(double am1, double bm1, double log_beta, double x) {
  const double la = am1 * log_core(x);
  const double lb = bm1 * log_of_complement(x, 1.0 - x);
  return exp_core(la + lb - log_beta);
}

// One Halley step from x on I_x(a, b) = p, given value = I_x(a, b) and the
// density there: the point the step reaches, `next`, and the next point,
// returned. A step that would leave (0, 1) halves the distance to the end
// it would cross instead.
TEMBROLIX_ELEMENT double halley_step(double am1, double bm1, double p, double x, double density, double value,
                                     double& next) {
  const double y = 1.0 - x;
  const double u = (value - p) / density;
  const double slope = (am1 / x - bm1 / y) * u;
  const double damping = slope < 1.0 ? slope : 1.0;  // a NaN slope gives 1
  next = x - u / (1.0 - 0.5 * damping);
  // A density that underflows or overflows makes the step inf/inf; the
  // step then halves towards the root's side instead of leaving a NaN
  // that no later step could mend.
  double w = next <= 0.0 ? 0.5 * x : next >= 1.0 ? 0.5 * (x + 1.0) : next;
  if (next != next) w = u > 0.0 ? 0.5 * x : u < 0.0 ? 0.5 * (x + 1.0) : x;
  return w;
}

// Whether the step from x to next, with the next point w, met the tolerance.
TEMBROLIX_ELEMENT bool step_converged(double x, double next, double w) { return std::fabs(x - next) < 1.5e-8 * w; }

// At most `steps` Halley steps on I_x(a, b) = p from x, with the shape
// parts of (a, b).
Refined halley_steps(double a, double b, double p, double x, const Shapes& shapes, int steps) {
  const double am1 = a - 1.0;
  const double bm1 = b - 1.0;
  double w = x;
  for (int step = 1; step <= steps; ++step) {
    const double density = beta_density(am1, bm1, shapes.log_beta, x);
    const double value = incomplete_beta_detail::betainc_with_terms(a, b, x, shapes.terms);
    double next;
    w = halley_step(am1, bm1, p, x, density, value, next);
    if (step_converged(x, next, w)) return {w, true};
    x = w;
  }
  return {w, false};
}

// Halley refinement of I_x(a, b) = p from x, at most `steps` steps.
Refined betaincinv_refine(double a, double b, double p, double x, const Shapes& shapes, int steps) {
  // A start at an end is no root: 0 < p < 1. It stands as the result, but
  // unconverged.
  if (x <= 0.0) return {0.0, false};
  if (x >= 1.0) return {1.0, false};
  return halley_steps(a, b, p, x, shapes, steps);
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

// The closed-form starts for 0 < p < 1: from the normal quantile for a, b
// >= 1, otherwise from the power laws of the two tails.
TEMBROLIX_ELEMENT double normal_start(double a, double b, double p) {
  const double pp = p < 0.5 ? p : 1.0 - p;
  const double s = std::sqrt(-2.0 * log_core(pp));
  const double t0 = (2.30753 + 0.27061 * s) / (1.0 + s * (0.99229 + 0.04481 * s)) - s;
  const double t = p < 0.5 ? -t0 : t0;
  const double al = (t * t - 3.0) / 6.0;
  const double ra = 1.0 / (2.0 * a - 1.0);
  const double rb = 1.0 / (2.0 * b - 1.0);
  const double h = 2.0 / (ra + rb);
  const double w2 = 2.0 * (t * std::sqrt(h + al) / h - (rb - ra) * (al + 0.8333333333333334 - 2.0 / (3.0 * h)));
  return a / (a + b * exp_core(w2));
}

TEMBROLIX_ELEMENT double power_law_start(double a, double b, double p) {
  const double s = a + b;
  const double lna = log_core(a / s);
  const double lnb = log_core(b / s);
  const double t = exp_core(a * lna) / a;
  const double u = exp_core(b * lnb) / b;
  const double w = t + u;
  // (p a w)^(1/a) below the split, 1 - ((1 - p) b w)^(1/b) above it.
  const bool lower = p < t / w;
  const double power = exp_core(log_core(lower ? p * (a * w) : (1.0 - p) * (b * w)) / (lower ? a : b));
  return lower ? power : 1.0 - power;
}

TEMBROLIX_ELEMENT double closed_form_start(double a, double b, double p) {
  return a >= 1.0 && b >= 1.0 ? normal_start(a, b, p) : power_law_start(a, b, p);
}

// Baseline and x86-64-v3 builds, as for the incomplete beta function.
TEMBROLIX_VECTOR_CLONES [[gnu::flatten]] Shapes shapes_of(double a, double b) {
  return {(ln_gamma(a) + ln_gamma(b)) - ln_gamma(a + b), incomplete_beta_detail::shape_terms(a, b)};
}

// The refinement where the usual steps from the start x0 did not converge
// or were not taken: from the tail's lower bound where it lies higher, or
// where (b - 1) x is small enough for the power law to hold (the bound is
// then close to the root, and a normal start above it may lie orders of
// magnitude too high), on to the step bound.
double beyond_usual_steps(double a, double b, double p, double x0, const Shapes& shapes) {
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
  if (a >= 1.0 && b >= 1.0) {
    const double tail = exp_core((log_core(p) + log_core(a) + fallback.log_beta) / a);
    if (tail > x0 || (b - 1.0) * tail < 0.5) x0 = tail;
  }
  return refine_from(a, b, p, x0, fallback, step_bound).x;
}

TEMBROLIX_VECTOR_CLONES [[gnu::flatten]] double betaincinv_with_shapes(double a, double b, double p,
                                                                       const Shapes& shapes) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  if (!(a > 0.0 && a < inf && b > 0.0 && b < inf && p >= 0.0 && p <= 1.0))
    return std::numeric_limits<double>::quiet_NaN();
  if (p == 0.0 || p == 1.0) return p;
  const double x0 = closed_form_start(a, b, p);
  // The usual twenty steps from the closed-form start, accepted when they
  // meet the tolerance on a problem that kept its target.
  if (!(x0 > 0.5 && p < mirror_floor)) {
    const Refined r = refine_from(a, b, p, x0, shapes, usual_steps);
    if (r.converged) return r.x;
  }
  return beyond_usual_steps(a, b, p, x0, shapes);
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

// I_x(a, b) of x[0 .. k) into values, by the incomplete beta kernel: it
// evaluates the continued fractions of the positions in vector lanes and
// gives betainc_with_terms' bits (the terms of (b, a) are the mirror of
// those of (a, b), bit for bit).
inline void betainc_of_block(double a, double b, const double* x, std::size_t k, double* values) {
  const SliceOrScalar<double> args[3] = {SliceOrScalar<double>::scalar(a), SliceOrScalar<double>::scalar(b),
                                         SliceOrScalar<double>::slice(x, k)};
  OutputVector<double> out = OutputVector<double>::over(values, k);
  betainc_kernel_float64(nullptr, args, k, out);
}

// The positions of a block that refine on one side: from x[i] towards
// I_x = p[i], their places in the block in at[i].
struct Side {
  double x[lane_block], p[lane_block];
  std::size_t at[lane_block];
  std::size_t n;
};

// Below this many positions, a step of the side costs more in the kernel
// call (which forms the shape terms again) than one by one.
constexpr std::size_t side_by_side_least = 4;

// The usual steps of betaincinv_refine(a, b, p, x) for every position of the
// side at once: per step the I_x of all positions still refining, then their
// Halley steps in a loop that vectorises; the last few positions take their
// remaining steps one by one. A converged position's result goes to results
// (as 1 - x on the mirrored side); the positions the usual steps leave
// unconverged go to slow.
[[gnu::always_inline]] inline void refine_side(double a, double b, const Shapes& shapes, bool mirrored, Side& side,
                                               double* results, std::size_t* slow, std::size_t& n_slow) {
  const double am1 = a - 1.0;
  const double bm1 = b - 1.0;
  double value[lane_block], w[lane_block], next[lane_block];
  std::size_t k = side.n;
  int step = 1;
  for (; step <= usual_steps && k >= side_by_side_least; ++step) {
    betainc_of_block(a, b, side.x, k, value);
    for (std::size_t i = 0; i < k; ++i) {
      const double density = beta_density(am1, bm1, shapes.log_beta, side.x[i]);
      w[i] = halley_step(am1, bm1, side.p[i], side.x[i], density, value[i], next[i]);
    }
    std::size_t m = 0;
    for (std::size_t i = 0; i < k; ++i) {
      if (step_converged(side.x[i], next[i], w[i])) {
        results[side.at[i]] = mirrored ? 1.0 - w[i] : w[i];
      } else {
        side.x[m] = w[i];
        side.p[m] = side.p[i];
        side.at[m] = side.at[i];
        ++m;
      }
    }
    k = m;
  }
  for (std::size_t i = 0; i < k; ++i) {
    const Refined r =
        step <= usual_steps ? halley_steps(a, b, side.p[i], side.x[i], shapes, usual_steps - step + 1) : Refined{0.0, false};
    if (r.converged) {
      results[side.at[i]] = mirrored ? 1.0 - r.x : r.x;
    } else {
      slow[n_slow++] = side.at[i];
    }
  }
}

// The map of the betaincinv kernels. Shapes that stand for every position
// (the call a distribution's quantile makes) go through the positions in
// blocks: the closed-form starts in a loop that vectorises, then the usual
// steps of all positions side by side, on the lower half and on the
// mirrored one; those that start at an end or in the far tail, and those
// the usual steps leave unconverged, go on beyond the usual steps one by
// one. Each position takes exactly the steps betaincinv_with_shapes takes,
// so the values are its bits. Other shapes go position by position, their
// shape parts in vector lanes.
template <class T>
[[gnu::always_inline]] inline void betaincinv_map(const SliceOrScalar<T>* operands, std::size_t count, T* results,
                                                  bool& all_numbers) {
  if (!(operands[0].is_scalar() && operands[1].is_scalar())) {
    incomplete_beta_detail::map_sharing_shapes<T, Shapes, shapes_of, betaincinv_with_shapes, ShapesLanes>(
        operands, count, results, all_numbers);
    return;
  }
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double a = operands[0].value;
  const double b = operands[1].value;
  const Shapes shapes = shapes_of(a, b);
  const bool shapes_valid = a > 0.0 && a < inf && b > 0.0 && b < inf;
  double p[lane_block], x0[lane_block], value[lane_block];
  std::size_t slow[lane_block];
  Side lower, upper;
  for (std::size_t start = 0; start < count; start += lane_block) {
    const std::size_t n = count - start < lane_block ? count - start : lane_block;
    for (std::size_t j = 0; j < n; ++j) p[j] = checked_element(operands[2], start + j);
    std::size_t n_slow = 0;
    lower.n = upper.n = 0;
    if (shapes_valid) {
      if (a >= 1.0 && b >= 1.0) {
        for (std::size_t j = 0; j < n; ++j) x0[j] = normal_start(a, b, p[j]);
      } else {
        for (std::size_t j = 0; j < n; ++j) x0[j] = power_law_start(a, b, p[j]);
      }
      for (std::size_t j = 0; j < n; ++j) {
        const double pj = p[j];
        const double x = x0[j];
        if (!(pj > 0.0 && pj < 1.0)) {
          value[j] = pj == 0.0 || pj == 1.0 ? pj : std::numeric_limits<double>::quiet_NaN();
        } else if (x > 0.5 && pj < mirror_floor) {
          slow[n_slow++] = j;
        } else if (x > 0.5) {
          const double y = 1.0 - x;
          if (!(y > 0.0 && y < 1.0)) {
            slow[n_slow++] = j;
          } else {
            upper.x[upper.n] = y;
            upper.p[upper.n] = 1.0 - pj;
            upper.at[upper.n++] = j;
          }
        } else if (!(x > 0.0)) {
          slow[n_slow++] = j;
        } else {
          lower.x[lower.n] = x;
          lower.p[lower.n] = pj;
          lower.at[lower.n++] = j;
        }
      }
      refine_side(a, b, shapes, false, lower, value, slow, n_slow);
      refine_side(b, a, {shapes.log_beta, incomplete_beta_detail::mirrored(shapes.terms)}, true, upper, value, slow,
                  n_slow);
    } else {
      for (std::size_t j = 0; j < n; ++j) value[j] = std::numeric_limits<double>::quiet_NaN();
    }
    for (std::size_t i = 0; i < n_slow; ++i) {
      const std::size_t j = slow[i];
      value[j] = beyond_usual_steps(a, b, p[j], x0[j], shapes);
    }
    for (std::size_t j = 0; j < n; ++j) {
      const T r = static_cast<T>(value[j]);
      results[start + j] = r;
      all_numbers &= !is_nan(r);
    }
  }
}

// The map routines of the ternary frame, built for the baseline processor
// and for x86-64-v3 with the block loops inlined, so that those vectorise.
TEMBROLIX_SCALAR_CLONES void betaincinv_map_float64(const SliceOrScalar<double>* operands, std::size_t count,
                                                    double* results, bool& all_numbers) {
  betaincinv_map(operands, count, results, all_numbers);
}

TEMBROLIX_SCALAR_CLONES void betaincinv_map_float32(const SliceOrScalar<float>* operands, std::size_t count,
                                                    float* results, bool& all_numbers) {
  betaincinv_map(operands, count, results, all_numbers);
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
