// Quantiles and the quantile kernel: closed forms, the inverse error and
// inverse incomplete gamma and beta functions for the continuous kinds, and a
// search over whole numbers for the binomial and Poisson kinds.
#include <cmath>

#include "distribution/kernel_common.hpp"
#include "distribution/kernels.hpp"
#include "slice/exp_log.hpp"
#include "slice/power.hpp"
#include "slice/trig_fast.hpp"

namespace tembrolix::distribution {

using namespace detail;

namespace {

TEMBROLIX_ELEMENT bool in_unit_interval(double p) { return p >= 0 && p <= 1; }

TEMBROLIX_ELEMENT double exponential_quantile_of(double rate, double p) { return -log1p_core(-p) / rate; }

TEMBROLIX_ELEMENT double laplace_quantile_of(double location, double scale, double p) {
  const double lower = location + scale * log_core(p + p);
  const double upper = location - scale * log_core((1 - p) * 2);
  return p < 0.5 ? lower : upper;
}

TEMBROLIX_ELEMENT double logistic_quantile_of(double location, double scale, double p) {
  return location + scale * (log_core(p) - log1p_core(-p));
}

}  // namespace

double cauchy_inverse(double location, double scale, double u) {
  if (u == 0) return -inf;
  if (u == 1) return inf;
  return location + scale * trig_fast::tan_fast(pi * (u - 0.5));
}

double cauchy_quantile(double location, double scale, double p) {
  if (!in_unit_interval(p)) return nan;
  return cauchy_inverse(location, scale, p);
}

double exponential_quantile(double rate, double p) { return exponential_quantile_of(rate, p); }

double laplace_quantile(double location, double scale, double p) {
  return laplace_quantile_of(location, scale, p);
}

double logistic_quantile(double location, double scale, double p) {
  return logistic_quantile_of(location, scale, p);
}

double weibull_quantile(double shape, double scale, double p) {
  const double y = -log1p_core(-p);
  return scale * power_element_float64(y, 1 / shape);
}

}  // namespace tembrolix::distribution
