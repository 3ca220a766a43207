// erf, erfc, erfinv and erfcinv: the scalar rules at the ends of their
// regions, signed zeros and infinities, the kernels' flags, broadcast
// operands and the float16 path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "transcendental/error_function.hpp"
#include "transcendental/inverse_error_function.hpp"

#include "kernel_run.hpp"

using namespace tembrolix;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr float finf = std::numeric_limits<float>::infinity();

using test::Kernel;
using test::run;

double ulps(double computed, double expected) {
  return std::fabs(computed - expected) / (std::nextafter(std::fabs(expected), inf) - std::fabs(expected));
}

TEST(ErfScalar, EndsOfTheRegions) {
  EXPECT_EQ(erf_scalar(0.0), 0.0);
  EXPECT_TRUE(std::signbit(erf_scalar(-0.0)));
  EXPECT_LE(ulps(erf_scalar(1e-300), 1.1283791670955126e-300), 1.0);
  for (double x : {6.0, 5.999, 1e300, inf}) {
    EXPECT_EQ(erf_scalar(x), 1.0) << x;
    EXPECT_EQ(erf_scalar(-x), -1.0) << x;
  }
  // The two sides of the break at 1.25 agree to a few ulps.
  EXPECT_NEAR(erf_scalar(1.2499999999999998), 0.92290012825646, 1e-14);
  EXPECT_NEAR(erf_scalar(1.25), 0.92290012825646, 1e-14);
  EXPECT_TRUE(std::isnan(erf_scalar(nan)));
}

TEST(ErfcScalar, EndsOfTheRegions) {
  EXPECT_EQ(erfc_scalar(0.0), 1.0);
  EXPECT_EQ(erfc_scalar(-0.0), 1.0);
  EXPECT_NEAR(erfc_scalar(1.0), 0.15729920705028513, 2e-17);
  EXPECT_EQ(erfc_scalar(-1.0), 2.0 - erfc_scalar(1.0));
  EXPECT_NEAR(erfc_scalar(0.25), 0.7236736098317631, 1e-16);
  const double e265 = erfc_scalar(26.5);
  EXPECT_TRUE(std::isnormal(e265));
  EXPECT_NEAR(e265 / 2.2109076642637343e-307, 1.0, 1e-14);
  const double e27 = erfc_scalar(27.0);
  EXPECT_GT(e27, 0.0);
  EXPECT_LT(e27, std::numeric_limits<double>::min());
  for (double x : {27.5, 28.0, 1e10, inf}) {
    EXPECT_EQ(erfc_scalar(x), 0.0) << x;
    EXPECT_EQ(erfc_scalar(-x), 2.0) << x;
  }
  // The two tail sets meet at 1/0.35 without a visible step.
  EXPECT_NEAR(erfc_scalar(2.857142857142857) / erfc_scalar(2.8571428571428568), 1.0, 1e-14);
  EXPECT_TRUE(std::isnan(erfc_scalar(nan)));
}

TEST(ErfFloat32, EndsOfTheRegions) {
  EXPECT_EQ(erf_float32(4.0f), 1.0f);
  EXPECT_EQ(erf_float32(-4.0f), -1.0f);
  EXPECT_NEAR(erf_float32(0.875f), 0.7840750217f, 1e-7f);
  EXPECT_NEAR(erf_float32(0.87499994f), 0.7840750217f, 1e-7f);
  EXPECT_EQ(erfc_float32(-30.0f), 2.0f);
  EXPECT_EQ(erfc_float32(30.0f), 0.0f);
  EXPECT_TRUE(std::isnan(erf_float32(std::nanf(""))));
  EXPECT_TRUE(std::isnan(erfc_float32(std::nanf(""))));
}

TEST(ErfKernels, AlwaysTrueAndBroadcastOnce) {
  const auto r = run<double>(erf_kernel_float64, {0.5, nan, -2.0});
  EXPECT_TRUE(r.second);
  EXPECT_EQ(r.first[0], erf_scalar(0.5));
  EXPECT_TRUE(std::isnan(r.first[1]));
  OutputVector<double> out;
  out.push_back(7.0);
  const SliceOrScalar<double> b = SliceOrScalar<double>::scalar(-3.0);
  EXPECT_TRUE(erfc_kernel_float64(nullptr, &b, 3, out));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], 7.0);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(out[i], erfc_scalar(-3.0));
}

TEST(ErfKernels, Float16IsTheFloat32ResultRounded) {
  std::vector<float16> x;
  std::vector<float> x32;
  for (int i = -32; i <= 32; ++i) {
    x.push_back(static_cast<float16>(i / 8.0f));
    x32.push_back(static_cast<float>(x.back()));
  }
  const std::pair<Kernel<float16>, Kernel<float>> kernels[] = {{erf_kernel_float16, erf_kernel_float32},
                                                                {erfc_kernel_float16, erfc_kernel_float32}};
  for (auto [k16, k32] : kernels) {
    const auto r16 = run<float16>(k16, x);
    const auto r32 = run<float>(k32, x32);
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(r16.first[i], static_cast<float16>(r32.first[i]));
  }
}

TEST(ErfinvScalar, EndsAndRegions) {
  EXPECT_EQ(erfinv_float64(0.0), 0.0);
  EXPECT_TRUE(std::signbit(erfinv_float64(-0.0)));
  EXPECT_EQ(erfinv_float64(1.0), inf);
  EXPECT_EQ(erfinv_float64(-1.0), -inf);
  EXPECT_TRUE(std::isnan(erfinv_float64(1.5)));
  EXPECT_EQ(erfcinv_float64(0.0), inf);
  EXPECT_EQ(erfcinv_float64(2.0), -inf);
  EXPECT_EQ(erfcinv_float64(1.0), 0.0);
  EXPECT_TRUE(std::isnan(erfcinv_float64(-0.1)));
  EXPECT_TRUE(std::isnan(erfcinv_float64(2.1)));
  // Both sides of 0.5 (erfinv_core and erfcinv_tail) land on erfinv(0.5).
  EXPECT_NEAR(erfinv_float64(0.5), 0.4769362762044699, 2e-16);
  EXPECT_NEAR(erfinv_float64(0.5000000000000001), 0.4769362762044700, 3e-16);
  // The asymptotic start with three steps, and the region start with one.
  EXPECT_NEAR(erfcinv_float64(1e-300) / 26.209469960516124, 1.0, 1e-15);
  EXPECT_NEAR(erfcinv_float64(1e-40) / 9.448789766720859, 1.0, 1e-15);
  EXPECT_EQ(erfcinv_float64(1.7), -erfcinv_float64(2.0 - 1.7));
}

TEST(ErfinvFloat32, StartOnly) {
  EXPECT_EQ(erfinv_float32(0.0f), 0.0f);
  EXPECT_TRUE(std::signbit(erfinv_float32(-0.0f)));
  EXPECT_EQ(erfinv_float32(1.0f), finf);
  EXPECT_EQ(erfinv_float32(-1.0f), -finf);
  EXPECT_TRUE(std::isnan(erfinv_float32(1.5f)));
  EXPECT_NEAR(erfinv_float32(0.5f), 0.47693628f, 2e-7f);
  EXPECT_NEAR(erfcinv_float32(1e-10f), 4.5728249f, 4e-6f);
  const float tiny = std::numeric_limits<float>::denorm_min();
  EXPECT_TRUE(std::isfinite(erfcinv_float32(tiny)));
  EXPECT_EQ(erfcinv_float32(0.0f), finf);
  EXPECT_EQ(erfcinv_float32(2.0f), -finf);
}

TEST(ErfinvKernels, NaNRule) {
  EXPECT_FALSE(run<double>(erfinv_kernel_float64, {0.25, 1.5}).second);
  EXPECT_TRUE(run<double>(erfinv_kernel_float64, {0.25, nan}).second);
  EXPECT_FALSE(run<double>(erfcinv_kernel_float64, {-1.0}).second);
  EXPECT_FALSE(run<float>(erfinv_kernel_float32, {-2.0f}).second);
  EXPECT_TRUE(run<float>(erfcinv_kernel_float32, {0.5f, 2.0f, 0.0f}).second);
  OutputVector<double> out;
  const SliceOrScalar<double> b = SliceOrScalar<double>::scalar(3.0);
  EXPECT_FALSE(erfinv_kernel_float64(nullptr, &b, 2, out));
  EXPECT_TRUE(erfinv_kernel_float64(nullptr, &b, 0, out));
  EXPECT_EQ(out.size(), 2u);
}

// The float64 kernels sort a block's positions into vector lanes by path
// (the middle, the tail with erfc(d) below or from 1.25, the scalar rest);
// every position must get the scalar rule's bits. The grid holds the ends
// of the paths and of the start's regions with their neighbours, sweeps
// over many decades and over (0, 1), and the values no path takes, mixed so that the
// blocks hold every path.
std::vector<double> inverse_error_grid() {
  const double ends[] = {0.0, 5e-324, 1e-310, 2.2250738585072014e-308, 1e-300, 3.720075976020836e-44, 1e-43,
                         5.6e-8, 4.6e-5, 0.003375, 0.0770998717435417, 0.2335, 0.25, 0.5, 0.75, 1.0,
                         1.1102230246251565e-16, 0.9999999999999999};
  std::vector<double> anchors;
  for (double a : ends) {
    double lo = a, hi = a;
    anchors.push_back(a);
    for (int k = 0; k < 3; ++k) {
      lo = std::nextafter(lo, -inf);
      hi = std::nextafter(hi, inf);
      anchors.push_back(lo);
      anchors.push_back(hi);
    }
  }
  for (int k = 0; k <= 6600; ++k) anchors.push_back(std::pow(10.0, -k / 20.0) * 0.987);
  for (int k = 1; k < 2048; ++k) anchors.push_back(k / 2048.0 + 1e-7);
  std::vector<double> x;
  for (double a : anchors) {
    for (double v : {a, -a, 1.0 - a, a - 1.0, 2.0 - a, 1.0 + a}) x.push_back(v);
  }
  for (double v : {nan, -nan, inf, -inf, 2.5, -1.5, 1e300}) x.push_back(v);
  std::vector<double> mixed(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) mixed[i] = x[(i * 7919) % x.size()];
  return mixed;
}

std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

TEST(ErfinvKernels, LanesGiveTheScalarBits) {
  const std::vector<double> grid = inverse_error_grid();
  struct Case {
    Kernel<double> kernel;
    double (*scalar)(double);
    bool (*inside)(double);
  };
  const Case cases[] = {
      {erfinv_kernel_float64, [](double v) { return erfinv_float64(v); }, [](double v) { return std::fabs(v) < 1.0; }},
      {erfcinv_kernel_float64, [](double v) { return erfcinv_float64(v); },
       [](double v) { return v > 1e-40 && 2.0 - v > 1e-40; }}};
  for (const Case& c : cases) {
    // The whole grid, and its part inside the domain away from the ends
    // (blocks in which every position takes a vector path).
    std::vector<double> inside;
    for (double v : grid)
      if (c.inside(v)) inside.push_back(v);
    for (const std::vector<double>* x : {&grid, static_cast<const std::vector<double>*>(&inside)}) {
      const std::vector<double> r = run<double>(c.kernel, *x).first;
      ASSERT_EQ(r.size(), x->size());
      int wrong = 0;
      for (std::size_t i = 0; i < x->size(); ++i) {
        const double v = (*x)[i];
        if (bits(r[i]) == bits(c.scalar(v))) continue;
        if (++wrong <= 10) ADD_FAILURE() << "at " << v << ": " << r[i] << " against " << c.scalar(v);
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

}  // namespace
