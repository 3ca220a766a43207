// The distribution value: a kind tag and five float64 words, built only by the
// constructors below, which check the parameters and precompute what every
// density, quantile and sampler call would otherwise recompute (ln B, ln
// Gamma(shape), the t density factor). A value is plain data: copied freely,
// never changed, pointing nowhere.
//
// Words by kind (unlisted words carry no meaning):
//   0 normal         mean, sd
//   1 uniform        min, max
//   2 beta           a, b, ln B(a, b)
//   3 cauchy         location, scale
//   4 exponential    rate
//   5 fisher         df1, df2, df1/2, df2/2, ln B(df1/2, df2/2)
//   6 gamma          shape, scale, ln Gamma(shape)   (also chi_squared)
//   7 inverse_gamma  shape, scale, ln Gamma(shape)
//   8 laplace        location, scale
//   9 logistic       location, scale
//  10 log_normal     location, scale (of the logarithm)
//  11 student_t      df, Gamma((df+1)/2) / (Gamma(df/2) sqrt(df pi))
//  12 weibull        shape, scale
//  13 binomial       n (as float64), p
//  14 poisson        rate
#pragma once

#include <cstdint>

namespace tembrolix::distribution {

enum class DistributionKind : std::uint64_t {
  normal = 0,
  uniform = 1,
  beta = 2,
  cauchy = 3,
  exponential = 4,
  fisher = 5,
  gamma = 6,
  inverse_gamma = 7,
  laplace = 8,
  logistic = 9,
  log_normal = 10,
  student_t = 11,
  weibull = 12,
  binomial = 13,
  poisson = 14,
};

struct Distribution {
  DistributionKind kind;
  double w1;
  double w2;
  double w3;
  double w4;
  double w5;
};

// The two discrete kinds, binomial and poisson, are the last tags.
inline bool is_discrete(const Distribution& d) {
  return static_cast<std::uint64_t>(d.kind) >= static_cast<std::uint64_t>(DistributionKind::binomial);
}

// A constructor's result: the value, or one of the fixed error texts (a
// static string; null on success).
struct DistributionOrError {
  Distribution value;
  const char* error;

  bool ok() const { return error == nullptr; }
};

DistributionOrError new_normal(double mean, double sd);
DistributionOrError new_uniform(double min, double max);
DistributionOrError new_beta(double a, double b);
DistributionOrError new_cauchy(double location, double scale);
DistributionOrError new_chi_squared(double df);
DistributionOrError new_exponential(double rate);
DistributionOrError new_fisher(double df1, double df2);
DistributionOrError new_gamma(double shape, double scale);
DistributionOrError new_inverse_gamma(double shape, double scale);
DistributionOrError new_laplace(double location, double scale);
DistributionOrError new_logistic(double location, double scale);
DistributionOrError new_log_normal(double location, double scale);
DistributionOrError new_student_t(double df);
DistributionOrError new_weibull(double shape, double scale);
DistributionOrError new_binomial(std::uint64_t n, double p);
DistributionOrError new_poisson(double rate);

}  // namespace tembrolix::distribution
