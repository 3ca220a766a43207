// polyfit and its power: the stated values, the preconditions as panics and
// non-finite data passing through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "polynomial/polynomial.hpp"

namespace tembrolix {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(Powi, RepeatedSquaring) {
  struct Case {
    double x;
    std::uint64_t j;
    double expect;
  };
  const std::vector<Case> cases = {
      {nan, 0, 1.0}, {inf, 0, 1.0}, {0.0, 0, 1.0}, {3.0, 1, 3.0}, {3.0, 2, 9.0}, {-2.0, 5, -32.0},
      {2.0, 10, 1024.0}, {-0.0, 3, -0.0}, {1e200, 2, inf}, {0.5, 1074, 0x1p-1074},
  };
  for (const Case& k : cases) {
    const double got = powi_float64(k.x, k.j);
    EXPECT_EQ(got, k.expect) << k.x << "^" << k.j;
    EXPECT_EQ(std::signbit(got), std::signbit(k.expect));
  }
  // x^7 is x * x^2 * x^4 with the squares rounded, not the rounded power.
  const double x = 1.1;
  EXPECT_EQ(powi_float64(x, 7), (x * (x * x)) * ((x * x) * (x * x)));
}

TEST(Polyfit, StatedFits) {
  {
    const std::vector<double> x = {0, 1, 2}, y = {1, 3, 5};
    const std::vector<double> c = polyfit_core_float64(x, y, 1);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_NEAR(c[0], 1.0, 1e-14);
    EXPECT_NEAR(c[1], 2.0, 1e-14);
  }
  {  // three points, degree two: interpolation
    const std::vector<double> x = {-1, 0.5, 2}, y = {4, -1, 3};
    const std::vector<double> c = polyfit_core_float64(x, y, 2);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(c[0] + c[1] * x[i] + c[2] * x[i] * x[i], y[i], 1e-13);
  }
  {  // degree zero: the mean
    const std::vector<double> x = {3, 1, 4, 1, 5}, y = {2, 7, 1, 8, 2};
    const std::vector<double> c = polyfit_core_float64(x, y, 0);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_NEAR(c[0], 4.0, 1e-14);
  }
  {  // float32 and float16 cores fit in float64 and narrow the result
    const std::vector<float> x = {0, 1, 2, 3}, y = {1, 3, 5, 7};
    const std::vector<float> c = polyfit_core_float32(x, y, 1);
    EXPECT_NEAR(c[0], 1.0f, 1e-6f);
    EXPECT_NEAR(c[1], 2.0f, 1e-6f);
    const std::vector<float16> x16 = {float16(0), float16(1), float16(2)}, y16 = {float16(1), float16(3), float16(5)};
    const std::vector<float16> c16 = polyfit_core_float16(x16, y16, 1);
    EXPECT_EQ(static_cast<double>(c16[0]), 1.0);
    EXPECT_EQ(static_cast<double>(c16[1]), 2.0);
  }
}

// Noisy samples of a known cubic: the fit agrees with the normal equations
// solved in long double.
TEST(Polyfit, LeastSquaresOfNoisyCubic) {
  std::mt19937_64 gen(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const std::size_t n = 200;
  std::vector<double> x(n), y(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = u(gen);
    y[i] = 0.5 - x[i] + 2 * x[i] * x[i] * x[i] + 0.01 * u(gen);
  }
  const std::vector<double> c = polyfit_core_float64(x, y, 3);
  long double a[4][5] = {};
  for (std::size_t i = 0; i < n; ++i) {
    long double p[4] = {1, x[i], (long double)x[i] * x[i], (long double)x[i] * x[i] * x[i]};
    for (int r = 0; r < 4; ++r) {
      for (int s = 0; s < 4; ++s) a[r][s] += p[r] * p[s];
      a[r][4] += p[r] * y[i];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int k = r + 1; k < 4; ++k) {
      const long double f = a[k][r] / a[r][r];
      for (int s = r; s < 5; ++s) a[k][s] -= f * a[r][s];
    }
  long double ref[4];
  for (int r = 3; r >= 0; --r) {
    long double s = a[r][4];
    for (int k = r + 1; k < 4; ++k) s -= a[r][k] * ref[k];
    ref[r] = s / a[r][r];
  }
  for (int r = 0; r < 4; ++r) EXPECT_NEAR(c[r], static_cast<double>(ref[r]), 1e-12) << r;
}

std::string panic_message(auto&& call) {
  try {
    call();
  } catch (const Panic& p) {
    return p.message();
  }
  return "no panic";
}

TEST(Polyfit, PreconditionsPanic) {
  const std::vector<double> three = {1, 2, 3}, four = {1, 2, 3, 4};
  const std::string lengths = panic_message([&] { polyfit_core_float64(three, four, 1); });
  EXPECT_NE(lengths.find("fit needs one y for each x"), std::string::npos) << lengths;
  EXPECT_NE(lengths.find('3'), std::string::npos);
  EXPECT_NE(lengths.find('4'), std::string::npos);
  EXPECT_NE(panic_message([] { polyfit_core_float64({}, std::vector<double>{1.0}, 0); }), "no panic");

  for (std::uint64_t deg : {std::uint64_t{3}, std::uint64_t{1} << 40, std::numeric_limits<std::uint64_t>::max()})
    EXPECT_NE(panic_message([&] { polyfit_core_float64(three, three, deg); }), "no panic") << deg;
  EXPECT_NE(panic_message([] { polyfit_core_float64({}, {}, 0); }), "no panic");
  EXPECT_EQ(polyfit_core_float64(three, three, 2).size(), 3u);
}

TEST(Polyfit, DegenerateAndNonFiniteData) {
  // One distinct x for two coefficients: R is singular, nothing is raised.
  const std::vector<double> same = {1, 1, 1}, y = {1, 2, 3};
  const std::vector<double> c = polyfit_core_float64(same, y, 1);
  EXPECT_TRUE(!std::isfinite(c[0]) || !std::isfinite(c[1]) || std::abs(c[1]) > 1e10);

  const std::vector<double> with_nan = {0, nan, 2, 3}, y4 = {1, 2, 3, 4};
  for (double v : polyfit_core_float64(with_nan, y4, 1)) EXPECT_TRUE(std::isnan(v));
}

}  // namespace
}  // namespace tembrolix
