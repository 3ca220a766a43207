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
#include "special/inverse_incomplete_gamma.hpp"

#include <cmath>

#include "slice/exp_log.hpp"
#include "slice/float16_path.hpp"
#include "special/incomplete_gamma.hpp"
#include "special/ln_gamma.hpp"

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

bool gammaincinv_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                                OutputVector<double>& out) {
  return binary_frame(operands, count, out, [](double a, double p) TEMBROLIX_ELEMENT_LAMBDA { return gammaincinv_core(a, p); });
}

bool gammaincinv_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                                OutputVector<float>& out) {
  return binary_frame(operands, count, out,
                      [](float a, float p) TEMBROLIX_ELEMENT_LAMBDA { return static_cast<float>(gammaincinv_core(a, p)); });
}

TEMBROLIX_FLOAT16_VIA_FLOAT32(gammaincinv, 2)

}  // namespace tembrolix
