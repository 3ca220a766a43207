// polyval, polyder and polyfromroots: the stated values, bit identity of the
// blocked Horner loop with the scalar recurrence, and float16 rounding.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "polynomial/polynomial.hpp"

namespace tembrolix {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

template <class T>
void polyval(std::span<const T> c, std::span<T> x) {
  if constexpr (std::is_same_v<T, float16>) polyval_kernel_float16(c, x);
  else if constexpr (std::is_same_v<T, float>) polyval_kernel_float32(c, x);
  else polyval_kernel_float64(c, x);
}

// The recurrence one item at a time.
template <class Acc, class T>
T horner(const std::vector<T>& c, T x) {
  std::size_t t = c.size();
  while (t > 0 && c[t - 1] == T(0)) --t;
  if (t == 0) return T(0);
  Acc acc = static_cast<Acc>(c[t - 1]);
  for (std::size_t k = t - 1; k-- > 0;) acc = std::fma(acc, static_cast<Acc>(x), static_cast<Acc>(c[k]));
  return static_cast<T>(acc);
}

template <class T>
std::uint64_t bits(T v) {
  if constexpr (sizeof(T) == 2) return std::bit_cast<std::uint16_t>(v);
  else if constexpr (sizeof(T) == 4) return std::bit_cast<std::uint32_t>(v);
  else return std::bit_cast<std::uint64_t>(v);
}


// Lengths around the block of 32 and degrees from constant to 12: every item
// equals the scalar recurrence bit for bit, tail block included.
template <class T>
void check_blocked_loop_equals_scalar_recurrence() {
  using Acc = std::conditional_t<std::is_same_v<T, double>, double, float>;
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> coef(-2.0, 2.0);
  std::uniform_real_distribution<double> point(-1.5, 1.5);
  for (std::size_t degree : {0u, 1u, 3u, 9u, 12u}) {
    std::vector<T> c(degree + 1);
    for (T& v : c) v = static_cast<T>(coef(gen));
    for (std::size_t n : {0u, 1u, 5u, 31u, 32u, 33u, 64u, 70u, 1000u}) {
      std::vector<T> x(n);
      for (T& v : x) v = static_cast<T>(point(gen));
      std::vector<T> got = x;
      polyval<T>(c, got);
      for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(bits(got[i]), bits(horner<Acc>(c, x[i]))) << "degree " << degree << " n " << n << " i " << i;
    }
  }
}

template <class T>
void check_zero_constant_and_nan_coefficients() {
  const T tinf = static_cast<T>(inf);
  const T tnan = static_cast<T>(nan);
  struct Case {
    std::vector<T> c;
    double expect;  // the value at every item
  };
  const std::vector<Case> cases = {
      {{}, 0.0},
      {{T(0.0), T(-0.0)}, 0.0},
      {{T(5.0), T(0.0), T(0.0)}, 5.0},
      {{T(1.0), tnan}, nan},
  };
  for (const Case& k : cases) {
    std::vector<T> x = {tnan, tinf, -tinf, T(-0.0), T(2.0)};
    polyval<T>(k.c, x);
    for (T v : x) {
      if (std::isnan(k.expect)) {
        EXPECT_TRUE(std::isnan(static_cast<double>(v)));
      } else {
        EXPECT_EQ(static_cast<double>(v), k.expect);
        EXPECT_FALSE(std::signbit(static_cast<double>(v)));
      }
    }
  }
}

// (Plain tests per type: GoogleTest's typed tests need typeid of _Float16,
// which the C++ runtime does not provide.)
TEST(Polyval, BlockedLoopEqualsScalarRecurrence) {
  check_blocked_loop_equals_scalar_recurrence<float16>();
  check_blocked_loop_equals_scalar_recurrence<float>();
  check_blocked_loop_equals_scalar_recurrence<double>();
}

TEST(Polyval, ZeroConstantAndNanCoefficients) {
  check_zero_constant_and_nan_coefficients<float16>();
  check_zero_constant_and_nan_coefficients<float>();
  check_zero_constant_and_nan_coefficients<double>();
}

TEST(Polyder, Values) {
  struct Case {
    std::vector<double> c, expect;
  };
  const std::vector<Case> cases = {
      {{}, {}}, {{7.0}, {}}, {{1.0, 2.0, 3.0}, {2.0, 6.0}}, {{5.0, -1.0, 0.5, 4.0}, {-1.0, 1.0, 12.0}}};
  for (const Case& k : cases) {
    EXPECT_EQ(polyder_kernel_float64(k.c), k.expect);
    std::vector<float> c32(k.c.begin(), k.c.end());
    std::vector<float> e32(k.expect.begin(), k.expect.end());
    EXPECT_EQ(polyder_kernel_float32(c32), e32);
  }
}

// The float16 multiplier stops growing at 2048, where 2048 + 1 rounds back.
TEST(Polyder, Float16CounterSaturates) {
  std::vector<float16> ones(3000, float16(1));
  const std::vector<float16> out = polyder_kernel_float16(ones);
  ASSERT_EQ(out.size(), 2999u);
  for (std::size_t j = 0; j < out.size(); ++j)
    ASSERT_EQ(static_cast<double>(out[j]), j < 2048 ? static_cast<double>(j + 1) : 2048.0) << j;
}

// Products round to float16: 2047 * 3 = 6141 lies between 6140 and 6144.
TEST(Polyder, Float16ProductsRound) {
  const std::vector<float16> c = {float16(0), float16(0.1), float16(-3), float16(2047)};
  const std::vector<float16> out = polyder_kernel_float16(c);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(bits(out[0]), bits(float16(0.1)));
  EXPECT_EQ(static_cast<double>(out[1]), -6.0);
  EXPECT_EQ(static_cast<double>(out[2]), 6140.0);
  const std::vector<float16> big = {float16(0), float16(0), float16(40000)};
  EXPECT_EQ(static_cast<double>(polyder_kernel_float16(big)[1]), inf);
}

TEST(Polyder, Complex) {
  const std::vector<complex128> c = {{0, 0}, {inf, 0}, {1, -2}};
  const std::vector<complex128> out = polyder_kernel_complex128(c);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].real(), inf);
  EXPECT_TRUE(std::isnan(out[0].imag()));
  EXPECT_EQ(out[1], complex128(2, -4));
  EXPECT_TRUE(polyder_kernel_complex128(std::vector<complex128>{{1, 1}}).empty());
}

TEST(Polyfromroots, Values) {
  struct Case {
    std::vector<double> roots, expect;
  };
  const std::vector<Case> cases = {
      {{}, {1.0}},
      {{0.0}, {0.0, 1.0}},
      {{1.0, 2.0}, {2.0, -3.0, 1.0}},
      {{-1.0, 1.0, 3.0}, {3.0, -1.0, -3.0, 1.0}},
      {{inf}, {-inf, nan}},
  };
  for (const Case& k : cases) {
    const std::vector<double> got = polyfromroots_kernel_float64(k.roots);
    const std::vector<float> got32 = polyfromroots_kernel_float32(std::vector<float>(k.roots.begin(), k.roots.end()));
    const std::vector<float16> got16 = polyfromroots_kernel_float16(std::vector<float16>(k.roots.begin(), k.roots.end()));
    ASSERT_EQ(got.size(), k.expect.size());
    ASSERT_EQ(got32.size(), k.expect.size());
    ASSERT_EQ(got16.size(), k.expect.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      for (double v : {got[i], double(got32[i]), double(got16[i])}) {
        if (std::isnan(k.expect[i])) {
          EXPECT_TRUE(std::isnan(v));
        } else {
          EXPECT_EQ(v, k.expect[i]);
          EXPECT_EQ(std::signbit(v), std::signbit(k.expect[i])) << "coefficient " << i;
        }
      }
    }
  }
}

// With every step exact in float64 (small integer roots), the float64 kernel
// agrees with the vectorised float32 one on a long product.
TEST(Polyfromroots, LongProductsAgreeAcrossTypes) {
  std::vector<double> roots;
  for (int i = 0; i < 40; ++i) roots.push_back((i % 3) - 1.0);
  const std::vector<double> got = polyfromroots_kernel_float64(roots);
  const std::vector<float> got32 = polyfromroots_kernel_float32(std::vector<float>(roots.begin(), roots.end()));
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(static_cast<float>(got[i]), got32[i]) << i;
}

TEST(Polyfromroots, Complex) {
  const std::vector<complex128> roots = {{0, 1}, {0, -1}};
  const std::vector<complex128> got = polyfromroots_kernel_complex128(roots);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], complex128(1, 0));
  EXPECT_EQ(got[1], complex128(0, 0));
  EXPECT_EQ(got[2], complex128(1, 0));
  const std::vector<complex128> one = polyfromroots_kernel_complex128(std::vector<complex128>{{2, 3}});
  EXPECT_EQ(one[0], complex128(-2, -3));
  EXPECT_EQ(one[1], complex128(1, 0));
  EXPECT_FALSE(std::signbit(polyfromroots_kernel_complex128(std::vector<complex128>{{0, 0}})[0].real()));
}

}  // namespace
}  // namespace tembrolix
