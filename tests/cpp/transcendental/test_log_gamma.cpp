// The double-double pieces (two-sum, products, log_dd, exp_dd), ln_gamma and
// ln_gamma_dd: table values, special values and accuracy against the 64-bit
// long double of the C library on random arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "transcendental/double_double.hpp"
#include "transcendental/ln_gamma.hpp"
#include "transcendental/log_exp_dd.hpp"

using namespace tembrolix;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

double ulps(double got, long double want) {
  const long double u = std::nextafter(static_cast<double>(std::fabs(want)), inf) - std::fabs(static_cast<double>(want));
  return static_cast<double>(std::fabs(static_cast<long double>(got) - want) / u);
}

TEST(DoubleDouble, TransformationsAreExact) {
  std::mt19937_64 rng(12);
  std::uniform_real_distribution<double> mant(-1.0, 1.0);
  std::uniform_int_distribution<int> expo(-60, 60);
  for (int i = 0; i < 10000; ++i) {
    // Exponents within 2^+-25 keep every exact sum inside the 113 bits of
    // __float128, and a product of two doubles always fits.
    const double a = std::ldexp(mant(rng), expo(rng) / 5);
    const double b = std::ldexp(mant(rng), expo(rng) / 5);
    const DoubleDouble s = two_sum(a, b);
    EXPECT_TRUE(static_cast<__float128>(s.hi) + s.lo == static_cast<__float128>(a) + b);
    const DoubleDouble p = two_product(a, b);
    EXPECT_TRUE(static_cast<__float128>(p.hi) + p.lo == static_cast<__float128>(a) * b);
    const double big = std::fabs(a) >= std::fabs(b) ? a : b;
    const double small = std::fabs(a) >= std::fabs(b) ? b : a;
    const DoubleDouble f = fast_two_sum(big, small);
    EXPECT_EQ(f.hi, s.hi);
    EXPECT_EQ(f.lo, s.lo);
  }
}

TEST(LogDd, TableValues) {
  struct Case {
    double x, hi, lo;
  };
  const Case cases[] = {
      {1.0, 0.0, 0.0},
      {2.0, 0.6931471805599453, 2.3190468138462996e-17},
      {0.0, -inf, 0.0},
      {inf, inf, 0.0},
  };
  for (const Case& c : cases) {
    const DoubleDouble r = log_dd(c.x);
    EXPECT_EQ(r.hi, c.hi) << c.x;
    EXPECT_EQ(r.lo, c.lo) << c.x;
  }
  const DoubleDouble n = log_dd(nan);
  EXPECT_TRUE(std::isnan(n.hi));
  EXPECT_EQ(n.lo, 0.0);
}

TEST(LogDd, AccurateToFarBeyondFloat64) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mant(0.5, 2.0);
  std::uniform_int_distribution<int> expo(-1074, 1023);
  long double worst = 0;
  double worst_x = 0;
  for (int i = 0; i < 200000; ++i) {
    double x = i < 1000 ? 1.0 + (i - 500) * 0x1p-12 : std::ldexp(mant(rng), expo(rng));
    if (x == 0 || std::isinf(x) || x == 1.0) continue;
    const DoubleDouble r = log_dd(x);
    const long double want = std::log(static_cast<long double>(x));
    // long double holds 64 bits: the check is relative 2^-62 of the value.
    const long double err = std::fabs((static_cast<long double>(r.hi) - want) + r.lo) / std::fabs(want);
    if (err > worst) worst = err, worst_x = x;
  }
  std::printf("log_dd worst relative error %Lg at %a\n", worst, worst_x);
  // The cubic tail and s_lo's own rounding leave a few 2^-64.
  EXPECT_LT(worst, 0x1p-60L);
}

TEST(ExpDd, ValuesAndClamp) {
  EXPECT_EQ(exp_dd(0.0, 0.0), 1.0);
  EXPECT_EQ(exp_dd(2000.0, 5.0), inf);
  EXPECT_EQ(exp_dd(-2000.0, -5.0), 0.0);
  EXPECT_TRUE(std::isnan(exp_dd(nan, 0.0)));
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> arg(-700.0, 700.0);
  double worst = 0;
  for (int i = 0; i < 100000; ++i) {
    const double hi = arg(rng);
    const double lo = hi * 0x1p-54 * std::uniform_real_distribution<double>(-1, 1)(rng);
    const long double want = std::exp(static_cast<long double>(hi) + lo);
    worst = std::max(worst, ulps(exp_dd(hi, lo), want));
  }
  std::printf("exp_dd worst error %g ulp\n", worst);
  // The degree-10 polynomial of exp_core bounds this, not the low part.
  EXPECT_LT(worst, 3.0);
}

TEST(LnGamma, TableValues) {
  EXPECT_NEAR(ln_gamma(1.0), 0.0, 4e-16);
  EXPECT_NEAR(ln_gamma(2.0), 0.0, 4e-16);
  EXPECT_NEAR(ln_gamma(0.5), 0.5723649429247001, 4e-16);
  for (double pole : {0.0, -0.0, -3.0, inf, -inf, -1e300}) EXPECT_EQ(ln_gamma(pole), inf) << pole;
  EXPECT_TRUE(std::isnan(ln_gamma(nan)));
  EXPECT_EQ(ln_gamma(1e-20), 46.051701859880914);
  EXPECT_EQ(ln_gamma(-1e-20), 46.051701859880914);
  EXPECT_NEAR(ln_gamma(-2.5), -0.056243716497674054, 1e-15);
  // ln Γ overflows from about 2.5e305 on: +inf there, not the NaN of inf - inf.
  EXPECT_EQ(ln_gamma(1e306), inf);
  EXPECT_EQ(ln_gamma(std::numeric_limits<double>::max()), inf);
  EXPECT_NEAR(ln_gamma(1e305) / 7.012884533631838909e307, 1.0, 1e-15);
}

// Against lgammal (long double): relative error in ulps of float64 away from
// the zeros at 1 and 2, absolute error near them.
TEST(LnGamma, AccuracyAgainstLongDouble) {
  std::mt19937_64 rng(5);
  double worst_rel = 0, worst_rel_x = 0, worst_abs = 0, worst_abs_x = 0;
  auto check = [&](double x) {
    const long double want = lgammal(static_cast<long double>(x));
    if (!std::isfinite(static_cast<double>(want))) return;
    const double got = ln_gamma(x);
    if (std::fabs(want) < 0.5L) {
      const double e = static_cast<double>(std::fabs(got - want) / 0x1p-52L);
      if (e > worst_abs) worst_abs = e, worst_abs_x = x;
    } else {
      const double e = ulps(got, want);
      if (e > worst_rel) worst_rel = e, worst_rel_x = x;
    }
  };
  std::uniform_real_distribution<double> positive(0.0, 200.0);
  std::uniform_real_distribution<double> near(0.0, 8.0);
  std::uniform_real_distribution<double> mant(1.0, 2.0);
  std::uniform_int_distribution<int> expo(-60, 1000);
  for (int i = 0; i < 100000; ++i) {
    check(positive(rng));
    check(near(rng));
    check(std::ldexp(mant(rng), expo(rng)));
  }
  std::printf("ln_gamma on x > 0: worst %g ulp at %a where |ln Γ| >= 1/2, worst absolute %g 2^-52 at %a\n", worst_rel,
              worst_rel_x, worst_abs, worst_abs_x);
  // Below 1/2 the reflection adds the roundings of the plain Lanczos sum, the
  // sine and the quotient to a logarithm that partly cancels against the
  // (b - 1/2)(ln t - 1) term: up to 8 ulps in (0, 1/2), 2 ulps beyond.
  EXPECT_LT(worst_rel, 9.0);
  EXPECT_LT(worst_abs, 8.0);
}

TEST(LnGammaDd, TableValues) {
  const DoubleDouble one = ln_gamma_dd(1.0, 0.0);
  const DoubleDouble two = ln_gamma_dd(2.0, 0.0);
  EXPECT_NEAR(one.hi + one.lo, 0.0, 4e-16);
  EXPECT_NEAR(two.hi + two.lo, 0.0, 4e-16);
  for (double pole : {0.0, -0.0, -3.0, -inf}) {
    const DoubleDouble r = ln_gamma_dd(pole, 0.0);
    EXPECT_EQ(r.hi, inf) << pole;
    EXPECT_EQ(r.lo, 0.0) << pole;
  }
  const DoubleDouble tiny = ln_gamma_dd(1e-20, 0.0);
  EXPECT_EQ(tiny.hi, 46.051701859880914);
  EXPECT_EQ(tiny.lo, 0.0);
  const DoubleDouble neg = ln_gamma_dd(-2.5, 0.0);
  EXPECT_NEAR(neg.hi, -0.0562437164976740, 1e-15);
  EXPECT_EQ(neg.lo, 0.0);
  // Below 1/2 the low part of the argument is ignored.
  EXPECT_EQ(ln_gamma_dd(-2.5, 1e-20).hi, neg.hi);
}

TEST(LnGammaDd, LowPartShiftsTheValue) {
  // The low part enters t and the factor (x - 1/2), not the Lanczos sum,
  // so the shift is that of (x - 1/2)(ln t - 1): x_lo (ln t - 1 + (x - 1/2)/t)
  // with t = x + g - 1/2, which is near ψ(x) x_lo but not equal to it.
  const double x = 3.0, x_lo = 1e-17;
  const double t = x + 5.52468004077673;
  const double slope = std::log(t) - 1 + (x - 0.5) / t;
  const DoubleDouble base = ln_gamma_dd(x, 0.0);
  const DoubleDouble moved = ln_gamma_dd(x, x_lo);
  const long double shift = (static_cast<long double>(moved.hi) + moved.lo) - (static_cast<long double>(base.hi) + base.lo);
  EXPECT_NEAR(static_cast<double>(shift / x_lo), slope, 1e-2);
}

TEST(LnGammaDd, AccuracyAgainstLongDouble) {
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> mant(1.0, 2.0);
  std::uniform_int_distribution<int> expo(-1, 200);
  long double worst = 0;
  double worst_x = 0;
  for (int i = 0; i < 100000; ++i) {
    const double x = std::ldexp(mant(rng), expo(rng));
    if (x < 0.5 || x > 1e300) continue;
    const long double want = lgammal(static_cast<long double>(x));
    const DoubleDouble r = ln_gamma_dd(x, 0.0);
    const long double got = static_cast<long double>(r.hi) + r.lo;
    const long double scale = std::fabs(want) < 1 ? 1 : std::fabs(want);
    const long double e = std::fabs(got - want) / scale;
    if (e > worst) worst = e, worst_x = x;
  }
  std::printf("ln_gamma_dd worst error %Lg (relative, absolute below 1) at %a\n", worst, worst_x);
  // The Lanczos term is taken in plain float64 (its logarithm of a rounded
  // product): a few 2^-53, not double-double accuracy, near the zeros.
  EXPECT_LT(worst, 0x1p-50L);
}

}  // namespace
