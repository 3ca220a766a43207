// Short logarithm and exponential for the float32 kernels that compute in
// float64 (gamma, gammaln, the reduced-precision incomplete gamma prefix):
// their errors of a few 1e-10 lie far below half an ulp of float32.
#pragma once

#include <cmath>

#include "slice/exp_log.hpp"

namespace tembrolix {

// e^E for E in [-700, 700]: Cody and Waite reduction, degree-6 polynomial.
TEMBROLIX_ELEMENT double short_exp(double e) {
  constexpr double shifter = FloatFormat<double>::shifter;
  const double n = std::fma(e, 1.4426950408889634, shifter) - shifter;
  const double r = std::fma(n, -2.8235290563031577e-13, std::fma(n, -0.693147180559663, e));
  double q = std::fma(r, 0.0013941108433972674, 0.008375126398153335);
  q = std::fma(r, q, 0.04166635289677515);
  q = std::fma(r, q, 0.16666415514653277);
  q = std::fma(r, q, 0.5000000047117757);
  q = std::fma(r, q, 1.000000037716214);
  return std::fma(r, q, 1.0) * pow2(n);
}

// ln v for a positive normal v: the split at 4/3 and a short atanh series.
TEMBROLIX_ELEMENT double short_log(double v) {
  const LogSplit<double> split = log_split_scaled(v, 0.0);
  const double s = (split.m - 1.0) / (split.m + 1.0);
  const double z = s * s;
  const double z2 = z * z;
  const double p = std::fma(std::fma(z2, 0.24145279203110395, std::fma(z, 0.28502925464850143, 0.40000986365881785)),
                            z2, std::fma(z, 0.6666666171721365, 2.0000000000396225));
  return std::fma(split.k, 0.6931471805599453, s * p);
}

}  // namespace tembrolix
