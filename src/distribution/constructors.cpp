// The sixteen constructors: the finiteness test, then the range test, then
// the words. The error text is decided by finiteness alone: a parameter that
// is not finite gives "distribution parameters must be finite" whatever the
// range test says.
#include <cmath>

#include "distribution/distribution.hpp"
#include "distribution/kernels.hpp"
#include "transcendental/ln_gamma.hpp"

namespace tembrolix::distribution {

namespace {

constexpr const char* not_finite = "distribution parameters must be finite";

DistributionOrError checked(bool finite, bool in_range, const char* range_text, Distribution value) {
  if (!finite) return {{}, not_finite};
  if (!in_range) return {{}, range_text};
  return {value, nullptr};
}

bool finite(double x) { return std::isfinite(x); }

// Location and positive scale: cauchy, laplace, logistic, log_normal.
DistributionOrError location_scale(DistributionKind kind, double location, double scale) {
  return checked(finite(location) && finite(scale), scale > 0, "the scale must be positive",
                 {kind, location, scale, 0, 0, 0});
}

// ln B(a, b), summed as (ln Gamma(a) + ln Gamma(b)) - ln Gamma(a + b).
double ln_beta(double a, double b) { return (ln_gamma(a) + ln_gamma(b)) - ln_gamma(a + b); }

// The gamma kind: shape, scale, ln Gamma(shape).
Distribution gamma_params(double shape, double scale) {
  return {DistributionKind::gamma, shape, scale, ln_gamma(shape), 0, 0};
}

}  // namespace

DistributionOrError new_normal(double mean, double sd) {
  return checked(finite(mean) && finite(sd), sd > 0, "the standard deviation must be positive",
                 {DistributionKind::normal, mean, sd, 0, 0, 0});
}

DistributionOrError new_uniform(double min, double max) {
  // The width must be finite too: every formula of the kind uses max - min.
  return checked(finite(min) && finite(max) && finite(max - min), min < max,
                 "the minimum must be below the maximum", {DistributionKind::uniform, min, max, 0, 0, 0});
}

DistributionOrError new_beta(double a, double b) {
  Distribution d{DistributionKind::beta, a, b, 0, 0, 0};
  const bool finite_ab = finite(a) && finite(b);
  const bool positive = a > 0 && b > 0;
  if (finite_ab && positive) d.w3 = ln_beta(a, b);
  return checked(finite_ab, positive, "the shapes must be positive", d);
}

DistributionOrError new_cauchy(double location, double scale) {
  return location_scale(DistributionKind::cauchy, location, scale);
}

DistributionOrError new_chi_squared(double df) {
  // The gamma kind with shape df/2 and scale 2.
  const bool ok = finite(df) && df > 0;
  return checked(finite(df), df > 0, "the degrees of freedom must be positive",
                 ok ? gamma_params(df / 2, 2) : Distribution{});
}

DistributionOrError new_exponential(double rate) {
  return checked(finite(rate), rate > 0, "the rate must be positive",
                 {DistributionKind::exponential, rate, 0, 0, 0, 0});
}

DistributionOrError new_fisher(double df1, double df2) {
  Distribution d{DistributionKind::fisher, df1, df2, 0, 0, 0};
  const bool finite_df = finite(df1) && finite(df2);
  const bool positive = df1 > 0 && df2 > 0;
  if (finite_df && positive) {
    d.w3 = df1 / 2;
    d.w4 = df2 / 2;
    d.w5 = ln_beta(d.w3, d.w4);
  }
  return checked(finite_df, positive, "the degrees of freedom must be positive", d);
}

DistributionOrError new_gamma(double shape, double scale) {
  // The reciprocal of the scale must be finite too: the density and the
  // cumulative distribution divide by the scale.
  const bool finite_parameters = finite(shape) && finite(scale) && finite(1 / scale);
  const bool positive = shape > 0 && scale > 0;
  return checked(finite_parameters, positive, "the shape and scale must be positive",
                 finite_parameters && positive ? gamma_params(shape, scale) : Distribution{});
}

DistributionOrError new_inverse_gamma(double shape, double scale) {
  Distribution d{DistributionKind::inverse_gamma, shape, scale, 0, 0, 0};
  const bool finite_parameters = finite(shape) && finite(scale);
  const bool positive = shape > 0 && scale > 0;
  if (finite_parameters && positive) d.w3 = ln_gamma(shape);
  return checked(finite_parameters, positive, "the shape and scale must be positive", d);
}

DistributionOrError new_laplace(double location, double scale) {
  return location_scale(DistributionKind::laplace, location, scale);
}

DistributionOrError new_logistic(double location, double scale) {
  return location_scale(DistributionKind::logistic, location, scale);
}

DistributionOrError new_log_normal(double location, double scale) {
  return location_scale(DistributionKind::log_normal, location, scale);
}

DistributionOrError new_student_t(double df) {
  const bool ok = finite(df) && df > 0;
  return checked(finite(df), df > 0, "the degrees of freedom must be positive",
                 {DistributionKind::student_t, df, ok ? student_t_density_factor(df) : 0, 0, 0, 0});
}

DistributionOrError new_weibull(double shape, double scale) {
  return checked(finite(shape) && finite(scale), shape > 0 && scale > 0, "the shape and scale must be positive",
                 {DistributionKind::weibull, shape, scale, 0, 0, 0});
}

DistributionOrError new_binomial(std::uint64_t n, double p) {
  // n is kept as the nearest float64, so above 2^53 it is not exact.
  return checked(finite(p), p >= 0 && p <= 1, "the probability must be from 0 to 1",
                 {DistributionKind::binomial, static_cast<double>(n), p, 0, 0, 0});
}

DistributionOrError new_poisson(double rate) {
  return checked(finite(rate), rate >= 0, "the rate must not be negative",
                 {DistributionKind::poisson, rate, 0, 0, 0, 0});
}

}  // namespace tembrolix::distribution
