// The logarithm as a double-double (`log_dd`) and the exponential of a
// double-double exponent (`exp_dd`): the accurate pieces of log-gamma,
// gamma, the incomplete gamma and beta prefixes and erfc. Both are straight
// float64 code with fused multiply-adds; the centre of the logarithm is
// picked by comparisons, so no memory table is read.
#pragma once

#include <cmath>

#include "slice/exp_log.hpp"
#include "transcendental/log_exp_core.hpp"
#include "transcendental/double_double.hpp"

namespace tembrolix {

namespace log_dd_detail {

// ln 2 as a double-double (the plain Cody and Waite split of exp_log.hpp
// would leave 2^-66 of error here).
inline constexpr double ln2_hi = 0x1.62e42fefa39efp-1;   // 0.6931471805599453
inline constexpr double ln2_lo = 0x1.abc9e3b39803fp-56;  // 2.3190468138462996e-17

// Centres 2^(j/4), j = -1 .. 2, and ln of the stored float64 centre in two
// parts. A mantissa in [0.75, 1.5) lies within 2^(1/8) of its centre, so
// s = (m - c)/(m + c) stays below 0.0433 and the series below is short.
struct Centre {
  double below;  // first row whose bound exceeds m
  double c;
  double ln_hi;
  double ln_lo;
};
inline constexpr Centre centres[4] = {
    {0x1.d5818dcfba487p-1, 0x1.ae89f995ad3adp-1, -0x1.62e42fefa39f1p-3, 0x1.1be94b9b38e2ep-60},
    {0x1.172b83c7d517bp+0, 1.0, 0.0, 0.0},
    {0x1.4bfdad5362a27p+0, 0x1.306fe0a31b715p+0, 0x1.62e42fefa39eep-3, 0x1.43cf36d08a40cp-64},
    {0.0, 0x1.6a09e667f3bcdp+0, 0x1.62e42fefa39f0p-2, 0x1.c2e0e1b1548c2p-56},
};

}  // namespace log_dd_detail

// ln x as hi + lo for positive x; +inf gives (+inf, 0), NaN (NaN, 0) and
// 0 (-inf, 0). Never called with a negative x.
//
// ln m = ln c + 2 atanh s with s = (m - c)/(m + c) carried in two parts; the
// atanh series 2s + s^3 (2/3 + 2/5 s^2 + ...) needs only its leading term in
// double-double, the tail is far below 2^-53 of the result.
[[gnu::always_inline]] inline DoubleDouble log_dd(double x) {
  using namespace log_dd_detail;
  const LogReduction split = log_reduce(x);
  const double m = split.m;
  const double k = split.k;
  // The row by comparisons and selects, not by an index into memory.
  const bool r0 = m < centres[0].below, r1 = m < centres[1].below, r2 = m < centres[2].below;
  const double c = r0 ? centres[0].c : r1 ? centres[1].c : r2 ? centres[2].c : centres[3].c;
  const double ln_hi = r0 ? centres[0].ln_hi : r1 ? centres[1].ln_hi : r2 ? centres[2].ln_hi : centres[3].ln_hi;
  const double ln_lo = r0 ? centres[0].ln_lo : r1 ? centres[1].ln_lo : r2 ? centres[2].ln_lo : centres[3].ln_lo;
  const DoubleDouble u = two_sum(c, m);
  const double d = m - c;  // exact: m and c lie within a factor 2
  const double q = 1.0 / u.hi;
  const double s_hi = d * q;
  const double s_lo = s_hi * std::fma(-u.lo, q, std::fma(-u.hi, q, 1.0)) + std::fma(d, q, -s_hi);
  const double v = s_hi * s_hi;
  double t = std::fma(v, 0.13333333333333333, 0.15384615384615385);
  t = std::fma(v, t, 0.18181818181818182);
  t = std::fma(v, t, 0.2222222222222222);
  t = std::fma(v, t, 0.2857142857142857);
  t = std::fma(v, t, 0.4);
  t = std::fma(v, t, 0.6666666666666666);
  const DoubleDouble head = two_sum(ln_hi, s_hi + s_hi);
  const double low = ((head.lo + ln_lo) + (s_lo + s_lo)) + (s_hi * v) * t;
  const DoubleDouble ln_m = fast_two_sum(head.hi, low);
  const DoubleDouble kln2 = two_product(k, ln2_hi);
  const DoubleDouble sum = two_sum(kln2.hi, ln_m.hi);
  double hi = sum.hi;
  double lo = sum.lo + ((kln2.lo + k * ln2_lo) + ln_m.lo);
  const bool special = x == FloatFormat<double>::infinity || x == 0.0 || x != x;
  hi = x == FloatFormat<double>::infinity || x != x ? x : hi;
  hi = x == 0.0 ? -FloatFormat<double>::infinity : hi;
  return {hi, special ? 0.0 : lo};
}

// e^(hi + lo). hi is clamped to [-1100, 1100] as in exp_core; when the clamp
// acted, lo is ignored. lo enters the reduced argument, where it is small
// beside r, so the exponent's low part costs one addition.
[[gnu::always_inline]] inline double exp_dd(double hi, double lo) {
  using C = ExpLogConstants<double>;
  using F = FloatFormat<double>;
  double x = hi > C::clamp ? C::clamp : hi;
  x = x < -C::clamp ? -C::clamp : x;
  const double n = std::fma(x, C::inv_ln2, F::shifter) - F::shifter;
  double r = std::fma(n, -C::ln2_lo, std::fma(n, -C::ln2_hi, x));
  r = x == hi ? r + lo : r;
  const double p = std::fma(r, exp_polynomial(r), 1.0);
  const double j = std::fma(n, 0.5, F::shifter) - F::shifter;
  return (p * pow2(j)) * pow2(n - j);
}

}  // namespace tembrolix
