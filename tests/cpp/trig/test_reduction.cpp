// The exact argument reduction and trig_scalar: the table, reduce_turns
// against a reference in arbitrary precision (GMP) that reads the whole
// table, and trig_scalar at known values.
#include <gmp.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "trig/inv_two_pi_bits.hpp"
#include "trig/reduce_turns.hpp"
#include "trig/trig_scalar.hpp"

namespace tembrolix {
namespace {

using u128 = unsigned __int128;

double from_bits(std::uint64_t b) { return std::bit_cast<double>(b); }

TEST(InvTwoPiBits, FirstAndLastWords) {
  EXPECT_EQ(inv_two_pi_bits[0], 0x28BE60DB9391054Au);
  EXPECT_EQ(inv_two_pi_bits[19], 0xFC33EF0826BD0D87u);
}

// The reduction converts R < 2^126 with the platform's 128-bit conversion,
// which must round to nearest with ties to even.
TEST(Uint128ToDouble, RoundsToNearestEven) {
  const u128 one = 1;
  const u128 base = (one << 53) << 60;                       // 2^113
  const u128 half_ulp = one << 60;                           // half a unit in the last place between 2^113 and 2^114
  EXPECT_EQ(static_cast<double>(base + half_ulp), 0x1p113);  // tie, even below
  EXPECT_EQ(static_cast<double>(base + 3 * half_ulp), 0x1p113 + 0x1p62);  // tie, even above
  EXPECT_EQ(static_cast<double>(base + half_ulp + 1), 0x1p113 + 0x1p61);  // just past the tie
  EXPECT_EQ(static_cast<double>(base + half_ulp - 1), 0x1p113);           // just below it
  EXPECT_EQ(static_cast<double>((one << 126) - 1), 0x1p126);              // carries into the exponent
}

// Reference: the fraction of |x|/(2 pi) to 128 bits from the full 1280-bit
// table in exact integer arithmetic, then the same centring and a full
// product with pi/4.
struct Reference {
  double r;
  unsigned parity;
};

Reference reference_reduction(TrigMode mode, double x) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const int e = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t m = (bits & 0x000FFFFFFFFFFFFFu) | 0x0010000000000000u;

  mpz_t table, prod, f, mask, v, c, r;
  mpz_inits(table, prod, f, mask, v, c, r, nullptr);
  mpz_import(table, inv_two_pi_words, 1, sizeof(std::uint64_t), 0, 0, inv_two_pi_bits);
  mpz_set_ui(prod, 0);
  mpz_import(prod, 1, 1, sizeof(std::uint64_t), 0, 0, &m);
  mpz_mul(prod, prod, table);
  // |x|/(2 pi) = m * 2^(e - 1075) * table / 2^1280; keep 128 fraction bits.
  const long shift = 1152L - (e - 1075L);
  mpz_fdiv_q_2exp(f, prod, static_cast<unsigned long>(shift));
  mpz_set_ui(mask, 1);
  mpz_mul_2exp(mask, mask, 128);
  mpz_sub_ui(mask, mask, 1);
  if (mode == trig_tangent) mpz_mul_2exp(f, f, 1);
  mpz_and(f, f, mask);
  // v = fraction + quarter (mod 1), parity = its top bit, centred by -1/4.
  mpz_t quarter;
  mpz_init_set_ui(quarter, 1);
  mpz_mul_2exp(quarter, quarter, mode == trig_cosine ? 127 : 126);
  mpz_add(f, f, quarter);
  mpz_and(f, f, mask);
  const unsigned parity = mpz_tstbit(f, 127);
  mpz_clrbit(f, 127);
  mpz_set_ui(v, 1);
  mpz_mul_2exp(v, v, 126);
  mpz_sub(v, f, v);  // signed, |v| <= 2^126
  const bool negative = mpz_sgn(v) < 0;
  mpz_abs(v, v);
  const std::uint64_t c_words[2] = {0xC90FDAA22168C234u, 0xC4C6628B80DC1CD1u};
  mpz_import(c, 2, 1, sizeof(std::uint64_t), 0, 0, c_words);
  mpz_mul(r, v, c);
  mpz_fdiv_q_2exp(r, r, 128);
  double magnitude = mpz_get_d(r) * (mode == trig_tangent ? 0x1p-126 : 0x1p-125);
  mpz_clears(table, prod, f, mask, v, c, r, quarter, nullptr);
  return {negative ? -magnitude : magnitude, parity};
}

std::vector<double> hard_arguments() {
  std::vector<double> xs = {
      0x1.0000020000000p+23,   // just above 2^23: c = 29, d = 0
      0x1p52,                  // last exponent with a right shift
      0x1p53,                  // first with a left offset into the table
      0x1.6ac5b262ca1ffp+849,  // 6381956970095103 * 2^797, the float64 nearest a multiple of pi/2
      1e22,
      1e300,
      0x1.fffffffffffffp+1023,  // largest finite: reads words 15 to 18
      0x1p-75,                  // smallest magnitude of the domain: right shift of 127
      3.14159265358979311600e+00,
      1.57079632679489655800e+00,
      0x1.921fb54442d18p+10,
      0x1.921fb54442d18p+100,
      0x1.921fb54442d18p+1000,
  };
  std::mt19937_64 rng(20240611);
  for (int i = 0; i < 3000; ++i) {
    const std::uint64_t exponent = 948 + rng() % (2047 - 948);
    const std::uint64_t fraction = rng() & 0x000FFFFFFFFFFFFFu;
    xs.push_back(from_bits((exponent << 52) | fraction));
  }
  return xs;
}

TEST(ReduceTurns, MatchesExactReferenceInEveryMode) {
  for (TrigMode mode : {trig_sine, trig_cosine, trig_tangent}) {
    for (double x : hard_arguments()) {
      const ReducedTurns got = reduce_turns(mode, x);
      const Reference want = reference_reduction(mode, x);
      ASSERT_EQ(got.parity, want.parity) << "mode " << int(mode) << " x " << x;
      // The kernel drops the lowest partial products: R is at most 2 below
      // the full product, a fraction of an ulp of any r of 64 or more bits.
      const double tolerance = std::ldexp(1.0, std::ilogb(want.r) - 51);
      ASSERT_NEAR(got.r, want.r, tolerance) << "mode " << int(mode) << " x " << std::hexfloat << x;
      ASSERT_LE(std::fabs(got.r), mode == trig_tangent ? M_PI / 4 + 1e-15 : M_PI / 2 + 1e-15);
    }
  }
}

TEST(ReduceTurns, SignOfArgumentIsIgnored) {
  for (TrigMode mode : {trig_sine, trig_cosine, trig_tangent}) {
    for (double x : {8388609.0, 1e22, 1e300, 0x1p-75}) {
      const ReducedTurns plus = reduce_turns(mode, x);
      const ReducedTurns minus = reduce_turns(mode, -x);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(plus.r), std::bit_cast<std::uint64_t>(minus.r));
      EXPECT_EQ(plus.parity, minus.parity);
    }
  }
}

// Known values: the bits the reduction and polynomials give (first rows), and
// mpmath values of hard arguments to within 2 ulp.
struct Known {
  TrigMode mode;
  double x;
  double value;
  int ulps;
};

class TrigScalarKnown : public ::testing::TestWithParam<Known> {};

TEST_P(TrigScalarKnown, Value) {
  const Known k = GetParam();
  const double got = trig_scalar(k.mode, k.x);
  if (k.ulps == 0) {
    EXPECT_EQ(got, k.value) << std::hexfloat << got;
  } else {
    const double ulp = std::ldexp(1.0, std::ilogb(k.value) - 52);
    EXPECT_NEAR(got, k.value, k.ulps * ulp);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, TrigScalarKnown,
    ::testing::Values(
        Known{trig_sine, 1e22, -0.8522008497671888, 0}, Known{trig_cosine, 1e22, 0.5232147853951389, 0},
        Known{trig_tangent, 1e22, -1.628778225606899, 0}, Known{trig_sine, -1e22, 0.8522008497671888, 0},
        Known{trig_cosine, -1e22, 0.5232147853951389, 0}, Known{trig_tangent, -1e22, 1.628778225606899, 0},
        Known{trig_sine, 0x1.6ac5b262ca1ffp+849, 1.0, 1},
        Known{trig_cosine, 0x1.6ac5b262ca1ffp+849, -4.687165924254628e-19, 2},
        Known{trig_tangent, 0x1.6ac5b262ca1ffp+849, -2.133485385753704e+18, 2},
        Known{trig_sine, 1e300, -0.8178819121159085, 2}, Known{trig_cosine, 1e300, -0.5753861119575491, 2},
        Known{trig_tangent, 1e300, 1.4214488238747245, 2},
        Known{trig_sine, 0x1.fffffffffffffp+1023, 0.004961954789184062, 2},
        Known{trig_cosine, 0x1.fffffffffffffp+1023, -0.9999876894265599, 2},
        Known{trig_tangent, 0x1.fffffffffffffp+1023, -0.004962015874444895, 2},
        Known{trig_sine, 8388609.0, -0.5252556929962008, 2}, Known{trig_cosine, 8388609.0, -0.8509444499937001, 2},
        Known{trig_tangent, 8388609.0, 0.6172620233907036, 2}, Known{trig_sine, 0x1p60, -0.8306492176372546, 2},
        Known{trig_cosine, 0x1p60, -0.5567960822766417, 2}, Known{trig_tangent, 0x1p60, 1.4918373962705977, 2}));

TEST(TrigScalar, OddAndEven) {
  for (double x : hard_arguments()) {
    EXPECT_EQ(trig_scalar(trig_sine, -x), -trig_scalar(trig_sine, x));
    EXPECT_EQ(trig_scalar(trig_cosine, -x), trig_scalar(trig_cosine, x));
    EXPECT_EQ(trig_scalar(trig_tangent, -x), -trig_scalar(trig_tangent, x));
  }
}

}  // namespace
}  // namespace tembrolix
