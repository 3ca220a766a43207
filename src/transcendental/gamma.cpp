// Chunk kernels of gamma and gammaln.
//
// float64 gamma: Γ(b) = L(b) t^(b - 1/2) e^(-t) (Lanczos 1964) with L, ln t
// and the exponent in double-double, so that the exponential of a large
// exponent keeps its digits; the reflection Γ(x) = π / (sin πx Γ(1 - x))
// below 1/2 works with 2^512 e^(-E) and (π / (L sin πx)) 2^-512, both inside
// the float64 range even where Γ(1 - x) itself overflows (Γ(-170.5)).
//
// The float32 kernels compute in float64 with short polynomials (an error of
// a few 1e-10 is far below float32's half ulp) and round once.
#pragma GCC optimize("no-trapping-math")
#include "transcendental/gamma.hpp"

#include <cmath>

#include "slice/exp_log.hpp"
#include "slice/float16_path.hpp"
#include "transcendental/double_double.hpp"
#include "transcendental/ln_gamma.hpp"
#include "transcendental/log_exp_dd.hpp"
#include "transcendental/short_log_exp.hpp"

namespace tembrolix {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double pi_lo = 0x1.1a62633145c07p-53;  // π - pi
// 512 ln 2 in two parts.
constexpr double ln_2_512_hi = 0x1.62e42fefa39efp+8;
constexpr double ln_2_512_lo = 0x1.abc9e3b39803fp-47;
constexpr double two_m512 = 0x1p-512;
constexpr double inf = FloatFormat<double>::infinity;

TEMBROLIX_ELEMENT bool is_odd(double n) { return n * 0.5 - std::trunc(n * 0.5) != 0.0; }

// Both sides of the reflection are computed and one is selected, so that a
// loop over this vectorises; they share the Lanczos sum, the logarithm and
// the one exponential (of E directly, of 512 ln 2 - E in the reflection).
TEMBROLIX_ELEMENT double gamma_float64_value(double x) {
  using namespace ln_gamma_detail;
  const bool direct = x >= 0.5 || x != x;
  const ReflectionSplit split = reflection_split(x);
  const DoubleDouble t = shifted_argument(split.b, split.k);
  const DoubleDouble s = lanczos_sum_dd(split.b);
  const DoubleDouble log_t = log_dd(t.hi);
  const double log_t_lo = t.lo / t.hi + log_t.lo;
  const DoubleDouble rho = two_sum(log_t.hi, -1.0);
  const DoubleDouble p = scaled_by_half_shift(split.b, split.k, rho.hi, log_t_lo + rho.lo);
  const DoubleDouble e = two_sum(p.hi, -lanczos::g);
  const double e_lo = e.lo + p.lo;
  const DoubleDouble u = two_sum(-e.hi, ln_2_512_hi);
  const double power = exp_dd(direct ? e.hi : u.hi, direct ? e_lo : (u.lo - e_lo) + ln_2_512_lo);
  const double direct_value = std::fma(s.hi, power, s.lo * power);
  const SinPiAbs sine = sin_pi_abs(x);
  double sigma = std::copysign(sine.w, sine.f);
  sigma = is_odd(sine.n) ? -sigma : sigma;
  const double z_hi = s.hi * sigma;
  const double z_lo = std::fma(s.lo, sigma, std::fma(s.hi, sigma, -z_hi));
  const double r = 1.0 / z_hi;
  const double v_hi = r * pi;
  const double v_lo = std::fma(v_hi, std::fma(-z_lo, r, std::fma(-z_hi, r, 1.0)),
                               std::fma(r, pi_lo, std::fma(r, pi, -v_hi)));
  const double reflected_value = std::fma(v_hi * two_m512, power, power * (v_lo * two_m512));
  double value = direct ? direct_value : reflected_value;
  value = x > 171.7 ? inf : value;
  value = x < 0.0 && x == std::floor(x) ? default_nan<double> : value;
  // Below the normal range Γ(x) is 1/x to far better than half an ulp; the
  // reflection's reciprocal would overflow there before the final scaling.
  value = std::fabs(x) < FloatFormat<double>::smallest_normal ? 1.0 / x : value;
  return value;
}

// sin πf for |f| <= 1/2, short odd polynomial.
TEMBROLIX_ELEMENT double short_sin_pi(double f) {
  const double u = f * f;
  double p = std::fma(u, -0.007022080551569066, 0.08204642580715658);
  p = std::fma(u, p, -0.5992513181742443);
  p = std::fma(u, p, 2.550163239211499);
  p = std::fma(u, p, -5.167712762079367);
  p = std::fma(u, p, 3.141592653523149);
  return f * p;
}

TEMBROLIX_ELEMENT double gamma_float32_value(float x32) {
  const double x = x32;
  const bool reflect = x32 < 0.5f;
  const double y = reflect ? 1.0 - x : x;
  const double s = lanczos_sum(y);
  const double ell = log_core(y + lanczos::g_minus_half) - 1.0;
  // The clamp keeps 2^n of the short exponential in range. It must not act
  // below the float64 range: in the reflection a clamped e^E would leave
  // Γ(-82 + 2^-17) at a float32 subnormal instead of 0.
  double e = (y - 0.5) * ell - lanczos::g;
  e = e > 700.0 ? 700.0 : e;
  e = e < -700.0 ? -700.0 : e;
  const double power = short_exp(e);
  double value;
  if (!reflect) {
    value = s * power;
  } else {
    const double n = std::rint(x);
    double sigma = short_sin_pi(x - n);
    sigma = is_odd(n) ? -sigma : sigma;
    value = pi / ((sigma * s) * power);
  }
  if (x32 < 0.0f && x32 == std::floor(x32)) value = default_nan<double>;
  if (x32 == 0.0f) value = 1.0 / x;
  return value;
}

TEMBROLIX_ELEMENT double gammaln_float32_value(float x32) {
  const double x = x32;
  const bool reflect = x32 < 0.5f;
  double y = reflect ? 1.0 - x : x;
  double p = 1.0;
  if (y < 8.0) {
    p = y * (y + 1.0);
    p = p * ((y + 2.0) * (y + 3.0));
    p = ((y + 4.0) * (y + 5.0)) * p;
    p = ((y + 6.0) * (y + 7.0)) * p;
    y = y + 8.0;
  }
  const double h = 1.0 / y;
  const double h2 = h * h;
  const double c = std::fma(std::fma(h2, 0.0007936507936507937, -0.002777777777777778), h2, 0.08333333333333333);
  const double stirling = std::fma(y - 0.5, short_log(y), std::fma(h, c, 0.9189385332046728) - y);
  double value;
  if (!reflect) {
    value = short_log(1.0 / p) + stirling;
  } else {
    const double w = std::fabs(short_sin_pi(x - std::rint(x)));
    value = short_log((p * pi) / w) - stirling;
  }
  if (x32 <= 0.0f && x32 == std::floor(x32)) value = inf;
  if (std::isinf(x32)) value = inf;
  return value;
}

TEMBROLIX_ELEMENT double gamma_element64(double x) { return gamma_float64_value(x); }
TEMBROLIX_ELEMENT float gamma_element32(float x) { return static_cast<float>(gamma_float32_value(x)); }
TEMBROLIX_ELEMENT double gammaln_element64(double x) { return ln_gamma(x); }
TEMBROLIX_ELEMENT float gammaln_element32(float x) { return static_cast<float>(gammaln_float32_value(x)); }

TEMBROLIX_UNARY_SLICE_LOOP(gamma_slice64, double, gamma_element64)
TEMBROLIX_UNARY_SLICE_LOOP(gamma_slice32, float, gamma_element32)
TEMBROLIX_UNARY_SLICE_LOOP(gammaln_slice64, double, gammaln_element64)
TEMBROLIX_UNARY_SLICE_LOOP(gammaln_slice32, float, gammaln_element32)

double gamma_scalar64(double x) { return gamma_element64(x); }
float gamma_scalar32(float x) { return gamma_element32(x); }
double gammaln_scalar64(double x) { return gammaln_element64(x); }
float gammaln_scalar32(float x) { return gammaln_element32(x); }

using elementary_detail::run_unary;

}  // namespace

double gamma_scalar_float64(double x) { return gamma_element64(x); }
float gamma_scalar_float32(float x) { return gamma_element32(x); }
float gammaln_scalar_float32(float x) { return gammaln_element32(x); }

TEMBROLIX_UNARY_KERNELS(gamma, true)
TEMBROLIX_UNARY_KERNELS(gammaln, false)

}  // namespace tembrolix
