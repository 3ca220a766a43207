// Real Lambert W kernels: the series coefficients, table values, the branch
// point, the paths on either side of their thresholds, and the NaN flag.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "transcendental/lambertw.hpp"
#include "transcendental/lambertw_series.hpp"

#include "kernel_run.hpp"

using namespace tembrolix;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using test::Kernel;
using test::run;

double w64(double x) { return run<double>(lambertw_kernel_float64, {x}).first[0]; }

double ulps(double got, double want) {
  return std::fabs(got - want) / (std::nextafter(std::fabs(want), inf) - std::fabs(want));
}

TEST(LambertwSeries, ListedCoefficients) {
  // mu_1 .. mu_7 as exact fractions, rounded once; mu_35 and mu_36.
  const double listed[] = {1.0, -1.0 / 3, 11.0 / 72, -43.0 / 540, 769.0 / 17280, -221.0 / 8505, 680863.0 / 43545600};
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(lambertw_series[36 - k], listed[k - 1]) << "mu_" << k;
  EXPECT_EQ(lambertw_series[36 - 7], 0.01563563253233392);
  EXPECT_EQ(lambertw_series[1], 1.8054472775101644e-07);
  EXPECT_EQ(lambertw_series[0], -1.240275440042247e-07);
}

TEST(LambertwFloat64, Values) {
  EXPECT_EQ(w64(-0.36787944117144233), -1.0);
  EXPECT_LE(ulps(w64(1.0), 0.5671432904097838), 1);
  EXPECT_LE(ulps(w64(2.718281828459045), 1.0), 1);
  EXPECT_LE(ulps(w64(1e300), 684.2472086297608), 1);
  EXPECT_EQ(std::signbit(w64(-0.0)), true);
  EXPECT_EQ(w64(0.0), 0.0);
  EXPECT_EQ(w64(inf), inf);
  // Below 2^-54 the value is x itself, down to the smallest subnormals.
  for (double x : {5e-324, -5e-324, 0x1p-60, -0x1p-60, 1e-300}) EXPECT_EQ(w64(x), x) << x;
}

TEST(LambertwFloat64, PathThresholds) {
  // Either side of -0.875/e (series or iteration) and of -0.5/e (the two
  // start values) the results join within a few ulps.
  for (double edge : {-0.875 / 2.718281828459045, -0.5 / 2.718281828459045}) {
    const double below = w64(std::nextafter(edge, -1.0));
    const double above = w64(std::nextafter(edge, 0.0));
    EXPECT_LE(ulps(below, above), 8) << edge;
    EXPECT_LT(below, above);
  }
}

TEST(LambertwFloat64, NanFlag) {
  for (double x : {-inf, -0.3679, -1.0}) {
    const auto [r, flag] = run<double>(lambertw_kernel_float64, {1.0, x});
    EXPECT_TRUE(std::isnan(r[1])) << x;
    EXPECT_FALSE(flag) << x;
  }
  const auto [r, flag] = run<double>(lambertw_kernel_float64, {nan, 1.0});
  EXPECT_TRUE(std::isnan(r[0]));
  EXPECT_TRUE(flag);
}

TEST(LambertwFloat64, BroadcastMatchesSlice) {
  OutputVector<double> out;
  const SliceOrScalar<double> operand = SliceOrScalar<double>::scalar(-0.2);
  EXPECT_TRUE(lambertw_kernel_float64(nullptr, &operand, 9, out));
  ASSERT_EQ(out.size(), 9u);
  for (double v : out) EXPECT_EQ(v, w64(-0.2));
}

TEST(LambertwFloat32, BranchPointAndRounding) {
  const auto [r, flag] = run<float>(lambertw_kernel_float32, {-0.36787945f, 1.0f, -0.3679f});
  EXPECT_EQ(r[0], -1.0f);
  EXPECT_EQ(r[1], static_cast<float>(w64(1.0)));
  EXPECT_TRUE(std::isnan(r[2]));
  EXPECT_FALSE(flag);
}

TEST(LambertwFloat16, RoundsTheFloat32Results) {
  std::vector<float16> x;
  for (int i = -5; i <= 40; ++i) x.push_back(static_cast<float16>(i * 0.0625f));
  const auto [r, flag] = run<float16>(lambertw_kernel_float16, x);
  EXPECT_TRUE(flag);
  for (std::size_t i = 0; i < x.size(); ++i)
    EXPECT_EQ(static_cast<float>(r[i]),
              static_cast<float>(static_cast<float16>(lambertw_scalar_float32(static_cast<float>(x[i])))));
}

}  // namespace
