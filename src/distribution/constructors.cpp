// The sixteen constructors: the finiteness test, then the range test, then
// the words. The error text is decided by finiteness alone: a parameter that
// is not finite gives "distribution parameters must be finite" whatever the
// range test says.
#include <cmath>

#include "distribution/distribution.hpp"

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

DistributionOrError new_cauchy(double location, double scale) {
  return location_scale(DistributionKind::cauchy, location, scale);
}

DistributionOrError new_exponential(double rate) {
  return checked(finite(rate), rate > 0, "the rate must be positive",
                 {DistributionKind::exponential, rate, 0, 0, 0, 0});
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
