// gamma and gammaln kernels: table values, poles, overflow and underflow,
// operand cases, the NaN flag and the float16 path.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "slice/exp_log.hpp"
#include "transcendental/gamma.hpp"

#include "kernel_run.hpp"

using namespace tembrolix;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr float finf = std::numeric_limits<float>::infinity();

using test::Kernel;
using test::run;

template <class T>
std::pair<std::vector<T>, bool> run_broadcast(Kernel<T> kernel, T v, std::size_t count) {
  OutputVector<T> out;
  const SliceOrScalar<T> operand = SliceOrScalar<T>::scalar(v);
  const bool flag = kernel(nullptr, &operand, count, out);
  return {std::vector<T>(out.begin(), out.end()), flag};
}

double gamma64(double x) { return run<double>(gamma_kernel_float64, {x}).first[0]; }
float gamma32(float x) { return run<float>(gamma_kernel_float32, {x}).first[0]; }
float gammaln32(float x) { return run<float>(gammaln_kernel_float32, {x}).first[0]; }

struct Near {
  double x, value, ulps;
};

TEST(GammaFloat64, Values) {
  const Near cases[] = {
      {1.0, 1.0, 1},
      {5.0, 24.0, 1},
      {0.5, 1.7724538509055160273, 2},
      {-0.5, -3.5449077018110320546, 4},
      {171.6, 1.5858969096672565e308, 2},
      {1e-300, 1e300, 2},
      {-1e-300, -1e300, 2},
      {-170.5, -3.3127395215386073148e-308, 2},
      {-100.5, -3.3536908198076786422e-159, 2},
      {30.5, 4.8226969334909086e31, 2},
  };
  for (const Near& c : cases) {
    const double got = gamma64(c.x);
    EXPECT_LE(std::fabs(got - c.value), c.ulps * (std::nextafter(std::fabs(c.value), inf) - std::fabs(c.value)))
        << c.x << " gave " << got;
  }
}

TEST(GammaFloat64, SpecialValues) {
  EXPECT_EQ(gamma64(0.0), inf);
  EXPECT_EQ(gamma64(-0.0), -inf);
  EXPECT_EQ(gamma64(inf), inf);
  EXPECT_EQ(gamma64(171.8), inf);
  // Below the normal range Γ(x) is 1/x, correctly rounded and signed.
  EXPECT_EQ(gamma64(5e-324), inf);
  EXPECT_EQ(gamma64(-5e-324), -inf);
  EXPECT_EQ(gamma64(0x1p-1023), 0x1p1023);
  EXPECT_EQ(gamma64(-0x1p-1023), -0x1p1023);
  EXPECT_EQ(gamma64(3e-309), 1.0 / 3e-309);
  for (double pole : {-1.0, -2.0, -inf, -1e300}) {
    const auto [r, flag] = run<double>(gamma_kernel_float64, {pole});
    EXPECT_TRUE(std::isnan(r[0])) << pole;
    EXPECT_FALSE(flag) << pole;
  }
  const auto [r, flag] = run<double>(gamma_kernel_float64, {nan, 2.0});
  EXPECT_TRUE(std::isnan(r[0]));
  EXPECT_NEAR(r[1], 1.0, 4e-16);
  EXPECT_TRUE(flag);
}

TEST(GammaFloat64, BroadcastMatchesSlice) {
  auto [pole, pole_flag] = run_broadcast<double>(gamma_kernel_float64, -3.0, 5);
  EXPECT_EQ(pole.size(), 5u);
  for (double v : pole) EXPECT_TRUE(std::isnan(v));
  EXPECT_FALSE(pole_flag);
  auto [nans, nan_flag] = run_broadcast<double>(gamma_kernel_float64, nan, 3);
  for (double v : nans) EXPECT_TRUE(std::isnan(v));
  EXPECT_TRUE(nan_flag);
  auto [b, b_flag] = run_broadcast<double>(gamma_kernel_float64, 4.5, 7);
  for (double v : b) EXPECT_EQ(v, gamma64(4.5));
  EXPECT_TRUE(b_flag);
}

TEST(GammaFloat32, Values) {
  EXPECT_EQ(gamma32(36.0f), finf);
  EXPECT_EQ(gamma32(1e-40f), finf);
  EXPECT_EQ(gamma32(-0.5f), -3.5449078f);
  EXPECT_EQ(gamma32(1.0f), 1.0f);
  EXPECT_EQ(gamma32(5.0f), 24.0f);
  EXPECT_EQ(gamma32(0.0f), finf);
  EXPECT_EQ(gamma32(-0.0f), -finf);
  const auto [r, flag] = run<float>(gamma_kernel_float32, {-2.0f});
  EXPECT_TRUE(std::isnan(r[0]));
  EXPECT_FALSE(flag);
}

TEST(GammalnFloat32, Values) {
  EXPECT_NEAR(gammaln32(1.0f), 0.0f, 2e-10f);
  EXPECT_NEAR(gammaln32(2.0f), 0.0f, 2e-10f);
  EXPECT_EQ(gammaln32(0.0f), finf);
  EXPECT_EQ(gammaln32(-4.0f), finf);
  EXPECT_EQ(gammaln32(finf), finf);
  EXPECT_EQ(gammaln32(-finf), finf);
  EXPECT_EQ(gammaln32(-2.5f), -0.056243718f);
  EXPECT_EQ(gammaln32(10.0f), std::log(362880.0f));
}

TEST(Gammaln, KernelsAlwaysTrue) {
  const auto [r64, f64] = run<double>(gammaln_kernel_float64, {0.0, -1.0, inf, nan, 3.0});
  EXPECT_TRUE(f64);
  EXPECT_EQ(r64[0], inf);
  EXPECT_EQ(r64[1], inf);
  const auto [r32, f32] = run<float>(gammaln_kernel_float32, {0.0f, -1.0f});
  EXPECT_TRUE(f32);
}

TEST(GammaFloat16, RoundsTheFloat32Results) {
  std::vector<float16> x;
  for (int i = 0; i <= 28; ++i) x.push_back(static_cast<float16>(0.5 + i * 0.125));
  const auto [r, flag] = run<float16>(gamma_kernel_float16, x);
  EXPECT_TRUE(flag);
  for (std::size_t i = 0; i < x.size(); ++i)
    EXPECT_EQ(static_cast<float>(r[i]), static_cast<float>(static_cast<float16>(gamma32(static_cast<float>(x[i])))));
  const auto [p, pole_flag] = run<float16>(gamma_kernel_float16, {static_cast<float16>(-1.0f)});
  EXPECT_FALSE(pole_flag);
}

}  // namespace
