// The incomplete gamma pair and its inverse: domain and ends, identities
// with closed forms, the paths that replace a failing loop, and the kernels'
// flags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <limits>
#include <vector>

#include "transcendental/error_function.hpp"
#include "transcendental/incomplete_gamma.hpp"
#include "transcendental/inverse_incomplete_gamma.hpp"

#include "kernel_run.hpp"

using namespace tembrolix;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using test::Kernel;

template <class T>
std::pair<std::vector<T>, bool> run2(Kernel<T> kernel, const std::vector<T>& a, const std::vector<T>& x) {
  OutputVector<T> out;
  const SliceOrScalar<T> operands[2] = {SliceOrScalar<T>::slice(a.data(), a.size()),
                                        SliceOrScalar<T>::slice(x.data(), x.size())};
  const bool flag = kernel(nullptr, operands, a.size(), out);
  return {std::vector<T>(out.begin(), out.end()), flag};
}

TEST(GammaPq, DomainAndEnds) {
  for (bool full : {true, false}) {
    for (auto [a, x] : {std::pair{0.0, 1.0}, {-1.0, 1.0}, {inf, 1.0}, {1.0, -1.0}, {nan, 1.0}, {1.0, nan}}) {
      const IncompleteGammaPair r = gamma_pq(full, a, x);
      EXPECT_TRUE(std::isnan(r.p) && std::isnan(r.q)) << a << " " << x;
    }
    for (double a : {1e-300, 0.5, 3.0, 1e6, 1e20}) {
      EXPECT_EQ(gamma_pq(full, a, 0.0).p, 0.0);
      EXPECT_EQ(gamma_pq(full, a, 0.0).q, 1.0);
      EXPECT_EQ(gamma_pq(full, a, inf).p, 1.0);
      EXPECT_EQ(gamma_pq(full, a, inf).q, 0.0);
    }
  }
}

TEST(GammaPq, ClosedForms) {
  // P(1, x) = 1 - e^-x, P(1/2, x) = erf(sqrt x), Q(2, x) = (1 + x) e^-x.
  for (double x : {1e-5, 0.3, 1.0, 1.9999, 2.0, 2.0001, 7.5, 40.0}) {
    const IncompleteGammaPair one = gamma_pq(true, 1.0, x);
    const double expected = x < 2.0 ? -std::expm1(-x) : std::exp(-x);
    EXPECT_NEAR((x < 2.0 ? one.p : one.q) / expected, 1.0, 4e-16) << x;
    const IncompleteGammaPair half = gamma_pq(true, 0.5, x);
    EXPECT_NEAR(half.p, erf_scalar(std::sqrt(x)), 4e-16) << x;
    EXPECT_NEAR(gamma_pq(true, 2.0, x).q / ((1.0 + x) * std::exp(-x)), 1.0, 4e-15) << x;
  }
  // x = a + 1 takes the fraction, the value just below the series: they agree.
  const double below = gamma_pq(true, 5.0, std::nextafter(6.0, 0.0)).p;
  EXPECT_NEAR(gamma_pq(true, 5.0, 6.0).p / below, 1.0, 1e-14);
  // The full-precision prefix underflows far from a.
  EXPECT_EQ(gamma_pq(true, 1000.0, 1.0).p, 0.0);
  EXPECT_EQ(gamma_pq(true, 1000.0, 1.0).q, 1.0);
}

TEST(GammaPq, FailingLoopsAreReplaced) {
  // The series runs out of rounds; the fraction or the expansion answers.
  EXPECT_NEAR(gamma_pq(true, 1e10, 1e10 - 1).p, 0.4999973403847972, 1e-13);
  EXPECT_NEAR(gamma_pq(true, 1e13, 1e13).p, 0.5000000420522087, 1e-14);
  // The fraction's numerator and denominator would overflow.
  EXPECT_EQ(gamma_pq(true, 1.0, 1.2e77).p, 1.0);
  EXPECT_EQ(gamma_pq(true, 2.0, 1e100).p, 1.0);
  EXPECT_EQ(gamma_pq(true, 3.0, 1.7e308).p, 1.0);
  EXPECT_NEAR(gamma_pq(true, 1e12, 1e12 + 1e4).q, 0.4960105107245549, 1e-13);
  // a below the range where 1/a + ... fits: the series scaled by a.
  EXPECT_EQ(gamma_pq(true, 1e-310, 0.5).p, 1.0);
  EXPECT_LT(std::fabs(gamma_pq(true, 1e-310, 0.5).q), 1e-300);
  EXPECT_NEAR(gamma_pq(true, 1e-308, 0.9).p, 1.0, 1e-15);
  EXPECT_NEAR(gamma_pq(true, 5e-324, 5e-324).p, 1.0, 1e-15);
}

TEST(GammaPq, ReducedPrecisionNearFull) {
  for (double a : {0.01, 0.7, 3.0, 12.0, 150.0}) {
    for (double x : {0.001, 0.5, 2.0, 9.0, 40.0, 200.0}) {
      const IncompleteGammaPair f = gamma_pq(true, a, x);
      const IncompleteGammaPair r = gamma_pq(false, a, x);
      EXPECT_NEAR(r.p, f.p, 3e-8) << a << " " << x;
      EXPECT_NEAR(r.q, f.q, 3e-8) << a << " " << x;
    }
  }
}

TEST(GammaincKernels, NaNRuleAndBroadcast) {
  const auto r = run2<double>(gammainc_kernel_float64, {1.0, 0.0, nan}, {1.0, 1.0, 1.0});
  EXPECT_FALSE(r.second);
  EXPECT_NEAR(r.first[0], -std::expm1(-1.0), 2e-16);
  EXPECT_TRUE(run2<double>(gammaincc_kernel_float64, {1.0, nan}, {nan, 2.0}).second);
  EXPECT_FALSE(run2<float>(gammaincc_kernel_float32, {1.0f}, {-1.0f}).second);
  const SliceOrScalar<double> operands[2] = {SliceOrScalar<double>::scalar(2.5),
                                             SliceOrScalar<double>::scalar(1.5)};
  OutputVector<double> out;
  EXPECT_TRUE(gammaincc_kernel_float64(nullptr, operands, 3, out));
  for (double v : out) EXPECT_EQ(v, gamma_pq(true, 2.5, 1.5).q);
}

// The kernels run four series or fractions at once in vector lanes, in
// blocks; the values must be gamma_pq's, bit for bit.
TEST(GammaincKernels, LanesGiveTheCoreBits) {
  std::mt19937_64 rng(29);
  std::uniform_real_distribution<double> exponent(-3.0, 5.0), ratio(-1.0, 1.0);
  const std::size_t n = 3000;  // more than one block, a short last group
  std::vector<double> a(n), x(n);
  for (std::size_t i = 0; i < n; ++i) {
    a[i] = std::pow(10.0, exponent(rng));
    x[i] = a[i] * std::pow(10.0, ratio(rng)) * (i % 7 == 0 ? 1e-3 : 1.0);
  }
  a[0] = 1e-310, x[1] = 0.0, a[2] = nan, x[3] = inf, a[4] = 1e13, x[4] = 1e13, a[5] = 1.0, x[5] = 1.2e77;
  a[6] = 0.3, a[7] = 2e9, x[7] = 2e9 + 3e4;
  for (bool lower : {true, false}) {
    const auto r = run2<double>(lower ? gammainc_kernel_float64 : gammaincc_kernel_float64, a, x);
    for (std::size_t i = 0; i < n; ++i) {
      const IncompleteGammaPair pair = gamma_pq(true, a[i], x[i]);
      const double want = lower ? pair.p : pair.q;
      EXPECT_TRUE(std::memcmp(&r.first[i], &want, sizeof want) == 0) << a[i] << " " << x[i];
    }
  }
}

TEST(Gammaincinv, DomainAndEnds) {
  for (double a : {1e-20, 0.5, 1.0, 4.0, 1e5}) {
    EXPECT_EQ(gammaincinv_core(a, 0.0), 0.0);
    EXPECT_EQ(gammaincinv_core(a, 1.0), inf);
    for (double p : {1.5, -0.1, nan}) EXPECT_TRUE(std::isnan(gammaincinv_core(a, p)));
  }
  for (double a : {0.0, -2.0, inf, nan}) EXPECT_TRUE(std::isnan(gammaincinv_core(a, 0.5)));
  EXPECT_NEAR(gammaincinv_core(1.0, 0.5), 0.6931471805599453, 1.5e-8 * 0.7);
}

TEST(Gammaincinv, RoundTrips) {
  for (double a : {1e-20, 0.3, 1.0, 1.0000001, 2.5, 17.0, 400.0}) {
    for (double x : {1e-6, 0.1, 1.0, 3.0, 30.0, 500.0}) {
      const double p = gamma_pq(true, a, x).p;
      if (p <= 0.0 || p >= 1.0 || p > 1.0 - 1e-10) continue;
      EXPECT_NEAR(gammaincinv_core(a, p) / x, 1.0, 5e-8) << a << " " << x;
    }
  }
  // The small-p start: far below the normal-quantile start's reach.
  EXPECT_NEAR(gammaincinv_core(2.0, 1e-30) / 1.4142135623730951e-15, 1.0, 1e-8);
  EXPECT_NEAR(gammaincinv_core(30.0, 1e-45) / 0.3856473375680, 1.0, 1e-8);
}

// The kernels run the iteration of many positions together (their P four
// at once in vector lanes); each value must be gammaincinv_core's, bit for
// bit, in both types.
TEST(GammaincinvKernels, LanesGiveTheCoreBits) {
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> exponent(-3.0, 4.0), uniform(0.0, 1.0), tail(-300.0, -1.0);
  const std::size_t n = 3000;  // more than one block, a short last group
  std::vector<double> a(n), p(n);
  for (std::size_t i = 0; i < n; ++i) {
    a[i] = std::pow(10.0, exponent(rng));
    switch (i % 5) {
      case 0: p[i] = std::pow(10.0, tail(rng)); break;        // tiny p
      case 1: p[i] = 1.0 - std::pow(10.0, tail(rng) / 20.0); break;  // p near 1
      default: p[i] = uniform(rng);
    }
  }
  const double special[][2] = {
      {1e-300, 0.5}, {1e-20, 0.3}, {2e9, 0.5}, {1e12, 1e-5}, {30.0, 1e-45}, {2.0, 1e-30}, {0.5, 5e-324},
      {1.0, 1.0 - 0x1p-53}, {nan, 0.5}, {1.0, nan}, {0.0, 0.5}, {-2.0, 0.5}, {inf, 0.5}, {1.0, 1.5},
      {1.0, -0.1}, {3.0, 0.0}, {3.0, 1.0}, {1.0000001, 0.999}, {0.999, 0.2},
  };
  for (std::size_t k = 0; k < std::size(special); ++k) a[7 * k] = special[k][0], p[7 * k] = special[k][1];
  const auto r = run2<double>(gammaincinv_kernel_float64, a, p);
  std::vector<float> af(a.begin(), a.end()), pf(p.begin(), p.end());
  const auto rf = run2<float>(gammaincinv_kernel_float32, af, pf);
  for (std::size_t i = 0; i < n; ++i) {
    const double want = gammaincinv_core(a[i], p[i]);
    EXPECT_TRUE(std::memcmp(&r.first[i], &want, sizeof want) == 0) << a[i] << " " << p[i];
    const float want_f = static_cast<float>(gammaincinv_core(af[i], pf[i]));
    EXPECT_TRUE(std::memcmp(&rf.first[i], &want_f, sizeof want_f) == 0) << af[i] << " " << pf[i];
  }
  // A broadcast a.
  const SliceOrScalar<double> operands[2] = {SliceOrScalar<double>::scalar(4.5),
                                             SliceOrScalar<double>::slice(p.data(), n)};
  OutputVector<double> out;
  gammaincinv_kernel_float64(nullptr, operands, n, out);
  for (std::size_t i = 0; i < n; ++i) {
    const double want = gammaincinv_core(4.5, p[i]);
    EXPECT_TRUE(std::memcmp(&out.begin()[i], &want, sizeof want) == 0) << p[i];
  }
}

}  // namespace
