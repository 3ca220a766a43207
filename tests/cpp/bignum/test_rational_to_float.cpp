// The correctly rounded quotient of two integers: a table of values from
// Python's float(Fraction(a, b)), and random float64 quotients and products,
// which IEEE arithmetic itself rounds correctly, subnormals and overflow
// included.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "bignum/gmp_values.hpp"

namespace tembrolix {
namespace {

// Reads "2^1075+1", "-3^200", "3*2^1022": sums and differences of products
// of powers of decimal integers.
BigInteger parse_integer(const std::string& text) {
  std::size_t at = 0;
  auto number = [&] {
    unsigned long v = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') v = v * 10 + (text[at++] - '0');
    return v;
  };
  auto factor = [&](BigInteger& f) {
    const unsigned long base = number();
    mpz_set_ui(f.get(), base);
    if (at < text.size() && text[at] == '^') {
      ++at;
      mpz_ui_pow_ui(f.get(), base, number());
    }
  };
  BigInteger sum, term, f;
  bool negative = false;
  if (text[at] == '-') negative = (++at, true);
  for (;;) {
    factor(term);
    while (at < text.size() && text[at] == '*') {
      ++at;
      factor(f);
      mpz_mul(term.get(), term.get(), f.get());
    }
    if (negative)
      mpz_sub(sum.get(), sum.get(), term.get());
    else
      mpz_add(sum.get(), sum.get(), term.get());
    if (at == text.size()) return sum;
    negative = text[at++] == '-';
  }
}

struct QuotientCase {
  const char* numerator;
  const char* denominator;
  double expected;
};

TEST(RationalToFloat, MatchesPythonFraction) {
  const QuotientCase cases[] = {
      {"1", "3", 0x1.5555555555555p-2},
      {"2", "3", 0x1.5555555555555p-1},
      {"-1", "3", -0x1.5555555555555p-2},
      {"1", "-3", -0x1.5555555555555p-2},
      {"1", "10", 0x1.999999999999ap-4},
      {"7", "1", 0x1.c000000000000p+2},
      {"0", "5", 0.0},
      {"0", "-5", 0.0},
      // ties at 2^53 and 2^54 go to the even significand
      {"2^53+1", "1", 0x1.0000000000000p+53},
      {"2^53+3", "1", 0x1.0000000000002p+53},
      {"-2^53-1", "1", -0x1.0000000000000p+53},
      {"2^54+2", "1", 0x1.0000000000000p+54},
      {"2^54+6", "1", 0x1.0000000000002p+54},
      {"2^53+1", "2^60", 0x1.0000000000000p-7},
      {"2^53+2", "2", 0x1.0000000000001p+52},
      // numerator and denominator far beyond float64
      {"10^400+1", "10^399", 0x1.4000000000000p+3},
      {"10^30+7", "3^60", 0x1.796fec35877e0p+4},
      {"-3^200", "7^150", -0x1.da2ba0330ad91p-105},
      {"2^2000+1", "2^2000", 1.0},
      // subnormals: the last place is 2^-1074, halves round to even
      {"1", "10^320", 0x0.00000000007e8p-1022},
      {"-1", "10^320", -0x0.00000000007e8p-1022},
      {"1", "3*2^1022", 0x0.5555555555555p-1022},
      {"3", "2^1076", 0x0.0000000000001p-1022},
      {"-3", "2^1076", -0x0.0000000000001p-1022},
      {"1", "2^1075", 0.0},
      {"-1", "2^1075", -0.0},
      {"1", "2^1075-1", 0x0.0000000000001p-1022},
      {"3", "2^1075", 0x0.0000000000002p-1022},
      {"2^1075+1", "2^2150", 0x0.0000000000001p-1022},
      {"2^52+1", "2^1126", 0x0.0000000000001p-1022},
      {"2^52+1+2^51", "2^1126", 0x0.0000000000002p-1022},
      {"1", "10^5000", 0.0},
      {"-1", "10^5000", -0.0},
      // overflow: 2^1024 - 2^970 is the halfway point above the largest double
      {"2^1024", "1", HUGE_VAL},
      {"-2^1024", "1", -HUGE_VAL},
      {"2^1024-2^970", "1", HUGE_VAL},
      {"2^1024-2^970-1", "1", 0x1.fffffffffffffp+1023},
      {"2^1024-2^971", "1", 0x1.fffffffffffffp+1023},
      {"10^5000", "3", HUGE_VAL},
  };
  for (const QuotientCase& c : cases) {
    const BigInteger a = parse_integer(c.numerator), b = parse_integer(c.denominator);
    const double got = rational_to_float(a.get(), b.get());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(c.expected))
        << c.numerator << " / " << c.denominator << ": got " << std::hexfloat << got << ", expected " << c.expected;
  }
}

// Random float64 bit patterns cover every binade, subnormals included.
double random_finite(std::mt19937_64& rng) {
  for (;;) {
    const double v = std::bit_cast<double>(rng());
    if (std::isfinite(v) && v != 0) return v;
  }
}

TEST(RationalToFloat, AgreesWithIeeeDivisionAndMultiplication) {
  std::mt19937_64 rng(20240611);
  BigRational q;
  for (int i = 0; i < 200000; ++i) {
    const double x = random_finite(rng);
    // Divisors near x as well, so that quotients land near 1, in the
    // subnormal range and near overflow in good number.
    double y = random_finite(rng);
    if (i % 3 == 1) y = std::ldexp(x, static_cast<int>(rng() % 2200) - 1100) * (1 + std::ldexp(1.0, -30));
    if (y == 0 || !std::isfinite(y)) continue;
    const BigRational rx = rational_from_float(x), ry = rational_from_float(y);
    mpq_div(q.get(), rx.get(), ry.get());
    const double quotient = rational_to_float(q);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(quotient), std::bit_cast<std::uint64_t>(x / y))
        << std::hexfloat << x << " / " << y;
    mpq_mul(q.get(), rx.get(), ry.get());
    const double product = rational_to_float(q);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(product), std::bit_cast<std::uint64_t>(x * y))
        << std::hexfloat << x << " * " << y;
  }
}

TEST(RationalToFloat, UnreducedFractionGivesTheSameValue) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    const BigRational r = rational_from_float(random_finite(rng));
    BigInteger scale, a, b;
    mpz_set_ui(scale.get(), rng() | 1);
    mpz_mul_2exp(scale.get(), scale.get(), rng() % 100);
    mpz_mul(a.get(), r.numerator(), scale.get());
    mpz_mul(b.get(), r.denominator(), scale.get());
    mpz_neg(a.get(), a.get());  // both signs flipped: the same quotient
    mpz_neg(b.get(), b.get());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(rational_to_float(a.get(), b.get())),
              std::bit_cast<std::uint64_t>(mpq_get_d(r.get())));
  }
}

TEST(RationalFromFloat, IsExact) {
  const double values[] = {0.1, -0x1p-1074, 0x1.fffffffffffffp+1023, 3.0, -0.0};
  for (double v : values) {
    const BigRational r = rational_from_float(v);
    EXPECT_EQ(rational_to_float(r), v == 0 ? 0.0 : v);
    EXPECT_EQ(mpq_get_d(r.get()), v);  // exact values truncate to themselves
  }
}

}  // namespace
}  // namespace tembrolix
