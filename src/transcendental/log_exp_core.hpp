// The plain float64 logarithm and exponential of the special functions:
// `log_reduce` (the exponent split), `log_core` and `exp_core`.
//
// These are the very routines the real log and exp kernels run (defined in
// slice/exp_log.hpp as element rules, so that every caller inlines them and
// gets the kernels' bits): the split reads the exponent of x * 4/3 so that
// the mantissa m lies in [0.75, 1.5) (subnormals prescaled by 2^64); ln m is
// the series in s = (m - 1)/(m + 1) with fitted coefficients; the exponential
// reduces by ln 2 in two parts (Cody and Waite) and applies 2^n as two powers
// of two, after clamping x to [-1100, 1100].
#pragma once

#include "slice/exp_log.hpp"

namespace tembrolix {

// x = m 2^k with m in [0.75, 1.5) and k an integer held as a float64, for
// positive finite x (other arguments give unspecified values).
struct LogReduction {
  double m;
  double k;
};

TEMBROLIX_ELEMENT LogReduction log_reduce(double x) {
  const LogSplit<double> split = log_split(x);
  return {split.m, split.k};
}

// log_core(double x) and exp_core(double x) come with slice/exp_log.hpp:
// log_core(+-0) = -inf, log_core(+inf) = +inf, NaN for negative and NaN x;
// exp_core overflows to +inf above about 709.78 and underflows gradually
// below about -708.4 (to 0 below -745).

}  // namespace tembrolix
