// The incomplete beta function and its inverse: table values, closed forms,
// the domain, the large-shape expansion against the continued fraction, the
// tail of the inverse, and the ternary kernels (operand cases, NaN rule,
// float32 and float16 rounding, appending, short slices).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "panic.hpp"
#include "transcendental/incomplete_beta.hpp"
#include "transcendental/incomplete_beta_detail.hpp"
#include "transcendental/ln_gamma_lanes.hpp"

using namespace tembrolix;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

double relative(double got, double want) { return std::fabs(got - want) / std::fabs(want); }

TEST(Betainc, TableValues) {
  // Reference values from mpmath at 40 digits.
  struct Case {
    double a, b, x, value, tolerance;
  };
  const Case cases[] = {
      {2, 3, 0.4, 0.52480000000000003837, 1e-15},
      {0.5, 0.5, 0.3, 0.36901011956554537504, 1e-15},
      {10, 20, 0.2, 0.049263517304212517028, 1e-14},
      {0.1, 5, 0.01, 0.7690889207843462751, 1e-15},
      {100, 200, 0.3, 0.10884306564490975751, 1e-14},
      {3.5, 0.25, 0.9, 0.21389166841591455187, 1e-15},
      {1e-3, 1e-3, 0.5, 0.5, 1e-15},
      {1e6, 1e6, 0.5, 0.5, 1e-12},
      // Beyond the reach of the continued fraction: the expansion for large
      // shapes, and the symmetry I_0.5(a, a) = 1/2.
      {1e15, 1e15, 0.5, 0.5, 1e-15},
      {1e16, 1e16, 0.5, 0.5, 1e-15},
      {1e300, 1e300, 0.5, 0.5, 1e-15},
      {1.7e308, 1.7e308, 0.5, 0.5, 1e-15},
  };
  for (const Case& c : cases) {
    const double got = betainc_core(c.a, c.b, c.x);
    EXPECT_LE(relative(got, c.value), c.tolerance) << c.a << " " << c.b << " " << c.x << " gives " << got;
  }
}

TEST(Betainc, ClosedForms) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 2000; ++i) {
    const double x = unit(rng);
    const double a = std::exp(unit(rng) * 8 - 4);
    EXPECT_EQ(betainc_core(a, 2.5, 0.0), 0.0);
    EXPECT_EQ(betainc_core(a, 2.5, 1.0), 1.0);
    EXPECT_NEAR(betainc_core(1, 1, x), x, 2e-16);
    const double power = std::pow(x, a);
    EXPECT_LE(std::fabs(betainc_core(a, 1, x) - power), 4e-15 * power + 1e-300) << a << " " << x;
    // Computed on the mirrored side for x above 1/(a + 2): absolute accuracy.
    const double complement = -std::expm1(a * std::log1p(-x));
    EXPECT_LE(std::fabs(betainc_core(1, a, x) - complement), 4e-15 * complement + 1e-15) << a << " " << x;
  }
}

TEST(Betainc, SymmetryAcrossTheSwitch) {
  // I_x(a, b) + I_(1-x)(b, a) = 1, with x on both sides of (a + 1)/(a + b + 2).
  std::mt19937_64 rng(8);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 2000; ++i) {
    const double a = std::exp(unit(rng) * 10 - 3);
    const double b = std::exp(unit(rng) * 10 - 3);
    const double mean = (a + 1) / (a + b + 2);
    const double x = std::fmin(0.75, std::fmax(0.25, mean * (0.9 + 0.2 * unit(rng))));
    EXPECT_NEAR(betainc_core(a, b, x) + betainc_core(b, a, 1 - x), 1.0, 5e-14) << a << " " << b << " " << x;
  }
  const double m = (3.0 + 1) / (3.0 + 7.0 + 2);
  EXPECT_NEAR(betainc_core(3, 7, std::nextafter(m, 0.0)), betainc_core(3, 7, m), 1e-15);
}

TEST(Betainc, DomainAndLimits) {
  const double invalid[][3] = {{0, 1, 0.5},   {1, -1, 0.5}, {inf, 1, 0.5},  {1, inf, 0.5}, {1, 1, -0.1},
                               {1, 1, 1.1},   {nan, 1, 0.5}, {1, nan, 0.5}, {1, 1, nan},   {-0.0, 1, 0.5}};
  for (const auto& v : invalid) EXPECT_TRUE(std::isnan(betainc_core(v[0], v[1], v[2]))) << v[0] << v[1] << v[2];
  // Subnormal shapes are valid.
  EXPECT_NEAR(betainc_core(5e-324, 1, 0.2), 1.0, 3e-16);
  EXPECT_NEAR(betainc_core(5e-324, 4.4, 0.115), 1.0, 3e-16);
  EXPECT_NEAR(betainc_core(5e-324, 5e-324, 0.3), 0.5, 5e-14);
  // A front factor below the range: 0 below the mean, 1 above it.
  EXPECT_EQ(betainc_core(2000, 2000, 0.1), 0.0);
  EXPECT_EQ(betainc_core(2000, 2000, 0.9), 1.0);
  EXPECT_EQ(betainc_core(1e300, 1, 0.5), 0.0);
  EXPECT_EQ(betainc_core(1e300, 1, 1 - 0x1p-53), 0.0);
}

TEST(Betainc, LargeShapeExpansionMatchesTheFraction) {
  // Where both converge, the expansion for large shapes and the continued
  // fraction agree (this checks the coefficients of the expansion).
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double worst = 0;
  for (int i = 0; i < 300; ++i) {
    const double a = std::exp(std::log(100.0) + unit(rng) * std::log(1e4));
    const double b = std::fmax(100.0, a * std::exp(unit(rng) * 4 - 2));
    const double sd = std::sqrt(a * b / (a + b)) / (a + b);
    const double x = a / (a + b) + sd * (unit(rng) * 8 - 4);
    if (!(x > 0 && x < 1) || std::fabs(a - (a + b) * x) > 0.03 * std::fmin(a, b)) continue;
    const double direct = betainc_core(a, b, x);
    const double expansion = incomplete_beta_detail::betainc_large_shapes(a, b, x, 1 - x);
    const double error = std::fabs(direct - expansion) / std::fmin(direct, 1 - direct);
    worst = std::fmax(worst, error);
    EXPECT_LE(error, 1e-11) << a << " " << b << " " << x << ": " << direct << " " << expansion;
  }
  std::printf("worst relative difference of the expansion: %.3g\n", worst);
}

TEST(Betainc, FractionRoundLimit) {
  EXPECT_TRUE(incomplete_beta_detail::betainc_fraction(1e6, 1e6, 0.5).converged);
  EXPECT_FALSE(incomplete_beta_detail::betainc_fraction(1e15, 1e15, 0.5).converged);
  // Off the mean by one standard deviation: Phi(1) = 0.8413447460685429.
  const double a = 1e14;
  const double x = 0.5 + 0.5 / std::sqrt(2 * a + 1);
  EXPECT_NEAR(betainc_core(a, a, x), 0.8413447460685429, 1e-9);
}

// The kernels compute the log-gamma values and shape terms of a block of
// positions in vector lanes; those must have the scalar routines' bits.
TEST(ShapeTermsInLanes, SameBitsAsTheScalarForms) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> exponent(-320.0, 308.0);
  std::vector<double> values = {0.0, -0.0, 0.5, std::nextafter(0.5, 0.0), 1.0, 2.0, -1.5, 1e-17, 5e-324,
                                1.7e308, inf, -inf, nan};
  for (int i = 0; i < 3000; ++i) values.push_back(std::pow(10.0, exponent(rng) / 10.0 * (i % 3 == 0 ? 10.0 : 1.0)));
  const auto same = [](double u, double v) { return std::memcmp(&u, &v, sizeof u) == 0; };
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double a = values[i];
    const DoubleDouble g = ln_gamma_dd(a, 0.0);
    double hi, lo;
    ln_gamma_dd_block(&a, 1, &hi, &lo);
    EXPECT_TRUE(same(g.hi, hi) && same(g.lo, lo)) << a;
    if (!(a < 0.5)) {
      const DoubleDouble with_low = ln_gamma_dd(a, 1e-17 * a);
      const DoubleDouble from_half = ln_gamma_dd_from_half(a, 1e-17 * a);
      EXPECT_TRUE(same(with_low.hi, from_half.hi) && same(with_low.lo, from_half.lo)) << a;
    }
  }
  // The shape terms of a whole block at once, and of one position alone.
  std::vector<double> as, bs;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double a = values[i];
    const double b = values[(i * 7 + 3) % values.size()];
    if (!(a > 0.0 && b > 0.0)) continue;
    as.push_back(a);
    bs.push_back(b);
  }
  std::vector<incomplete_beta_detail::ShapeTerms> block(as.size());
  for (std::size_t i = 0; i < as.size(); i += lane_block)
    incomplete_beta_detail::shape_terms_block(&as[i], &bs[i], std::min(lane_block, as.size() - i), &block[i]);
  for (std::size_t i = 0; i < as.size(); ++i) {
    const incomplete_beta_detail::ShapeTerms s = incomplete_beta_detail::shape_terms(as[i], bs[i]);
    incomplete_beta_detail::ShapeTerms one;
    incomplete_beta_detail::shape_terms_block(&as[i], &bs[i], 1, &one);
    for (const auto& t : {block[i], one})
      for (auto [u, v] : {std::pair{s.s, t.s}, {s.g_ab, t.g_ab}, {s.g_a, t.g_a}, {s.g_b, t.g_b}})
        EXPECT_TRUE(same(u.hi, v.hi) && same(u.lo, v.lo)) << as[i] << " " << bs[i];
  }
}

TEST(Betaincinv, TableValuesAndDomain) {
  EXPECT_EQ(betaincinv_core(2, 3, 0), 0.0);
  EXPECT_EQ(betaincinv_core(2, 3, 1), 1.0);
  const double invalid[][3] = {{0, 1, 0.5}, {1, -1, 0.5}, {inf, 1, 0.5}, {1, 1, 1.5},
                               {1, 1, -0.5}, {nan, 1, 0.5}, {1, nan, 0.5}, {1, 1, nan}};
  for (const auto& v : invalid) EXPECT_TRUE(std::isnan(betaincinv_core(v[0], v[1], v[2])));
  for (double p : {1e-10, 0.1, 0.5, 0.9, 1 - 1e-10}) EXPECT_LE(relative(betaincinv_core(1, 1, p), p), 1.5e-8);
  // A start above 1/2 refined on the mirrored problem.
  const double x = betaincinv_core(2, 5, 0.999);
  EXPECT_LE(std::fabs(betainc_core(2, 5, x) - 0.999), 1e-12);
  // Far lower tails: the power-law start and the iteration run to
  // convergence. Values from mpmath.
  EXPECT_LE(relative(betaincinv_core(5, 5, 1e-200), 3.8012452545008e-41), 1e-12);
  EXPECT_LE(relative(betaincinv_core(10, 10, 1e-300), 3.1874482644428e-31), 1e-12);
  EXPECT_LE(relative(betaincinv_core(1, 1, 1e-300), 1e-300), 1e-12);
  // p below what 1 - p can hold, with a root above 1/2.
  const double y = betaincinv_core(149.0475358953669, 4.6721934855707525, 2.4239615184637573e-23);
  EXPECT_LE(relative(betainc_core(149.0475358953669, 4.6721934855707525, y), 2.4239615184637573e-23), 1e-7);
}

TEST(Betaincinv, RoundTrips) {
  std::mt19937_64 rng(10);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double worst = 0;
  for (int i = 0; i < 3000; ++i) {
    const double a = std::exp(unit(rng) * 9 - 3);
    const double b = std::exp(unit(rng) * 9 - 3);
    const double p = i % 3 == 0 ? std::exp(-unit(rng) * 200) : unit(rng);
    const double x = betaincinv_core(a, b, p);
    if (x < 1e-280 || x > 1 - 1e-12) continue;  // the root's own resolution
    const double back = betainc_core(a, b, x);
    const double error = p < 0.5 ? std::fabs(back - p) / p : std::fabs(back - p) / (1 - p);
    // What the step tolerance leaves, and what the rounding of x itself
    // moves I by, both scaled by the slope of I in ln x (or ln(1 - x)).
    const double shape = std::fmax(1.0, std::fmax(a, b));
    const double slack = 1e-7 * shape + 4 * shape * 0x1p-53 / std::fmin(x, 1 - x);
    worst = std::fmax(worst, error / slack);
    EXPECT_LE(error, slack) << a << " " << b << " " << p << " -> " << x;
  }
  std::printf("worst round-trip error in units of the slack: %.3g\n", worst);
}

// --- kernels ---------------------------------------------------------------

template <class T>
using Kernel = bool (*)(const void*, const SliceOrScalar<T>*, std::size_t, OutputVector<T>&);

template <class T>
std::vector<SliceOrScalar<T>> operands(const std::vector<T>& a, const std::vector<T>& b, const std::vector<T>& x) {
  auto make = [](const std::vector<T>& v) {
    return v.size() == 1 ? SliceOrScalar<T>::scalar(v[0]) : SliceOrScalar<T>::slice(v.data(), v.size());
  };
  return {make(a), make(b), make(x)};
}

TEST(BetaKernels, OperandCasesMatchTheCore) {
  const std::vector<double> as = {0.5, 2, 3.5, 10};
  const std::vector<double> bs = {1.5, 0.25, 4, 7};
  const std::vector<double> xs = {0.1, 0.5, 0.7, 0.95};
  for (int mask = 0; mask < 8; ++mask) {
    const std::vector<double> a = mask & 1 ? std::vector<double>{2.0} : as;
    const std::vector<double> b = mask & 2 ? std::vector<double>{3.0} : bs;
    const std::vector<double> x = mask & 4 ? std::vector<double>{0.3} : xs;
    const auto ops = operands(a, b, x);
    OutputVector<double> out;
    out.push_back(-1.0);  // results are appended after what the vector holds
    ASSERT_TRUE(betainc_kernel_float64(nullptr, ops.data(), 4, out));
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], -1.0);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(out[i + 1], betainc_core(ops[0].at(i), ops[1].at(i), ops[2].at(i)));
    OutputVector<double> inv;
    ASSERT_TRUE(betaincinv_kernel_float64(nullptr, ops.data(), 4, inv));
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(inv[i], betaincinv_core(ops[0].at(i), ops[1].at(i), ops[2].at(i)));
  }
}

// The kernel evaluates the fractions of four positions at once in vector
// lanes, in blocks; the values must be the one-by-one core's, bit for bit.
TEST(BetaKernels, LanesGiveTheCoreBits) {
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> exponent(-3.0, 4.0), unit(0.0, 1.0);
  const std::size_t n = 3000;  // more than one block, a short last group
  std::vector<double> a(n), b(n), x(n);
  for (std::size_t i = 0; i < n; ++i) {
    a[i] = std::pow(10.0, exponent(rng));
    b[i] = std::pow(10.0, exponent(rng));
    x[i] = i % 5 == 0 ? std::pow(10.0, -300.0 * unit(rng)) : unit(rng);
  }
  a[0] = 1e-310, a[1] = 0.0, b[2] = nan, x[3] = 1.0, a[4] = 1e15, b[4] = 1e15, x[4] = 0.5;
  const auto ops = operands(a, b, x);
  OutputVector<double> out;
  betainc_kernel_float64(nullptr, ops.data(), n, out);
  for (std::size_t i = 0; i < n; ++i) {
    const double want = betainc_core(a[i], b[i], x[i]);
    EXPECT_TRUE(std::memcmp(&out[i], &want, sizeof want) == 0) << a[i] << " " << b[i] << " " << x[i];
  }
  // Shapes that stand for every position, as the distributions' cdfs pass
  // them: both sides of the switch, shapes below 1 whose front factor falls
  // below the normal range, and large shapes.
  const double shapes[][2] = {{2.0, 4.5},    {0.5, 2.25},   {2.25, 0.5}, {1e-310, 0.3},
                              {0.3, 1e-310}, {0.01, 300.0}, {2e4, 3e4}};
  for (const auto& s : shapes) {
    const auto shared = operands<double>({s[0]}, {s[1]}, x);
    OutputVector<double> got;
    betainc_kernel_float64(nullptr, shared.data(), n, got);
    for (std::size_t i = 0; i < n; ++i) {
      const double want = betainc_core(s[0], s[1], x[i]);
      EXPECT_TRUE(std::memcmp(&got[i], &want, sizeof want) == 0) << s[0] << " " << s[1] << " " << x[i];
    }
  }
}

TEST(BetaKernels, NanRule) {
  struct Case {
    std::vector<double> a, b, x;
    bool flag;
  };
  const Case cases[] = {
      {{1, 2}, {1, 2}, {0.5, 0.5}, true},
      {{1, 0}, {1, 2}, {0.5, 0.5}, false},     // a = 0
      {{1, 2}, {1, 2}, {0.5, 1.5}, false},     // x > 1
      {{1, nan}, {1, 2}, {0.5, 0.5}, true},    // NaN in, NaN out
      {{1, 2}, {nan, -1}, {0.5, 0.5}, false},  // the second position fails
      {{-1}, {2}, {nan, 0.5}, false},
      {{-1}, {2}, {nan}, true},
  };
  for (const Case& c : cases) {
    const auto ops = operands(c.a, c.b, c.x);
    OutputVector<double> out;
    EXPECT_EQ(betainc_kernel_float64(nullptr, ops.data(), 2, out), c.flag);
    OutputVector<double> inv;
    EXPECT_EQ(betaincinv_kernel_float64(nullptr, ops.data(), 2, inv), c.flag);
  }
  OutputVector<double> out;
  const auto ops = operands<double>({1}, {1}, {0.5});
  EXPECT_TRUE(betainc_kernel_float64(nullptr, ops.data(), 0, out));
  EXPECT_EQ(out.size(), 0u);
}

TEST(BetaKernels, NarrowTypesRoundTheFloat64Value) {
  const std::vector<float> a = {0.5f, 2.0f, 30.0f}, b = {1.5f, 0.25f, 40.0f}, x = {0.1f, 0.6f, 0.45f};
  const auto ops = operands(a, b, x);
  OutputVector<float> out;
  ASSERT_TRUE(betainc_kernel_float32(nullptr, ops.data(), 3, out));
  OutputVector<float> inv;
  ASSERT_TRUE(betaincinv_kernel_float32(nullptr, ops.data(), 3, inv));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i], static_cast<float>(betainc_core(a[i], b[i], x[i])));
    EXPECT_EQ(inv[i], static_cast<float>(betaincinv_core(a[i], b[i], x[i])));
  }
  const std::vector<float16> ha = {float16(0.5), float16(2)}, hb = {float16(3)}, hx = {float16(0.25), float16(-1)};
  const auto hops = operands(ha, hb, hx);
  OutputVector<float16> hout;
  EXPECT_FALSE(betainc_kernel_float16(nullptr, hops.data(), 2, hout));
  ASSERT_EQ(hout.size(), 2u);
  EXPECT_EQ(hout[0], float16(static_cast<float>(betainc_core(0.5, 3, 0.25))));
  EXPECT_TRUE(hout[1] != hout[1]);
}

TEST(BetaKernels, ShortSliceIsAPanic) {
  const std::vector<double> a = {1, 2, 3}, b = {1}, x = {0.5, 0.5};
  const auto ops = operands(a, b, x);
  OutputVector<double> out;
  EXPECT_THROW(betainc_kernel_float64(nullptr, ops.data(), 3, out), Panic);
  EXPECT_EQ(out.size(), 0u);
}

}  // namespace
