// Scalar complex logarithm and exponential and their building blocks: the
// special values on both sides of the branch cut, the rescaled extremes, and
// agreement of the building blocks with the real kernels' element rules.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "complex/complex_core.hpp"
#include "slice/trig_fast.hpp"
#include "transcendental/log_exp_core.hpp"

namespace tembrolix {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr float inff = std::numeric_limits<float>::infinity();
constexpr float nanf = std::numeric_limits<float>::quiet_NaN();
constexpr double pi = 3.141592653589793;

// Bit-identical, except that any two NaNs match.
template <class T>
bool same(T a, T b) {
  if (a != a && b != b) return true;
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
::testing::AssertionResult same_parts(ComplexParts<T> got, T re, T im) {
  if (same(got.re, re) && same(got.im, im)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.re << ", " << got.im << "), expected (" << re << ", "
                                       << im << ")";
}

struct Case {
  double x, y, re, im;
};

TEST(ComplexLog, SpecialValues) {
  const Case cases[] = {
      {0, 0, -inf, 0},
      {-0.0, 0, -inf, pi},
      {-0.0, -0.0, -inf, -pi},
      {0, -0.0, -inf, -0.0},
      {1, 0, 0, 0},
      {1, -0.0, 0, -0.0},
      {-1, 0, 0, pi},
      {-1, -0.0, 0, -pi},
      {inf, nan, inf, nan},
      {nan, -inf, inf, nan},
      {inf, inf, inf, pi / 4},
      {-inf, inf, inf, 2.356194490192345},
      {-inf, -inf, inf, -2.356194490192345},
      {-inf, 0, inf, pi},
      {-inf, -0.0, inf, -pi},
      {inf, 0, inf, 0},
      {2, inf, inf, pi / 2},
      {nan, 1, nan, nan},
  };
  for (const Case& c : cases) EXPECT_TRUE(same_parts(complex_log(c.x, c.y), c.re, c.im)) << c.x << " " << c.y;
}

TEST(ComplexLog, ZeroBesideNaNKeepsItsHalfPlane) {
  const double neg_nan = -nan;
  EXPECT_TRUE(same_parts(complex_log(0.0, nan), nan, 0.0));
  EXPECT_TRUE(same_parts(complex_log(-0.0, nan), nan, pi));
  const ComplexParts<double> r = complex_log(-0.0, std::copysign(nan, -1.0));
  EXPECT_TRUE(same_parts(r, nan, -pi));
  EXPECT_TRUE(std::signbit(atan2_core(neg_nan, 0.0)) == std::signbit(neg_nan));
  EXPECT_TRUE(same_parts(complex_log(0.0f, nanf), nanf, 0.0f));
  EXPECT_TRUE(same_parts(complex_log(-0.0f, nanf), nanf, 3.1415927f));
}

TEST(ComplexLog, Float32InfiniteBesideNaNIsNaN) {
  EXPECT_TRUE(same_parts(complex_log(inff, nanf), nanf, nanf));
  EXPECT_TRUE(same_parts(complex_log(nanf, -inff), nanf, nanf));
}

TEST(ComplexLog, Extremes) {
  // Both parts below 2^-970: scaled up by 2^106 first.
  const ComplexParts<double> tiny = complex_log(1e-300, 1e-300);
  EXPECT_NEAR(tiny.re, -690.4289543079337, 2e-13);
  EXPECT_EQ(tiny.im, pi / 4);
  // Near the unit circle the log1p branch keeps the residue of x^2 + y^2 - 1.
  const ComplexParts<double> unit = complex_log(0.6, 0.8);
  EXPECT_NEAR(unit.re, 2.6645352591003757e-17, 1e-30);
  EXPECT_NE(unit.re, 0.0);
  // A modulus above the largest double for finite parts.
  EXPECT_EQ(complex_log(1.5e308, 1.5e308).re, 709.9482473405542);
  EXPECT_EQ(complex_log(1.5e308, 1.5e308).im, pi / 4);
  EXPECT_EQ(complex_log(-1.7976931348623157e308, -1.7976931348623157e308).re, 710.1292864836639);
  const ComplexParts<float> big32 = complex_log(3e38f, 3e38f);
  EXPECT_NEAR(big32.re, 88.94342f, 2e-5f);
  EXPECT_NEAR(complex_log(1e-38f, 1e-38f).re, -87.15166f, 2e-5f);
}

TEST(ScaledHypot, OverflowRouteOnlyWhereTheModulusOverflows) {
  EXPECT_EQ(scaled_hypot(1.5e308, 1.5e308), inf);
  const ScaledModulus m = scaled_modulus(1.5e308, 1.5e308);
  EXPECT_EQ(m.c, -2);
  EXPECT_EQ(m.r, scaled_hypot(0.375e308, 0.375e308));
  // The largest finite moduli stay on the plain route.
  const ScaledModulus n = scaled_modulus(1.2e308, 1.2e308);
  EXPECT_EQ(n.c, 0);
  EXPECT_EQ(n.r, scaled_hypot(1.2e308, 1.2e308));
  EXPECT_EQ(scaled_hypot(inf, nan), inf);
  EXPECT_EQ(scaled_hypot(nan, -inf), inf);
  EXPECT_TRUE(std::isnan(scaled_hypot(nan, 1)));
  EXPECT_TRUE(std::isnan(scaled_hypot(1, nan)));
  EXPECT_EQ(scaled_hypot(3, 4), 5);
  EXPECT_EQ(scaled_hypot(0, 0), 0);
  EXPECT_EQ(scaled_hypot(5e-324, 0), 5e-324);
}

TEST(ComplexExp, SpecialValues) {
  const Case cases[] = {
      {0, 0, 1, 0},
      {0, -0.0, 1, -0.0},
      {1000, 0, inf, 0},
      {1000, -0.0, inf, -0.0},
      {nan, 0, nan, 0},
      {nan, -0.0, nan, -0.0},
      {inf, inf, inf, nan},
      {inf, nan, inf, nan},
      {-inf, nan, 0, 0},
      {-inf, -inf, 0, -0.0},
      {-inf, 1, 0, 0},
      {1, inf, nan, nan},
      {2000, 1, inf, inf},
      {-2000, 1, 0, 0},
      {-inf, 0, 0, 0},
      {inf, 0, inf, 0},
  };
  for (const Case& c : cases) EXPECT_TRUE(same_parts(complex_exp(c.x, c.y), c.re, c.im)) << c.x << " " << c.y;
  EXPECT_TRUE(same_parts(complex_exp(-inf, -nan), 0.0, -0.0));
}

TEST(ComplexExp, LargeRealParts) {
  // e^x alone exceeds the largest double; e^x sin y (1.7505855318616398e308) does not.
  const ComplexParts<double> a = complex_exp(709.9, 1.0471975511965976);
  EXPECT_NEAR(a.re, 1.0107e308, 1e304);
  EXPECT_NEAR(a.im, 1.7505855318616398e308, 4e292);
  // e^x/2 overflows, e^x cos y does not (within an ulp of 4.2956066747130044e307).
  EXPECT_NEAR(complex_exp(711.0, 1.5).re, 4.2956066747130044e307, 2e292);
  EXPECT_EQ(complex_exp(711.0, 1.5).im, inf);
  EXPECT_TRUE(std::isfinite(complex_exp(747.0, 1.5707963267948966).re));
  EXPECT_NEAR(complex_exp(89.5f, 1.5f).re, 5.236e37f, 1e34f);
  EXPECT_EQ(complex_exp(89.5f, 1.5f).im, inff);
  // Beyond the exponent clamp e^x sin y is finite for a tiny y.
  EXPECT_EQ(complex_exp(1200.0, 1e-300).re, inf);
  EXPECT_NEAR(complex_exp(1200.0, 1e-300).im, 1.4235682191229454e221, 4e205);
  EXPECT_NEAR(complex_exp(1454.0, 5e-324).im, 1.438670519025364e308, 6e292);
  EXPECT_EQ(complex_exp(2000.0, 1e-300).im, inf);
  EXPECT_NEAR(complex_exp(191.0f, 1e-45f).im, 1.2496163e38f, 3e31f);
  // Finite results of the plain formula keep their bits.
  const ExpParts<double> e = exp_parts_of(700.0, -1.0);
  EXPECT_EQ(complex_exp(700.0, 1.0).re, (e.head * e.tail) * (2 * sin_cos_scalar(1.0).cos));
}

TEST(ComplexExp, ArgumentPaths) {
  // Beyond 2^23 the exact reduction of trig_scalar; at 2^23 the fast one.
  const ComplexParts<double> big = complex_exp(0.0, 1e10);
  EXPECT_EQ(big.re, trig_scalar(trig_cosine, 1e10));
  EXPECT_EQ(big.im, trig_scalar(trig_sine, 1e10));
  const ComplexParts<double> edge = complex_exp(0.0, 8388608.0);
  EXPECT_EQ(edge.re, trig_fast::cos_fast(8388608.0));
  EXPECT_EQ(edge.im, trig_fast::sin_fast(8388608.0));
}

TEST(SinCosScalar, MatchesTheRealKernelRules) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-30, 30);
  for (int i = 0; i < 2000; ++i) {
    const double y = u(rng);
    const SinCos<double> sc = sin_cos_scalar(y);
    EXPECT_EQ(sc.sin, trig_fast::sin_fast(y));
    EXPECT_EQ(sc.cos, trig_fast::cos_fast(y));
  }
  EXPECT_TRUE(same(sin_cos_scalar(-0.0).sin, -0.0));
  EXPECT_EQ(sin_cos_scalar(-0.0).cos, 1.0);
  EXPECT_TRUE(std::isnan(sin_cos_scalar(inf).sin));
  EXPECT_TRUE(std::isnan(sin_cos_scalar(nan).cos));
  EXPECT_EQ(sin_cos_scalar(3e6f).sin, trig_scalar_float32(trig_sine, 3e6f));
}

TEST(LogExpCore, Values) {
  EXPECT_EQ(log_core(1.0), 0.0);
  EXPECT_EQ(log_core(-0.0), -inf);
  EXPECT_TRUE(std::isnan(log_core(-1.0)));
  EXPECT_NEAR(log_core(5e-324), -744.4400719213812, 1e-12);
  EXPECT_EQ(exp_core(2000.0), inf);
  EXPECT_EQ(exp_core(-2000.0), 0.0);
  EXPECT_EQ(exp_core(0.0), 1.0);
  const LogReduction r = log_reduce(5e-324);
  EXPECT_EQ(std::ldexp(r.m, static_cast<int>(r.k)), 5e-324);
  EXPECT_GE(r.m, 0.75);
  EXPECT_LT(r.m, 1.5);
  const LogReduction s = log_reduce(1.4);
  EXPECT_EQ(s.m, 1.4);
  EXPECT_EQ(s.k, 0);
  EXPECT_EQ(log_reduce(1.5).k, 1);
}

TEST(Log1pCore, SpecialValues) {
  EXPECT_TRUE(same(log1p_core(-0.0), -0.0));
  EXPECT_EQ(log1p_core(inf), inf);
  EXPECT_EQ(log1p_core(-1.0), -inf);
  EXPECT_TRUE(std::isnan(log1p_core(-2.0)));
  EXPECT_TRUE(same(log1p_core_float32(-0.0f), -0.0f));
  EXPECT_EQ(log_core_float32(0.0f), -inff);
}

}  // namespace
}  // namespace tembrolix
