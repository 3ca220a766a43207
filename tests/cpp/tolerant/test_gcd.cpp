// The real and complex gcd routines, the int64 gcd and lcm, and the fast
// division by a fixed divisor.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <limits>
#include <numeric>
#include <random>

#include "integer/fast_division.hpp"
#include "integer/gcd_int64.hpp"
#include "tolerant/gcd.hpp"
#include "tolerant/remainder_complex.hpp"

namespace tembrolix {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
const double pi = 3.141592653589793;

struct RealGcdCase {
  double ct;
  double x;
  double y;
  double expected;
};

TEST(RealGcd, Float64) {
  const RealGcdCase cases[] = {
      {1e-14, 6, 4, 2},  // binary gcd of small whole numbers
      {1e-14, 0, -7.5, 7.5},
      {1e-14, -0.0, -0.0, 0.0},
      {0, 0.5, 0.75, 0.25},
      {0, 0.3, 0.1, 2.7755575615628914e-17},  // the exact dyadic gcd of the stored values
      {1e-14, 0.3, 0.1, 0.09999999999999999},  // the stored 0.3 divided by 3
      {1e-14, 1e15, 3, 3.000000000000003},     // whole, but M m >= 1e14: stops at 333333333333333
      {1e-3, 1, pi, 0.14279966607226333},      // convergent 22/7
      {1e-6, 2, 2.0000001, 2.0000001},
      {0, 2, 2.0000001, 4.440892098500626e-16},
      {0, 1e15, 3, 1},
      {0, -12, 18, 6},
      {0, 0x1p60, 0x1p70, 0x1p60},
      {0, 5e-324, 1, 5e-324},
      {0, 0x1p-1074, 0x1p1023, 0x1p-1074},
  };
  for (const auto& c : cases) {
    const double got = c.ct == 0 ? float_gcd_exact_float64(c.x, c.y) : float_gcd_float64(c.ct, c.x, c.y);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(c.expected))
        << "gcd(" << c.x << ", " << c.y << ") ct " << c.ct << " = " << got;
    const double swapped = c.ct == 0 ? float_gcd_exact_float64(c.y, c.x) : float_gcd_float64(c.ct, c.y, c.x);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(swapped), std::bit_cast<std::uint64_t>(got));
  }
  for (double ct : {0.0, 1e-14}) {
    for (auto [x, y] : {std::pair{inf, 1.0}, {nan, 0.0}, {1.0, -inf}}) {
      const double g = ct == 0 ? float_gcd_exact_float64(x, y) : float_gcd_float64(ct, x, y);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(g), 0x7ff8000000000000u);
    }
  }
}

TEST(RealGcd, Float32ComputesInFloat64WithTheTolerance) {
  EXPECT_EQ(float_gcd_float32(1e-14, 0.3f, 0.1f), static_cast<float>(float_gcd_float64(1e-14, 0.3f, 0.1f)));
  EXPECT_EQ(float_gcd_exact_float32(0.5f, 0.75f), 0.25f);
  EXPECT_EQ(float_gcd_float32(1e-3, 1.0f, 3.14159274f), static_cast<float>(3.14159274f / 22.0));
  // ct = 1e-15 rounds to float32 9.9999998e-16 and would change nothing here;
  // what matters is that 1e-14 itself (float64) admits the fast path.
  EXPECT_EQ(float_gcd_float32(1e-14, 6.0f, 4.0f), 2.0f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(float_gcd_float32(1e-14, INFINITY, 1.0f)), 0x7fc00000u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(float_gcd_exact_float32(NAN, 1.0f)), 0x7fc00000u);
}

struct ComplexGcdCase {
  double ct;
  complex128 x;
  complex128 y;
  complex128 expected;
};

bool same(double a, double b) { return (a != a && b != b) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

TEST(ComplexGcd, Complex128) {
  using C = complex128;
  const ComplexGcdCase cases[] = {
      {1e-14, C(4, 0), C(6, 0), C(2, 0)},  // the real gcd
      {0, C(4, -0.0), C(6, 0), C(2, 0)},
      {1e-14, C(3, 4), C(1, 2), C(1, 0)},
      {0, C(3, 4), C(1, 2), C(1, 0)},
      {0, C(-6, 8), C(0, 0), C(8, 6)},  // turned into the first quadrant
      {0, C(5, 0), C(0, 3), C(1, 0)},
      {1e-14, C(5, 0), C(0, 3), C(1, 0)},
      {0, C(11, 3), C(1, 8), C(2, 1)},
      {1e-14, C(1e-300, 1e-300), C(2, 0.5), C(2, 0.5)},  // the tiny operand falls below eps
      {1e-14, C(inf, 1), C(1, 0), C(nan, nan)},
      {0, C(nan, 1), C(1, 1), C(nan, nan)},
      {1e-14, C(nan, 0), C(1, 0), C(nan, 0)},  // real case: the real gcd's NaN, imaginary +0
      {1e-14, C(1e200, 1e200), C(1e200, 0), C(nan, nan)},  // squared moduli overflow
      {0, C(1e200, 1e200), C(1e200, 0), C(nan, nan)},
      {0, C(0, 0), C(0, 0), C(0, 0)},
  };
  for (const auto& c : cases) {
    const C got = c.ct == 0 ? complex_gcd_exact_complex128(c.x, c.y) : complex_gcd_complex128(c.ct, c.x, c.y);
    EXPECT_TRUE(same(got.real(), c.expected.real()) && same(got.imag(), c.expected.imag()))
        << "gcd(" << c.x << ", " << c.y << ") ct " << c.ct << " = " << got << ", expected " << c.expected;
  }
}

TEST(ComplexGcd, Complex64) {
  using C = complex64;
  EXPECT_EQ(complex_gcd_exact_complex64(C(11, 3), C(1, 8)), C(2, 1));
  EXPECT_EQ(complex_gcd_complex64(1e-14, C(3, 4), C(1, 2)), C(1, 0));
  EXPECT_EQ(complex_gcd_complex64(1e-14, C(4, 0), C(6, 0)), C(2, 0));
  const C bad = complex_gcd_complex64(1e-14, C(INFINITY, 1), C(1, 0));
  EXPECT_TRUE(std::isnan(bad.real()) && std::isnan(bad.imag()));
}

// A divisor with a NaN part never reaches the first quadrant: the turns stop
// after three and the result is NaN + NaN i. Run with a time limit, so that a
// regression fails instead of hanging.
TEST(ComplexGcd, NaNPartEndsWithinTheTurnLimit) {
  auto run = [] {
    const complex128 a = complex_gcd_exact_complex128(complex128(0, nan), complex128(0, 0));
    const complex128 b = complex_gcd_complex128(1e-14, complex128(0, nan), complex128(0, 0));
    const complex64 c = complex_gcd_complex64(1e-14, complex64(0, NAN), complex64(0, 0));
    return std::isnan(a.real()) && std::isnan(a.imag()) && std::isnan(b.real()) && std::isnan(b.imag()) &&
           std::isnan(c.real()) && std::isnan(c.imag());
  };
  auto result = std::async(std::launch::async, run);
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "gcd(0 + NaN i, 0) did not return within 10 s";
    std::_Exit(1);  // the looping thread cannot be joined
  }
  EXPECT_TRUE(result.get());
}

TEST(ComplexResidue, Values) {
  const complex128 r = complex_residue_complex128(1e-14, 2, 0, 5, 3);
  EXPECT_EQ(r, complex128(1, -1));
  EXPECT_EQ(complex_residue_exact_complex128(1, 2, 3, 4), complex128(-1, 1));
  EXPECT_EQ(complex_residue_exact_complex64(0, 0, 3, -7), complex64(3, -7));
  const complex64 near = complex_residue_complex64(1e-14, 1, 1, 4, 2);
  EXPECT_EQ(near, complex64(0, 0));
}

TEST(Int64Gcd, Values) {
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t x, y, expected;
    bool exists;
  };
  const Case gcds[] = {{0, 0, 0, true},     {-12, 18, 6, true},  {min, 6, 2, true},
                       {min, 0, 0, false},  {min, min, 0, false}, {0, -5, 5, true},
                       {min, 1LL << 62, 1LL << 62, true}};
  for (const auto& c : gcds) {
    const Int64Result r = int64_gcd(c.x, c.y);
    EXPECT_EQ(r.value, c.expected) << "gcd(" << c.x << ", " << c.y << ")";
    EXPECT_EQ(r.exists, c.exists) << "gcd(" << c.x << ", " << c.y << ")";
  }
  const Case lcms[] = {{0, 5, 0, true},          {-4, 6, -12, true},       {1LL << 62, 3, 0, false},
                       {min, 1, 0, false},       {1LL << 62, min, 0, false}, {min, min, 0, false},
                       {1LL << 62, 2, 1LL << 62, true}, {min, 0, 0, true}, {-(1LL << 62), -2, 1LL << 62, true},
                       {4, -6, -12, true}};
  for (const auto& c : lcms) {
    const Int64Result r = int64_lcm(c.x, c.y);
    EXPECT_EQ(r.value, c.expected) << "lcm(" << c.x << ", " << c.y << ")";
    EXPECT_EQ(r.exists, c.exists) << "lcm(" << c.x << ", " << c.y << ")";
  }
}

TEST(BinaryGcd, AgreesWithEuclid) {
  std::mt19937_64 rng(5);
  for (int i = 0; i < 100000; ++i) {
    // magnitudes up to 2^63, with shared powers of two
    const std::uint64_t low_zeros = ~((std::uint64_t(1) << (rng() % 8)) - 1);
    const std::uint64_t a = (rng() >> (1 + rng() % 63)) & low_zeros, b = (rng() >> (1 + rng() % 63)) & low_zeros;
    ASSERT_EQ(binary_gcd(a, b), std::gcd(a, b)) << a << " " << b;
  }
  const std::uint64_t top = std::uint64_t(1) << 63;
  EXPECT_EQ(binary_gcd(top, top), top);
  EXPECT_EQ(binary_gcd(top, 0), top);
  EXPECT_EQ(binary_gcd(top, top - 1), 1u);
  EXPECT_EQ(binary_gcd(top - 1, top - 3), 1u);
  EXPECT_EQ(binary_gcd(top - 2, (top - 2) / 2), (top - 2) / 2);
}

TEST(UnsignedDivisor64, RemainderMatchesDivision) {
  std::mt19937_64 rng(11);
  std::vector<std::uint64_t> divisors = {1, 2, 3, 7, 8, 10, 1000000007, 0x8000000000000000u, 0x8000000000000001u,
                                         0xffffffffffffffffu, 0xfffffffffffffffeu, 0x100000001u};
  for (int i = 0; i < 200; ++i) divisors.push_back((rng() >> (rng() % 64)) | 1);
  const std::uint64_t edges[] = {0, 1, 2, 0x7fffffffffffffffu, 0x8000000000000000u, 0xffffffffffffffffu};
  for (std::uint64_t d : divisors) {
    const UnsignedDivisor64 divisor(d);
    for (std::uint64_t x : edges) ASSERT_EQ(divisor.remainder(x), x % d) << x << " mod " << d;
    for (int i = 0; i < 2000; ++i) {
      const std::uint64_t x = rng() >> (rng() % 64);
      ASSERT_EQ(divisor.remainder(x), x % d) << x << " mod " << d;
      ASSERT_EQ(divisor.remainder(x - x % d + d - 1), (x - x % d + d - 1) % d);
    }
  }
}

}  // namespace
}  // namespace tembrolix
