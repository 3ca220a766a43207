// The inverse error functions: the float64 cores `erfinv_core` (arguments
// near 0) and `erfcinv_tail` (a small complementary argument), and the chunk
// kernels of erfinv and erfcinv over float64, float32 and float16.
//
// The start is x S(w) with w = -ln((1 - x)(1 + x)) and S a polynomial in one
// of three regions of w: the first two are Giles' single-precision erfinv
// ("Approximating the erfinv function", GPU Computing Gems, 2011), the third
// a longer fit for w >= 16. The float64 cores refine the start by Halley
// steps, whose correction needs erf (or erfc) and e^(x^2) only; the float32
// kernels use the start alone.
#pragma once

#include <cmath>
#include <cstddef>

#include "slice/exp_log.hpp"
#include "slice/kernel_frame.hpp"
#include "transcendental/error_function.hpp"

namespace tembrolix {

namespace erfinv_detail {

// S(w) on w < 5, in t = w - 2.5 (Giles).
inline constexpr double central[9] = {2.81022636e-08,  3.43273939e-07, -3.5233877e-06,
                                      -4.39150654e-06, 0.00021858087,  -0.00125372503,
                                      -0.00417768164,  0.246640727,    1.50140941};
// S(w) on 5 <= w < 16, in t = sqrt(w) - 3 (Giles).
inline constexpr double middle[9] = {-0.000200214257, 0.000100950558, 0.00134934322,
                                     -0.00367342844,  0.00573950773,  -0.0076224613,
                                     0.00943887047,   1.00167406,     2.83297682};
// S(w) on w >= 16 (and NaN), in t = sqrt(w) - 7.
inline constexpr double far[11] = {3.1297268653862105e-10, -2.430591888561262e-09, 7.967095370797346e-09,
                                   -4.234119381819269e-08, 3.1378449112095126e-07, -1.6691356665594907e-06,
                                   6.066115530379893e-06,  6.369503371198156e-06,  -0.0005126738823338601,
                                   1.008595581302738,      6.869019655969833};

inline constexpr auto central_float32 = erf_detail::rounded_to_float32(central);
inline constexpr auto middle_float32 = erf_detail::rounded_to_float32(middle);
inline constexpr auto far_float32 = erf_detail::rounded_to_float32(far);

// sqrt(pi)/2: erf'(m) = e^(-m^2) / (sqrt(pi)/2).
inline constexpr double half_sqrt_pi = 0.886226925452758;
inline constexpr double pi = 3.141592653589793;

// S(w) of the region that w falls in.
TEMBROLIX_ELEMENT double start_factor(double w) {
  using erf_detail::horner;
  if (w < 5.0) return horner(central, w - 2.5);
  if (w < 16.0) return horner(middle, std::sqrt(w) - 3.0);
  return horner(far, std::sqrt(w) - 7.0);
}

// All three regions evaluated and one selected, so that a loop vectorises.
TEMBROLIX_ELEMENT float start_factor_float32(float w) {
  using erf_detail::horner;
  const float root = std::sqrt(w);
  const float s0 = horner(central_float32.v, w - 2.5f);
  const float s1 = horner(middle_float32.v, root - 3.0f);
  const float s2 = horner(far_float32.v, root - 7.0f);
  return w < 5.0f ? s0 : w < 16.0f ? s1 : s2;
}

// S(w) with all three regions evaluated and one selected: start_factor's
// value, in a form a loop vectorises.
TEMBROLIX_ELEMENT double start_factor_selected(double w) {
  using erf_detail::horner;
  const double root = std::sqrt(w);
  const double s0 = horner(central, w - 2.5);
  const double s1 = horner(middle, root - 3.0);
  const double s2 = horner(far, root - 7.0);
  return w < 5.0 ? s0 : w < 16.0 ? s1 : s2;
}

// One Halley step towards erfc(d) = q, l = ln q, given e = erfc(d): the
// error is u = (q - erfc d) e^(d^2) sqrt(pi)/2, the factor q e^(d^2) taken
// as one exponential.
// The step given e and also f = q e^(d^2) = exp_core(l + d^2).
TEMBROLIX_ELEMENT double halley_tail_step_from(double d, double q, double e, double f) {
  const double u = (f * (1.0 - e / q)) * half_sqrt_pi;
  return d - u / (d * u + 1.0);
}

TEMBROLIX_ELEMENT double halley_tail_step_given(double d, double q, double l, double e) {
  return halley_tail_step_from(d, q, e, exp_core(l + d * d));
}

TEMBROLIX_ELEMENT double halley_tail_step(double d, double q, double l) {
  return halley_tail_step_given(d, q, l, erfc_scalar(d));
}

// The start of erfcinv_tail's one-step branch, 0 < q < 0.5 (r = q (2 - q)
// is then positive), with all three regions evaluated.
TEMBROLIX_ELEMENT double tail_start_selected(double q) {
  const double r = q * (2.0 - q);
  return (1.0 - q) * start_factor_selected(-log_core(r));
}

}  // namespace erfinv_detail

// erfinv(x) for |x| <= 0.5: the start, then one Halley step on erf(m) with
// the small-argument polynomial of erf (w < 0.29 here, so the first region).
TEMBROLIX_ELEMENT double erfinv_core(double x) {
  using namespace erfinv_detail;
  const double c = (1.0 - x) * (x + 1.0);
  const double w = -log_core(c);
  double m = x * start_factor(w);
  m = c == 0.0 ? std::copysign(FloatFormat<double>::infinity, x) : m;
  const double z = m * m;
  const double e = exp_core(z);
  const double erf_m = std::fma(erf_small_polynomial(z), m, m);
  const double u = ((erf_m - x) * half_sqrt_pi) * e;
  return m - u / (m * u + 1.0);
}

// erfinv_core for |x| <= 0.5 in two pieces whose loops vectorise: the start
// m with its first region taken without a test (w < 0.29 there, and c >=
// 0.75 is positive and normal, so that its logarithm needs no special
// cases), and the step from m given e = exp_core(m^2). Together they give
// erfinv_core's value.
TEMBROLIX_ELEMENT double erfinv_central_start(double x) {
  using namespace erfinv_detail;
  const double c = (1.0 - x) * (x + 1.0);
  return x * erf_detail::horner(central, -log_of_positive_normal<double, LogBase::e>(c) - 2.5);
}

TEMBROLIX_ELEMENT double erfinv_central_step_from(double x, double m, double e) {
  using namespace erfinv_detail;
  const double z = m * m;
  const double erf_m = std::fma(erf_small_polynomial(z), m, m);
  const double u = ((erf_m - x) * half_sqrt_pi) * e;
  return m - u / (m * u + 1.0);
}

// erfcinv(q) for 0 < q < 0.5, a positive result: the three-region start and
// one Halley step down to q of about 3.7e-44 (ln q > -100); below, the
// asymptotic start sqrt(-l - ln(-pi l)/2) and three steps.
TEMBROLIX_ELEMENT double erfcinv_tail(double q) {
  using namespace erfinv_detail;
  const double l = log_core(q);
  if (l > -100.0) {
    const double r = q * (2.0 - q);
    const double w = -log_core(r);
    double d = (1.0 - q) * start_factor(w);
    d = r == 0.0 ? std::copysign(FloatFormat<double>::infinity, 1.0 - q) : d;
    return halley_tail_step(d, q, l);
  }
  double d = std::sqrt(-l - 0.5 * log_core(-pi * l));
  for (int step = 0; step < 3; ++step) d = halley_tail_step(d, q, l);
  return d;
}

// The element rules of the float64 kernels.
TEMBROLIX_ELEMENT double erfinv_float64(double x) {
  const double a = std::fabs(x);
  if (a <= 0.5) return erfinv_core(x);
  if (a < 1.0) return std::copysign(erfcinv_tail(1.0 - a), x);
  if (a == 1.0) return std::copysign(FloatFormat<double>::infinity, x);
  return default_nan<double>;
}

TEMBROLIX_ELEMENT double erfcinv_float64(double q) {
  if (q >= 0.5 && q <= 1.5) return erfinv_core(1.0 - q);
  if (q > 0.0 && q < 0.5) return erfcinv_tail(q);
  if (q > 1.5 && q < 2.0) return -erfcinv_tail(2.0 - q);
  if (q == 0.0) return FloatFormat<double>::infinity;
  if (q == 2.0) return -FloatFormat<double>::infinity;
  return default_nan<double>;
}

// The float32 kernels' rules: the start alone, in float32, branch-free.
// c = 0 gives the infinity of the sign of x (of 1 - q).
TEMBROLIX_ELEMENT float erfinv_float32(float x) {
  const float c = (1.0f - x) * (x + 1.0f);
  const float w = -log_core(c);
  const float m = x * erfinv_detail::start_factor_float32(w);
  const float value = c == 0.0f ? std::copysign(FloatFormat<float>::infinity, x) : m;
  // A NaN argument is returned itself: which of several NaN operands an
  // operation passes on differs between the vector and the scalar code.
  return x != x ? x : value;
}

TEMBROLIX_ELEMENT float erfcinv_float32(float q) {
  const float c = (2.0f - q) * q;
  const float w = -log_core(c);
  const float p = 1.0f - q;
  const float m = p * erfinv_detail::start_factor_float32(w);
  const float value = c == 0.0f ? std::copysign(FloatFormat<float>::infinity, p) : m;
  return q != q ? q : value;
}

// Chunk kernels (environment ignored), by the NaN rule: NaN outside
// [-1, 1] (erfinv) and [0, 2] (erfcinv).
bool erfinv_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                           OutputVector<double>& out);
bool erfinv_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                           OutputVector<float>& out);
bool erfinv_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                           OutputVector<float16>& out);
bool erfinv_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                           const void* environment);
bool erfcinv_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                            OutputVector<double>& out);
bool erfcinv_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                            OutputVector<float>& out);
bool erfcinv_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                            OutputVector<float16>& out);
bool erfcinv_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                            const void* environment);

}  // namespace tembrolix
