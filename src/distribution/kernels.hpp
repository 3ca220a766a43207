// The density, cumulative distribution and quantile kernels of the
// distributions, and the scalar routines behind them.
//
// Each kernel reads the distribution (its environment) once per call, picks
// the element rule of its kind and runs one unary frame over the chunk; the
// flag is the usual NaN rule (false only where a result is NaN at a non-NaN
// input). The scalar routines take the kind's parameters in the order they
// are stored and one float64 argument.
#pragma once

#include <cstddef>

#include "slice/kernel_frame.hpp"

namespace tembrolix::distribution {

// environment: a `Distribution`; one float64 operand (x, or p for the quantile).
bool distribution_pdf_kernel(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                             OutputVector<double>& out);
bool distribution_cdf_kernel(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                             OutputVector<double>& out);
bool distribution_quantile_kernel(const void* environment, const SliceOrScalar<double>* operands,
                                  std::size_t count, OutputVector<double>& out);

// ---------------------------------------------------------------------------
// Densities and probabilities.

double beta_density(double a, double b, double ln_b, double x);
double gamma_pdf(double shape, double scale, double ln_gamma_shape, double x);
double inverse_gamma_pdf(double shape, double scale, double ln_gamma_shape, double x);
double log_normal_pdf(double location, double scale, double x);
double student_t_pdf(double df, double factor, double x);
double weibull_pdf(double shape, double scale, double x);
double binomial_pmf(double n, double p, double x);
double poisson_pmf(double rate, double x);

// ln of the Poisson probability of the whole number k >= 0, given
// log_rate = log_core(rate): (k log_rate - rate) - ln Gamma(k + 1) for small k
// and rate, and Loader's saddle-point form from the switch on, where that
// difference of large terms cancels. The Poisson sampler's acceptance test
// uses the same value as the density.
double poisson_log_pmf(double rate, double log_rate, double k);

// Gamma((df + 1)/2) / (Gamma(df/2) sqrt(df pi)), the normalising factor of
// Student's t density. Above df = 1000 the log-gamma difference is taken from
// its asymptotic series, so that it does not cancel.
double student_t_density_factor(double df);

// Loader (2000), "Fast and accurate computation of binomial probabilities":
// stirlerr(n) = ln n! - ((n + 1/2) ln n - n + ln sqrt(2 pi)) for a whole
// n >= 1, and the deviance term bd0(x, m) = x ln(x/m) + m - x, computed
// without cancelling for x near m; m_lo is a low part of m (m + m_lo), carried
// to first order.
double stirling_error(double n);
double deviance_term(double x, double m, double m_lo);

// ---------------------------------------------------------------------------
// Cumulative distributions.

double normal_cdf(double mean, double sd, double x);
double laplace_cdf(double location, double scale, double x);
double log_normal_cdf(double location, double scale, double x);
double weibull_cdf(double shape, double scale, double x);

// ---------------------------------------------------------------------------
// Quantiles. All except cauchy_quantile expect 0 <= p <= 1; cauchy_inverse is
// cauchy_quantile without that test (for a uniform variate).

double cauchy_quantile(double location, double scale, double p);
double cauchy_inverse(double location, double scale, double u);
double exponential_quantile(double rate, double p);
double laplace_quantile(double location, double scale, double p);
double logistic_quantile(double location, double scale, double p);
double weibull_quantile(double shape, double scale, double p);
double binomial_quantile(double n, double success, double p);
double poisson_quantile(double rate, double p);

}  // namespace tembrolix::distribution
