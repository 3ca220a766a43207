// gammaincinv: a start from a closed form, then Halley steps on
// f(x) = P(a, x) - p with f' = x^(a-1) e^-x / Γ(a) and
// f''/f' = (a - 1)/x - 1 (the correction damped to at most a factor 2).
//
// Starts: for a > 1 the Wilson and Hilferty cube (x/a)^(1/3) ~ normal, with
// the normal quantile from the rational approximation of Abramowitz and
// Stegun 26.2.23, and the small-p series start x0 = (p Γ(a + 1))^(1/a) (the
// first term of P), whichever is larger: far in the lower tail the cube
// misses the root by orders of magnitude, while the series start lies just
// below it. For a <= 1 the start of DiDonato and Morris (1986, section 5)
// with its two branches.
//
// Halley's method converges cubically near the root; twelve steps settle
// every start that is close. A start far from the root may need more; the
// iteration then goes on (at most 100 steps in all) until it meets its
// tolerance, and only a non-converging one returns its last iterate.
#pragma GCC optimize("no-trapping-math")
#include "transcendental/inverse_incomplete_gamma.hpp"

#include <cmath>

#include "slice/exp_log.hpp"
#include "slice/float16_path.hpp"
#include "transcendental/incomplete_gamma.hpp"
#include "transcendental/ln_gamma.hpp"
#include "transcendental/ln_gamma_lanes.hpp"

namespace tembrolix {

namespace {

constexpr int step_limit = 100;
constexpr double step_tolerance = 1.5e-8;

double start_value(double a, double p, double log_gamma_a) {
  if (a > 1.0) {
    const double w = log_core(std::fmin(p, 1.0 - p));
    const double s = std::sqrt(-2.0 * w);
    double t = (2.30753 + 0.27061 * s) / (1.0 + s * (0.99229 + 0.04481 * s)) - s;
    t = p < 0.5 ? -t : t;
    const double r = (1.0 + 1.0 / (-9.0 * a)) + t / (-3.0 * std::sqrt(a));
    double x = r * (r * (a * r));
    x = std::fmax(x, 0.001);
    // (p Γ(a + 1))^(1/a) = exp((ln p + ln a + ln Γ(a)) / a).
    const double series = exp_core((log_core(p) + log_core(a) + log_gamma_a) / a);
    return std::fmax(x, series);
  }
  const double s = 1.0 - a * (a * 0.12 + 0.253);
  if (p < s) return exp_core(log_core(p / s) / a);
  return 1.0 - log_core(1.0 - (p - s) / (1.0 - s));
}

}  // namespace

// Built for the baseline and for x86-64-v3 (one-instruction fma), the start
// and the steps' own arithmetic inlined into each; P comes from gamma_pq's
// own builds.
TEMBROLIX_SCALAR_CLONES double gammaincinv_core(double a, double p) {
  constexpr double inf = FloatFormat<double>::infinity;
  if (!(a > 0.0) || a == inf || !(p >= 0.0)) return default_nan<double>;
  if (p > 1.0) return default_nan<double>;
  if (p == 0.0) return 0.0;
  if (p == 1.0) return inf;
  const double z = ln_gamma(a);
  const DoubleDouble g = ln_gamma_dd(a, 0.0);
  double x = start_value(a, p, z);
  for (int step = 0; step < step_limit; ++step) {
    if (x <= 0.0) return 0.0;
    const double d = exp_core((a - 1.0) * log_core(x) - x - z);
    const double u = (incomplete_gamma_detail::gamma_pq_full(a, x, g.hi, g.lo).p - p) / d;
    // fmin takes the other operand when one is NaN.
    const double w = x - u / (1.0 - 0.5 * std::fmin(u * ((a - 1.0) / x - 1.0), 1.0));
    const double x_new = w > 0.0 || w != w ? w : 0.5 * x;
    const bool done = std::fabs(x - w) < step_tolerance * x_new;
    x = x_new;
    if (done) break;
  }
  return x;
}

namespace {

// start_value with both sides of each branch computed and one selected, and
// fmin and fmax as selects (their operands are never NaN or zeros here), so
// that a loop over it vectorises; the same roundings.
[[gnu::always_inline]] inline double start_value_selected(double a, double p, double log_gamma_a) {
  const double p_low = p < 1.0 - p ? p : 1.0 - p;
  const double w = log_core(p_low);
  const double s = std::sqrt(-2.0 * w);
  double t = (2.30753 + 0.27061 * s) / (1.0 + s * (0.99229 + 0.04481 * s)) - s;
  t = p < 0.5 ? -t : t;
  const double r = (1.0 + 1.0 / (-9.0 * a)) + t / (-3.0 * std::sqrt(a));
  double x = r * (r * (a * r));
  x = x > 0.001 ? x : 0.001;
  const double series = exp_core((log_core(p) + log_core(a) + log_gamma_a) / a);
  const double large = x > series ? x : series;
  const double c = 1.0 - a * (a * 0.12 + 0.253);
  const double below = exp_core(log_core(p / c) / a);
  const double above = 1.0 - log_core(1.0 - (p - c) / (1.0 - c));
  const double small = p < c ? below : above;
  return a > 1.0 ? large : small;
}

// The kernels: per block of positions, the ends and the domain one by one,
// then ln Γ(a) and the starts of the others in loops that vectorise, and the
// iteration step by step over the positions still running: their f' in one
// loop, their P together (four series or fractions at once in vector lanes),
// their Halley updates in another loop. Each position takes exactly the
// steps of gammaincinv_core and stops where it stops.
template <class T>
[[gnu::always_inline]] inline bool gammaincinv_block_kernel(const SliceOrScalar<T>* operands, std::size_t count,
                                                            OutputVector<T>& out) {
  constexpr double inf = FloatFormat<double>::infinity;
  const SliceOrScalar<T>& av = operands[0];
  const SliceOrScalar<T>& pv = operands[1];
  const T* __restrict a_data = av.is_scalar() ? nullptr : av.first(count);
  const T* __restrict p_data = pv.is_scalar() ? nullptr : pv.first(count);
  T* __restrict r = out.append(count);
  // The positions still running, compacted after each step: their place in
  // the block, a, p, ln Γ(a) (and in two parts), x.
  std::size_t at[lane_block];
  double a_run[lane_block], p_run[lane_block], z_run[lane_block], g_hi[lane_block], g_lo[lane_block];
  double x_run[lane_block], d_run[lane_block];
  IncompleteGammaPair pairs[lane_block];
  std::size_t m = 0;
  // Drops the positions that ends(i) finishes (it writes their result) and
  // closes the gaps, keeping the order.
  const auto keep_running = [&](auto ends) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m; ++i) {
      if (ends(i)) continue;
      at[kept] = at[i];
      a_run[kept] = a_run[i];
      p_run[kept] = p_run[i];
      z_run[kept] = z_run[i];
      g_hi[kept] = g_hi[i];
      g_lo[kept] = g_lo[i];
      x_run[kept] = x_run[i];
      ++kept;
    }
    m = kept;
  };
  for (std::size_t start = 0; start < count; start += lane_block) {
    const std::size_t n = count - start < lane_block ? count - start : lane_block;
    m = 0;
    for (std::size_t j = 0; j < n; ++j) {
      const double a = a_data ? static_cast<double>(a_data[start + j]) : static_cast<double>(av.value);
      const double p = p_data ? static_cast<double>(p_data[start + j]) : static_cast<double>(pv.value);
      if (!(a > 0.0) || a == inf || !(p > 0.0) || !(p < 1.0)) {
        r[start + j] = static_cast<T>(gammaincinv_core(a, p));
      } else {
        at[m] = j;
        a_run[m] = a;
        p_run[m] = p;
        ++m;
      }
    }
    for (std::size_t i = 0; i < m; ++i) z_run[i] = ln_gamma(a_run[i]);
    ln_gamma_dd_block(a_run, m, g_hi, g_lo);
    for (std::size_t i = 0; i < m; ++i) x_run[i] = start_value_selected(a_run[i], p_run[i], z_run[i]);
    for (int step = 0; step < step_limit && m > 0; ++step) {
      // A position at x <= 0 ends with 0.
      keep_running([&](std::size_t i) {
        if (!(x_run[i] <= 0.0)) return false;
        r[start + at[i]] = static_cast<T>(0.0);
        return true;
      });
      for (std::size_t i = 0; i < m; ++i) {
        const double a = a_run[i];
        const double x = x_run[i];
        d_run[i] = exp_core((a - 1.0) * log_core(x) - x - z_run[i]);
      }
      incomplete_gamma_detail::gamma_pq_full_block(a_run, x_run, g_hi, g_lo, m, pairs);
      for (std::size_t i = 0; i < m; ++i) {
        const double a = a_run[i];
        const double x = x_run[i];
        const double u = (pairs[i].p - p_run[i]) / d_run[i];
        // fmin(v, 1) as a select: 1 when v is NaN.
        const double v = u * ((a - 1.0) / x - 1.0);
        const double w = x - u / (1.0 - 0.5 * (v < 1.0 ? v : 1.0));
        const double x_new = w > 0.0 || w != w ? w : 0.5 * x;
        // The done flag kept in d_run.
        d_run[i] = std::fabs(x - w) < step_tolerance * x_new ? 1.0 : 0.0;
        x_run[i] = x_new;
      }
      keep_running([&](std::size_t i) {
        if (d_run[i] == 0.0) return false;
        r[start + at[i]] = static_cast<T>(x_run[i]);
        return true;
      });
    }
    // Those that ran every step end with their last iterate.
    for (std::size_t i = 0; i < m; ++i) r[start + at[i]] = static_cast<T>(x_run[i]);
  }
  return nan_rule(r, operands, 2, count);
}

}  // namespace

TEMBROLIX_SCALAR_CLONES bool gammaincinv_kernel_float64(const void*, const SliceOrScalar<double>* operands,
                                                        std::size_t count, OutputVector<double>& out) {
  return gammaincinv_block_kernel(operands, count, out);
}

TEMBROLIX_SCALAR_CLONES bool gammaincinv_kernel_float32(const void*, const SliceOrScalar<float>* operands,
                                                        std::size_t count, OutputVector<float>& out) {
  return gammaincinv_block_kernel(operands, count, out);
}

TEMBROLIX_FLOAT16_VIA_FLOAT32(gammaincinv, 2)

}  // namespace tembrolix
