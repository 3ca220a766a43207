// The pdf, cdf and quantile kernels: their values at the edges of every
// kind's support, the frame (count 0, appending, broadcast, the NaN flag),
// and the accurate forms at huge parameters checked against mpmath values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "distribution/distribution.hpp"
#include "distribution/kernels.hpp"

namespace tembrolix::distribution {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using Kernel = bool (*)(const void*, const SliceOrScalar<double>*, std::size_t, OutputVector<double>&);

Distribution make(DistributionKind kind, double w1, double w2 = 0, double w3 = 0, double w4 = 0, double w5 = 0) {
  return Distribution{kind, w1, w2, w3, w4, w5};
}

Distribution normal(double mean, double sd) { return make(DistributionKind::normal, mean, sd); }
Distribution uniform(double lo, double hi) { return make(DistributionKind::uniform, lo, hi); }
Distribution beta(double a, double b) {
  return make(DistributionKind::beta, a, b, std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b));
}
Distribution cauchy(double location, double scale) { return make(DistributionKind::cauchy, location, scale); }
Distribution exponential(double rate) { return make(DistributionKind::exponential, rate); }
Distribution fisher(double d1, double d2) {
  const double a = d1 / 2, b = d2 / 2;
  return make(DistributionKind::fisher, d1, d2, a, b, std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b));
}
Distribution gamma(double shape, double scale) {
  return make(DistributionKind::gamma, shape, scale, std::lgamma(shape));
}
Distribution inverse_gamma(double shape, double scale) {
  return make(DistributionKind::inverse_gamma, shape, scale, std::lgamma(shape));
}
Distribution laplace(double location, double scale) { return make(DistributionKind::laplace, location, scale); }
Distribution logistic(double location, double scale) { return make(DistributionKind::logistic, location, scale); }
Distribution log_normal(double location, double scale) {
  return make(DistributionKind::log_normal, location, scale);
}
Distribution student_t(double df) { return make(DistributionKind::student_t, df, student_t_density_factor(df)); }
Distribution weibull(double shape, double scale) { return make(DistributionKind::weibull, shape, scale); }
Distribution binomial(double n, double p) { return make(DistributionKind::binomial, n, p); }
Distribution poisson(double rate) { return make(DistributionKind::poisson, rate); }

double run1(Kernel kernel, const Distribution& d, double x) {
  OutputVector<double> out;
  const SliceOrScalar<double> operand = SliceOrScalar<double>::slice(&x, 1);
  kernel(&d, &operand, 1, out);
  return out[0];
}

double pdf(const Distribution& d, double x) { return run1(distribution_pdf_kernel, d, x); }
double cdf(const Distribution& d, double x) { return run1(distribution_cdf_kernel, d, x); }
double quantile(const Distribution& d, double p) { return run1(distribution_quantile_kernel, d, p); }

// Expected value: exact bits, or within rel relative (NaN matches NaN).
void expect_near_rel(double got, double want, double rel) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << got;
  } else if (rel == 0 || std::isinf(want) || want == 0) {
    EXPECT_EQ(got, want);
    if (want == 0) {
      EXPECT_EQ(std::signbit(got), std::signbit(want)) << got;
    }
  } else {
    EXPECT_NEAR(got, want, std::fabs(want) * rel) << "want " << want;
  }
}

struct Case {
  const char* what;
  Distribution d;
  double x;
  double want;
  double rel;  // 0: exactly
};

constexpr double ulps = 4e-16;

class PdfCases : public ::testing::TestWithParam<Case> {};
TEST_P(PdfCases, Value) { expect_near_rel(pdf(GetParam().d, GetParam().x), GetParam().want, GetParam().rel); }
INSTANTIATE_TEST_SUITE_P(
    Edges, PdfCases,
    ::testing::Values(
        Case{"normal at 0", normal(0, 1), 0, 1 / 2.5066282746310002, 0}, Case{"normal at inf", normal(0, 1), inf, 0, 0},
        Case{"normal at -inf", normal(0, 1), -inf, 0, 0}, Case{"normal at NaN", normal(0, 1), nan, nan, 0},
        Case{"uniform at min", uniform(2, 5), 2, 1.0 / 3, 0}, Case{"uniform at max", uniform(2, 5), 5, 1.0 / 3, 0},
        Case{"uniform past max", uniform(2, 5), std::nextafter(5.0, 6.0), 0, 0},
        Case{"uniform before min", uniform(2, 5), std::nextafter(2.0, 1.0), 0, 0},
        Case{"uniform at NaN", uniform(2, 5), nan, 0, 0}, Case{"beta below 0", beta(2, 3), -0.1, 0, 0},
        Case{"beta above 1", beta(2, 3), 1.1, 0, 0}, Case{"beta at NaN", beta(2, 3), nan, 0, 0},
        Case{"beta pole at 0", beta(0.5, 0.5), 0, inf, 0}, Case{"beta pole at 1", beta(0.5, 0.5), 1, inf, 0},
        Case{"beta(1, 3) at 0", beta(1, 3), 0, 3, 4 * ulps}, Case{"beta(3, 1) at 1", beta(3, 1), 1, 3, 4 * ulps},
        Case{"beta(2, 3) at 0.25", beta(2, 3), 0.25, 1.6875, 4 * ulps},
        Case{"cauchy at 0", cauchy(0, 1), 0, 1 / 3.141592653589793, 0}, Case{"cauchy at inf", cauchy(0, 1), inf, 0, 0},
        Case{"exponential below 0", exponential(2), -1, 0, 0}, Case{"exponential at 0", exponential(2), 0, 2, 0},
        Case{"exponential at -0", exponential(2), -0.0, 2, 0}, Case{"exponential at inf", exponential(2), inf, 0, 0},
        Case{"exponential at NaN", exponential(2), nan, nan, 0},
        Case{"fisher(2, 5) at 0", fisher(2, 5), 0, 1, 4 * ulps}, Case{"fisher(1, 5) at 0", fisher(1, 5), 0, inf, 0},
        Case{"fisher(4, 5) at 0", fisher(4, 5), 0, 0, 0}, Case{"fisher at -1", fisher(4, 5), -1, 0, 0},
        Case{"fisher at inf", fisher(4, 5), inf, 0, 0}, Case{"fisher at -inf", fisher(4, 5), -inf, 0, 0},
        Case{"gamma(1, 2) at 0", gamma(1, 2), 0, 0.5, 4 * ulps}, Case{"gamma(0.5, 1) at 0", gamma(0.5, 1), 0, inf, 0},
        Case{"gamma(2, 1) at 0", gamma(2, 1), 0, 0, 0}, Case{"gamma at -1", gamma(2, 1), -1, 0, 0},
        Case{"gamma at inf", gamma(2, 1), inf, 0, 0}, Case{"gamma at NaN", gamma(2, 1), nan, nan, 0},
        Case{"gamma(3, 2) at 1.5", gamma(3, 2), 1.5, 0.066426546479205193191, 8 * ulps},
        Case{"inverse_gamma at 0", inverse_gamma(2, 1), 0, 0, 0},
        Case{"inverse_gamma at -0", inverse_gamma(2, 1), -0.0, 0, 0},
        Case{"inverse_gamma below 0", inverse_gamma(2, 1), -3, 0, 0},
        Case{"inverse_gamma at inf", inverse_gamma(2, 1), inf, 0, 0},
        Case{"log_normal at 0", log_normal(0, 1), 0, 0, 0}, Case{"log_normal below 0", log_normal(0, 1), -1, 0, 0},
        Case{"log_normal at 1", log_normal(0, 1), 1, 1 / 2.5066282746310002, 0},
        Case{"student_t(1) at 0", student_t(1), 0, student_t_density_factor(1), 0},
        Case{"student_t at inf", student_t(3), inf, 0, 0}, Case{"student_t at -inf", student_t(3), -inf, 0, 0},
        Case{"weibull(1, 2) at 0", weibull(1, 2), 0, 0.5, 0}, Case{"weibull(0.5, 1) at 0", weibull(0.5, 1), 0, inf, 0},
        Case{"weibull(2, 1) at 0", weibull(2, 1), 0, 0, 0}, Case{"weibull at -1", weibull(2, 1), -1, 0, 0},
        Case{"weibull at inf", weibull(2, 1), inf, 0, 0},
        Case{"weibull where the power overflows", weibull(3, 0.5), 1e308, 0, 0},
        Case{"binomial at 2.5", binomial(10, 0.3), 2.5, 0, 0}, Case{"binomial at -1", binomial(10, 0.3), -1, 0, 0},
        Case{"binomial at 11", binomial(10, 0.3), 11, 0, 0}, Case{"binomial at NaN", binomial(10, 0.3), nan, 0, 0},
        Case{"binomial p = 0 at 0", binomial(10, 0), 0, 1, 4 * ulps},
        Case{"binomial p = 0 at 1", binomial(10, 0), 1, 0, 0},
        Case{"binomial p = 1 at 10", binomial(10, 1), 10, 1, 4 * ulps},
        Case{"binomial p = 1 at 9", binomial(10, 1), 9, 0, 0}, Case{"binomial n = 0", binomial(0, 0.5), 0, 1, 4 * ulps},
        Case{"poisson(0) at 0", poisson(0), 0, 1, 4 * ulps}, Case{"poisson(0) at 1", poisson(0), 1, 0, 0},
        Case{"poisson(3) at 2.5", poisson(3), 2.5, 0, 0}, Case{"poisson(3) at -1", poisson(3), -1, 0, 0},
        Case{"poisson(3) at inf", poisson(3), inf, 0, 0}, Case{"poisson(3) at NaN", poisson(3), nan, 0, 0},
        Case{"poisson(3) at 0", poisson(3), 0, std::exp(-3.0), 4 * ulps},
        // Huge parameters, where a difference of log-gammas cancels (mpmath).
        Case{"poisson(1e15) at 1e15", poisson(1e15), 1e15, 1.261566261010079919e-8, 1e-13},
        Case{"binomial(1e15, 0.5) at 5e14", binomial(1e15, 0.5), 5e14, 2.5231325220201594175e-8, 1e-13},
        Case{"student_t(1e15) at 0", student_t(1e15), 0, 0.3989422804014325782, 4 * ulps},
        Case{"student_t(1001) at 0", student_t(1001), 0, 0.39884265692484913842, 4 * ulps},
        Case{"student_t(1e308) at 0", student_t(1e308), 0, 0.3989422804014327, 2 * ulps}),
    [](const auto& info) {
      std::string name;
      for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name + "_" + std::to_string(info.index);
    });

TEST(Pdf, BinomialSumsToOne) {
  const Distribution d = binomial(10, 0.3);
  double sum = 0;
  for (int k = 0; k <= 10; ++k) sum += pdf(d, k);
  EXPECT_NEAR(sum, 1.0, 1e-14);
}

// Past the switch to the saddle-point form, the probabilities join the
// log-gamma form without a step: both are accurate well below 1e-12 there.
TEST(Pdf, SaddlePointJoinsTheLogGammaForm) {
  for (double rate : {600.0, 999.0, 1000.0, 1400.0}) {
    const double below = pdf(poisson(rate), 999), at = pdf(poisson(rate), 1000);
    const double expected_ratio = rate / 1000;  // P(1000) / P(999)
    EXPECT_NEAR(at / below, expected_ratio, expected_ratio * 3e-12) << rate;
  }
  const double k = 400;
  const double left = pdf(binomial(999, 0.4), k), right = pdf(binomial(1000, 0.4), k);
  // P(n = 1000) / P(n = 999) at the same k = 1000/(1000 - k) * 0.6.
  EXPECT_NEAR(right / left, 1000.0 / (1000 - k) * 0.6, 3e-12);
}

TEST(Pdf, PoissonLogProbabilityMatchesTheDensity) {
  for (double rate : {12.5, 600.0, 1e9}) {
    for (double k : {0.0, 10.0, std::floor(rate)}) {
      const double p = pdf(poisson(rate), k);
      if (p == 0) continue;
      EXPECT_NEAR(poisson_log_pmf(rate, std::log(rate), k), std::log(p), 1e-12 * std::fabs(std::log(p)) + 1e-13)
          << rate << " " << k;
    }
  }
}

class CdfCases : public ::testing::TestWithParam<Case> {};
TEST_P(CdfCases, Value) { expect_near_rel(cdf(GetParam().d, GetParam().x), GetParam().want, GetParam().rel); }
INSTANTIATE_TEST_SUITE_P(
    Closed, CdfCases,
    ::testing::Values(
        Case{"uniform at min", uniform(2, 5), 2, 0, 0}, Case{"uniform middle", uniform(2, 5), 3.5, 0.5, 0},
        Case{"uniform at max", uniform(2, 5), 5, 1, 0}, Case{"uniform below", uniform(2, 5), 1, 0, 0},
        Case{"uniform above", uniform(2, 5), 6, 1, 0}, Case{"uniform NaN", uniform(2, 5), nan, nan, 0},
        Case{"cauchy at 0", cauchy(0, 1), 0, 0.5, 0}, Case{"cauchy at 1", cauchy(0, 1), 1, 0.75, ulps},
        Case{"cauchy at -inf", cauchy(0, 1), -inf, 0, 0}, Case{"cauchy at inf", cauchy(0, 1), inf, 1, 0},
        Case{"exponential at 0", exponential(2), 0, 0, 0}, Case{"exponential at -0", exponential(2), -0.0, 0, 0},
        Case{"exponential below 0", exponential(2), -1, 0, 0},
        Case{"exponential at 1", exponential(2), 1, -std::expm1(-2.0), 2 * ulps},
        Case{"exponential at 100", exponential(2), 100, 1, 0}, Case{"exponential at inf", exponential(2), inf, 1, 0},
        Case{"exponential at NaN", exponential(2), nan, nan, 0},
        Case{"exponential underflowing product", exponential(1e-300), 1e-300, 0, 0},
        Case{"weibull at 0", weibull(2, 1), 0, 0, 0}, Case{"weibull below 0", weibull(2, 1), -1, 0, 0},
        Case{"weibull(1, 1) as exponential", weibull(1, 1), 0.7, -std::expm1(-0.7), 2 * ulps},
        Case{"weibull underflowing power", weibull(2, 1), 1e-200, 0, 0},
        Case{"weibull at inf", weibull(2, 1), inf, 1, 0},
        Case{"laplace at 0", laplace(0, 1), 0, 0.5, 0}, Case{"laplace at -inf", laplace(0, 1), -inf, 0, 0},
        Case{"laplace at inf", laplace(0, 1), inf, 1, 0}, Case{"logistic at 0", logistic(0, 1), 0, 0.5, 0},
        Case{"logistic at -inf", logistic(0, 1), -inf, 0, 0}, Case{"logistic at inf", logistic(0, 1), inf, 1, 0},
        Case{"logistic at 2", logistic(0, 1), 2, 1 / (1 + std::exp(-2.0)), 2 * ulps},
        Case{"normal at 0", normal(0, 1), 0, 0.5, 0}, Case{"normal at inf", normal(0, 1), inf, 1, 0},
        Case{"normal at -inf", normal(0, 1), -inf, 0, 0}, Case{"log_normal at 0", log_normal(0, 1), 0, 0, 0},
        Case{"log_normal below 0", log_normal(0, 1), -2, 0, 0}, Case{"log_normal at 1", log_normal(0, 1), 1, 0.5, 0},
        Case{"binomial below 0", binomial(10, 0.3), -0.5, 0, 0}, Case{"binomial at n", binomial(10, 0.3), 10, 1, 0},
        Case{"binomial above n", binomial(10, 0.3), 11, 1, 0}, Case{"binomial at inf", binomial(10, 0.3), inf, 1, 0},
        Case{"binomial p = 0", binomial(10, 0), 3, 1, 0}, Case{"binomial p = 0 at NaN", binomial(10, 0), nan, 1, 0},
        Case{"binomial p = 1", binomial(10, 1), 9.5, 0, 0}, Case{"binomial p = 1 at NaN", binomial(10, 1), nan, 0, 0},
        Case{"poisson(0)", poisson(0), 4, 1, 0}, Case{"poisson(0) at NaN", poisson(0), nan, 1, 0},
        Case{"poisson below 0", poisson(3), -1, 0, 0}, Case{"poisson at inf", poisson(3), inf, 1, 0},
        Case{"gamma at 0", gamma(2, 1), 0, 0, 0}, Case{"inverse_gamma at 0", inverse_gamma(2, 1), 0, 0, 0},
        Case{"fisher at 0", fisher(2, 3), 0, 0, 0}, Case{"fisher below 0", fisher(2, 3), -1, 0, 0},
        Case{"fisher at inf", fisher(2, 3), inf, 1, 0},
        Case{"fisher where df1 x overflows", fisher(10, 3), 1e308, 1, 0},
        Case{"fisher where the sum overflows", fisher(1, 1e300), 1.7976931348623157e308, 1, 0},
        Case{"beta below 0", beta(2, 2), -1, 0, 0}, Case{"beta above 1", beta(2, 2), 2, 1, 0},
        Case{"beta(2, 2) median", beta(2, 2), 0.5, 0.5, 2 * ulps},
        Case{"student_t(1) at 1", student_t(1), 1, 0.75, 2 * ulps},
        Case{"student_t at -0", student_t(3), -0.0, 0.5, 0}, Case{"student_t at +0", student_t(3), 0, 0.5, 0},
        Case{"student_t at -inf", student_t(3), -inf, 0, 0}, Case{"student_t at inf", student_t(3), inf, 1, 0},
        Case{"gamma(1, 1) at 1", gamma(1, 1), 1, -std::expm1(-1.0), 2 * ulps},
        Case{"chi_squared(2) at 3", gamma(1, 2), 3, -std::expm1(-1.5), 2 * ulps},
        Case{"gamma at inf", gamma(2.5, 1), inf, 1, 0}, Case{"inverse_gamma at inf", inverse_gamma(2.5, 1), inf, 1, 0},
        Case{"binomial at 2.7 as at 2", binomial(10, 0.3), 2.7, 0.3827827864, 4 * ulps},
        Case{"poisson at 2.5 as at 2", poisson(3), 2.5, 8.5 * std::exp(-3.0), 4 * ulps}));

class QuantileCases : public ::testing::TestWithParam<Case> {};
TEST_P(QuantileCases, Value) {
  expect_near_rel(quantile(GetParam().d, GetParam().x), GetParam().want, GetParam().rel);
}
INSTANTIATE_TEST_SUITE_P(
    Closed, QuantileCases,
    ::testing::Values(
        Case{"uniform", uniform(2, 4), 0.25, 2.5, 0}, Case{"exponential at 1", exponential(2), 1, inf, 0},
        Case{"exponential at 0", exponential(2), 0, 0, 0}, Case{"exponential at -0", exponential(2), -0.0, -0.0, 0},
        Case{"exponential median", exponential(2), 0.5, std::log(2.0) / 2, ulps},
        Case{"cauchy median", cauchy(1, 2), 0.5, 1, 0}, Case{"cauchy at 0", cauchy(1, 2), 0, -inf, 0},
        Case{"cauchy at 1", cauchy(1, 2), 1, inf, 0}, Case{"cauchy at 0.75", cauchy(0, 1), 0.75, 1, 2 * ulps},
        Case{"laplace median", laplace(0, 1), 0.5, 0, 0}, Case{"laplace at 0", laplace(0, 1), 0, -inf, 0},
        Case{"laplace at 1", laplace(0, 1), 1, inf, 0}, Case{"logistic at 0", logistic(0, 1), 0, -inf, 0},
        Case{"logistic at 1", logistic(0, 1), 1, inf, 0},
        Case{"weibull at 0", weibull(2, 3), 0, 0, 0}, Case{"weibull at 1", weibull(2, 3), 1, inf, 0},
        Case{"weibull median", weibull(2, 3), 0.5, 3 * std::sqrt(std::log(2.0)), 2 * ulps},
        Case{"normal at 0", normal(0, 1), 0, -inf, 0}, Case{"normal at 1", normal(0, 1), 1, inf, 0},
        Case{"normal median", normal(0, 1), 0.5, 0, 0}, Case{"log_normal at 0", log_normal(0, 1), 0, 0, 0},
        Case{"log_normal at 1", log_normal(0, 1), 1, inf, 0}, Case{"binomial p = 0", binomial(10, 0), 0.7, 0, 0},
        Case{"binomial p = 1", binomial(10, 1), 0.2, 10, 0}, Case{"poisson(0)", poisson(0), 0.9, 0, 0},
        Case{"poisson at 1", poisson(1), 1, inf, 0}, Case{"binomial(100, 0.5) at 0", binomial(100, 0.5), 0, 0, 0},
        // F(86) = 1 - 6.6e-15 reaches 1 - 1e-14, F(85) = 1 - 4.1e-14 does not.
        Case{"binomial(100, 0.5) at 1", binomial(100, 0.5), 1, 86, 0},
        Case{"binomial(10, 0.5) median", binomial(10, 0.5), 0.5, 5, 0},
        Case{"poisson(1) median", poisson(1), 0.5, 1, 0}, Case{"poisson(4) median", poisson(4), 0.5, 4, 0},
        Case{"student_t median", student_t(3), 0.5, 0, 0}, Case{"student_t at 0", student_t(3), 0, -inf, 0},
        Case{"student_t at 1", student_t(3), 1, inf, 0}, Case{"fisher at 1", fisher(3, 7), 1, inf, 0},
        Case{"inverse_gamma at 0", inverse_gamma(2, 3), 0, 0, 0},
        Case{"inverse_gamma at 1", inverse_gamma(2, 3), 1, inf, 0},
        // Past 2^53 neighbouring doubles are more than 1 apart; the searches end.
        Case{"binomial(2^60, 1/2) median", binomial(0x1p60, 0.5), 0.5, 0x1p59, 0},
        Case{"poisson(2^60) median", poisson(0x1p60), 0.5, 0x1p60, 1e-15},
        // The mass sits between two doubles: the median is the rate, and the
        // bisection's midpoint stays finite.
        Case{"poisson(1e308) median", poisson(1e308), 0.5, 1e308, 0},
        Case{"poisson(1e308) at 0.7", poisson(1e308), 0.7, std::nextafter(1e308, inf), 0},
        Case{"poisson(1.7e308) at 0.3", poisson(1.7e308), 0.3, 1.7e308, 0}));

TEST(Quantile, StudentTIsSymmetric) {
  EXPECT_EQ(quantile(student_t(3), 0.25), -quantile(student_t(3), 0.75));
}

TEST(Quantile, DiscreteRoundTrips) {
  for (const Distribution& d : {binomial(30, 0.2), binomial(500, 0.7), poisson(2.5), poisson(300)}) {
    for (double k = 0; k <= 60; ++k) {
      const double c = cdf(d, k);
      if (c >= 1 - 1e-12) break;
      EXPECT_EQ(quantile(d, c), k) << static_cast<int>(d.kind) << " at " << k;
    }
  }
}

// Every kind: p outside [0, 1] and NaN give NaN; only the non-NaN ones clear the flag.
TEST(Quantile, OutsideTheUnitIntervalIsNaN) {
  const Distribution all[] = {normal(0, 1),    uniform(0, 1),     beta(2, 3),      cauchy(0, 1),
                              exponential(1),  fisher(2, 3),      gamma(2, 1),     inverse_gamma(2, 1),
                              laplace(0, 1),   logistic(0, 1),    log_normal(0, 1), student_t(3),
                              weibull(2, 1),   binomial(10, 0.3), poisson(3)};
  for (const Distribution& d : all) {
    for (double p : {-0.1, 1.5, nan}) {
      OutputVector<double> out;
      const SliceOrScalar<double> operand = SliceOrScalar<double>::slice(&p, 1);
      const bool flag = distribution_quantile_kernel(&d, &operand, 1, out);
      EXPECT_TRUE(std::isnan(out[0])) << static_cast<int>(d.kind) << " " << p;
      EXPECT_EQ(flag, std::isnan(p)) << static_cast<int>(d.kind) << " " << p;
    }
  }
}

TEST(Frame, CountZeroAppendsNothing) {
  const Distribution d = normal(0, 1);
  OutputVector<double> out;
  const double x = 1;
  const SliceOrScalar<double> operand = SliceOrScalar<double>::slice(&x, 1);
  for (Kernel k : {distribution_pdf_kernel, distribution_cdf_kernel, distribution_quantile_kernel}) {
    EXPECT_TRUE(k(&d, &operand, 0, out));
    EXPECT_EQ(out.size(), 0u);
  }
}

TEST(Frame, AppendsAfterExistingResultsAndBroadcastsLikeSlices) {
  const Distribution all[] = {normal(1, 2), uniform(-1, 3), cauchy(0, 2), exponential(0.5), laplace(1, 3),
                              logistic(-1, 2), log_normal(0, 0.5), weibull(1.5, 2), beta(2, 3), fisher(3, 7),
                              gamma(2.5, 1.5), inverse_gamma(3, 2), student_t(4), binomial(20, 0.3), poisson(4)};
  const std::vector<double> xs = {0.0, 0.25, 0.5, 3.0, -1.0, 7.0};
  for (Kernel k : {distribution_pdf_kernel, distribution_cdf_kernel, distribution_quantile_kernel}) {
    for (const Distribution& d : all) {
      OutputVector<double> sliced;
      sliced.push_back(42);
      const SliceOrScalar<double> slice = SliceOrScalar<double>::slice(xs.data(), xs.size());
      k(&d, &slice, xs.size(), sliced);
      ASSERT_EQ(sliced.size(), xs.size() + 1);
      EXPECT_EQ(sliced[0], 42);
      for (std::size_t i = 0; i < xs.size(); ++i) {
        OutputVector<double> broadcast;
        const SliceOrScalar<double> one = SliceOrScalar<double>::scalar(xs[i]);
        k(&d, &one, 3, broadcast);
        ASSERT_EQ(broadcast.size(), 3u);
        for (std::size_t j = 0; j < 3; ++j) {
          if (std::isnan(sliced[i + 1])) {
            EXPECT_TRUE(std::isnan(broadcast[j]));
          } else {
            EXPECT_EQ(broadcast[j], sliced[i + 1]) << static_cast<int>(d.kind) << " at " << xs[i];
          }
        }
      }
    }
  }
}

// Slices of the kinds whose probability or quantile runs through a special
// function's kernel in blocks (or a selected form) give, position by
// position, the bits of the rule applied to one broadcast value: across
// several blocks, a short last one, and NaN, infinities, signed zeros, the
// ends of the range, probabilities below the selected inverse's reach and
// awkward parameters.
void expect_blocks_give_the_per_position_bits(Kernel kernel, const std::vector<double>& xs) {
  const Distribution all[] = {beta(2.5, 0.7),       beta(1e-3, 1e3),      beta(1e-300, 2),    beta(1e5, 1e5),
                              fisher(4, 9),         fisher(1, 1e308),     fisher(0.01, 0.02), fisher(1e10, 3),
                              gamma(3.5, 0.5),      gamma(1e-300, 1),     gamma(2e9, 1),      gamma(0.01, 1e300),
                              inverse_gamma(2.5, 1.5), inverse_gamma(1e-3, 1e-300), inverse_gamma(1e3, 2),
                              student_t(4.5),       student_t(0.3),       student_t(1e20),    student_t(1),
                              normal(1.5, 2),       normal(-1e300, 1e300), normal(3, 5e-324), log_normal(0.3, 0.8),
                              log_normal(-700, 1e-300), log_normal(1e300, 1e300)};
  const SliceOrScalar<double> slice = SliceOrScalar<double>::slice(xs.data(), xs.size());
  for (const Distribution& d : all) {
    OutputVector<double> sliced;
    kernel(&d, &slice, xs.size(), sliced);
    ASSERT_EQ(sliced.size(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
      OutputVector<double> one;
      const SliceOrScalar<double> value = SliceOrScalar<double>::scalar(xs[i]);
      kernel(&d, &value, 1, one);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(sliced[i]), std::bit_cast<std::uint64_t>(one[0]))
          << static_cast<int>(d.kind) << " (" << d.w1 << ", " << d.w2 << ") at " << xs[i] << ": " << sliced[i]
          << " vs " << one[0];
    }
  }
}

std::vector<double> with_random(std::vector<double> xs, double (*draw)(std::size_t, double)) {
  std::uint64_t state = 12345;
  while (xs.size() < 1300) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    xs.push_back(draw(xs.size(), static_cast<double>(state >> 11) * 0x1p-53));
  }
  return xs;
}

TEST(Frame, BlocksGiveThePerPositionBits) {
  const std::vector<double> xs = with_random(
      {nan, -nan, inf, -inf, 0.0, -0.0, 5e-324, -5e-324, 1e-300, 1.0, 0.5, 2.0, 1.7976931348623157e308,
       -1.7976931348623157e308, 1 - 0x1p-53, 1 + 0x1p-52},
      [](std::size_t i, double u) {
        const std::size_t k = i % 4;
        return k == 0 ? u : k == 1 ? 6 * u - 3 : k == 2 ? std::exp(1400 * u - 700) : -std::exp(80 * u - 40);
      });
  expect_blocks_give_the_per_position_bits(distribution_cdf_kernel, xs);
  const std::vector<double> ps = with_random(
      {nan, -nan, inf, -inf, 0.0, -0.0, 1.0, 0.5, 0.25, 0.75, 5e-324, 1e-300, 1e-45, 3.7e-44, 0x1p-53, 1 - 0x1p-53,
       1 + 0x1p-52, -1.0, 1.5},
      [](std::size_t i, double u) {
        const std::size_t k = i % 3;
        return k == 0 ? u : k == 1 ? std::exp(-745 * u) : 1 - std::exp(-37 * u);
      });
  expect_blocks_give_the_per_position_bits(distribution_quantile_kernel, ps);
}

TEST(Frame, ShortSliceIsABrokenPrecondition) {
  const Distribution d = normal(0, 1);
  const double x[2] = {0, 1};
  const SliceOrScalar<double> operand = SliceOrScalar<double>::slice(x, 2);
  OutputVector<double> out;
  EXPECT_THROW(distribution_pdf_kernel(&d, &operand, 3, out), Panic);
}

}  // namespace
}  // namespace tembrolix::distribution
