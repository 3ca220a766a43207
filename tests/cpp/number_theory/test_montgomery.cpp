#include <gtest/gtest.h>

#include "number_theory/big_residue.hpp"
#include "number_theory/montgomery.hpp"
#include "support.hpp"

namespace tembrolix::number_theory {
namespace {

using testing::big;
using testing::slow_mulmod;
using testing::u128_of;

constexpr u128 R64 = static_cast<u128>(1) << 64;

class Montgomery64 : public ::testing::TestWithParam<u64> {};

TEST_P(Montgomery64, ContextAndEdgeResidues) {
  const u64 n = GetParam();
  const MontgomeryModulus64 mod(n);
  EXPECT_EQ(n * mod.n_neg_inv, ~u64{0});
  const u128 r_mod_n = R64 % n;
  EXPECT_EQ(mod.r2, static_cast<u64>(slow_mulmod(r_mod_n, r_mod_n, n)));
  EXPECT_EQ(mod.to_montgomery(0), 0u);
  EXPECT_EQ(mod.to_montgomery(1), static_cast<u64>(r_mod_n));
  EXPECT_EQ(mod.one(), static_cast<u64>(r_mod_n));
  EXPECT_EQ(mod.minus_one(), n - mod.one());
  // Products of residues close to n stay below n and are right.
  for (u64 a : {n - 1, n - 2, n / 2 + 1}) {
    for (u64 b : {n - 1, n - 3, u64{2}}) {
      u64 p = mod.product(a, b);
      EXPECT_LT(p, n);
      EXPECT_EQ(slow_mulmod(p, r_mod_n, n), slow_mulmod(a, b, n)) << a << " " << b;
      EXPECT_EQ(mod.from_montgomery(mod.product(mod.to_montgomery(a), mod.to_montgomery(b))),
                static_cast<u64>(slow_mulmod(a, b, n)));
    }
  }
  // Halving an odd residue where a + n does not fit in 64 bits.
  u64 a = (n - 2) | 1;
  if (a >= n) a -= 2;
  EXPECT_EQ(mod.half(a), static_cast<u64>((static_cast<u128>(a) + n) / 2));
  EXPECT_EQ(mod.sum(n - 1, 1), 0u);
  EXPECT_EQ(mod.difference(0, 1), n - 1);
  EXPECT_EQ(mod.twice(n - 1), n - 2);
}

INSTANTIATE_TEST_SUITE_P(Moduli, Montgomery64,
                         ::testing::Values(u64{3}, u64{5}, u64{1681}, ~u64{0} - 58, ~u64{0}, u64{1} << 63 | 1));

class Montgomery128 : public ::testing::TestWithParam<const char*> {};

TEST_P(Montgomery128, ContextAndProducts) {
  const u128 n = u128_of(GetParam());
  const MontgomeryModulus128 mod(n);
  EXPECT_EQ(n * mod.n_neg_inv, ~static_cast<u128>(0));
  // 2^256 mod n by 256 doublings of 1.
  u128 expected_r2 = 1;
  for (int i = 0; i < 256; ++i) expected_r2 = (expected_r2 >= n - expected_r2) ? expected_r2 - (n - expected_r2) : 2 * expected_r2;
  EXPECT_EQ(mod.r2, expected_r2);
  const u128 r_mod_n = (0 - n) % n;
  EXPECT_EQ(mod.to_montgomery(1), r_mod_n);
  EXPECT_EQ(mod.to_montgomery(0), 0u);
  testing::Random rng{static_cast<u64>(n)};
  for (int i = 0; i < 200; ++i) {
    u128 a = ((static_cast<u128>(rng.next()) << 64) | rng.next()) % n;
    u128 b = ((static_cast<u128>(rng.next()) << 64) | rng.next()) % n;
    if (i == 0) a = n - 1, b = n - 1;
    u128 p = mod.product(a, b);
    ASSERT_LT(p, n);
    ASSERT_EQ(slow_mulmod(p, r_mod_n, n), slow_mulmod(a, b, n));
    ASSERT_EQ(mod.square(a), mod.product(a, a));
    u128 odd = a | 1;
    if (odd < n) {
      ASSERT_EQ(mod.twice(mod.half(odd)), odd);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Moduli, Montgomery128,
                         ::testing::Values("2^64+1", "2^64+13", "2^127-1", "2^128-159", "2^128-1",
                                           "240282366920938463463374607431768211297"));

TEST(Montgomery64, RandomProducts) {
  testing::Random rng{42};
  for (int i = 0; i < 2000; ++i) {
    u64 n = rng.next() | 1;
    if (i % 3 == 0) n >>= rng.next() % 60;
    n |= 1;
    if (n < 3) n = 3;
    const MontgomeryModulus64 mod(n);
    u64 a = rng.next() % n, b = rng.next() % n;
    ASSERT_EQ(mod.from_montgomery(mod.product(mod.to_montgomery(a), mod.to_montgomery(b))),
              static_cast<u64>(slow_mulmod(a, b, n)))
        << n;
  }
}

TEST(BigResidue, EdgeCases) {
  const BigNatural m = big("2^200+235");
  BigNatural m_minus_1, m_minus_5, half_up;
  mpz_sub_ui(m_minus_1.get(), m.get(), 1);
  mpz_sub_ui(m_minus_5.get(), m.get(), 5);
  mpz_add_ui(half_up.get(), m.get(), 1);
  mpz_fdiv_q_2exp(half_up.get(), half_up.get(), 1);
  EXPECT_EQ(signed_to_residue_big(m, -5), m_minus_5);
  EXPECT_EQ(signed_to_residue_big(m, 0), BigNatural());
  EXPECT_EQ(signed_to_residue_big(m, INT64_MIN), mod_sub_big(m, BigNatural(), BigNatural(u64{1} << 63)));
  EXPECT_EQ(mod_sub_big(m, m_minus_5, m_minus_5), BigNatural());
  EXPECT_EQ(mod_add_big(m, m_minus_1, BigNatural(1)), BigNatural());
  EXPECT_EQ(half_mod_big(m, BigNatural()), BigNatural());
  EXPECT_EQ(half_mod_big(m, BigNatural(1)), half_up);
  EXPECT_EQ(mod_mul_big(m, m_minus_1, m_minus_1), BigNatural(1));
  EXPECT_EQ(mod_mul_big(m, m_minus_1, BigNatural(3)), mod_sub_big(m, BigNatural(), BigNatural(3)));
  EXPECT_EQ(big_from_u128(0).digit_count(), 0u);
  BigNatural two64 = big_from_u128(static_cast<u128>(1) << 64);
  ASSERT_EQ(two64.digit_count(), 2u);
  EXPECT_EQ(two64.digit(0), 0u);
  EXPECT_EQ(two64.digit(1), 1u);
  const BigNatural three_digits = big("98765432109876543210987654321012345678901234567");
  ASSERT_EQ(three_digits.digit_count(), 3u);
  EXPECT_EQ(rem_u64_big(three_digits, 7420738134810), mpz_fdiv_ui(three_digits.get(), 7420738134810));
  BigNatural q, r;
  mpz_tdiv_qr_ui(q.get(), r.get(), three_digits.get(), 7420738134810);
  EXPECT_EQ(BigNatural(rem_u64_big(three_digits, 7420738134810)), r);
}

TEST(WideArithmetic, SquareRootsAndGcd) {
  for (u64 n : {u64{0}, u64{1}, u64{3}, u64{4}, u64{15}, u64{16}, ~u64{0}, u64{4294967295} * 4294967295,
                u64{4294967296} * 4294967295}) {
    u64 r = isqrt_u64(n);
    EXPECT_LE(static_cast<u128>(r) * r, n);
    EXPECT_GT(static_cast<u128>(r + 1) * (r + 1), n);
  }
  for (const char* text : {"0", "2^64", "2^64-1", "2^128-1", "340282366920938463426481119284349108225",
                           "340282366920938463426481119284349108224", "18446744073709551616"}) {
    u128 n = u128_of(text);
    u128 r = isqrt_u128(n);
    BigNatural expected;
    mpz_sqrt(expected.get(), big(text).get());
    EXPECT_EQ(big_from_u128(r), expected) << text;
  }
  EXPECT_EQ(gcd_u64(0, 0), 0u);
  EXPECT_EQ(gcd_u64(12, 18), 6u);
  EXPECT_EQ(gcd_u64(0, 7), 7u);
  EXPECT_EQ(gcd_u128(u128_of("2^100"), u128_of("2^64") * 65), u128_of("2^64"));
  EXPECT_EQ(gcd_u128(u128_of("340282366920938463463374607431768211455"), 65537), 65537u);
  EXPECT_EQ(rem_u128_u64(u128_of("2^128-1"), 7420738134810), static_cast<u64>(u128_of("2^128-1") % 7420738134810));
}

}  // namespace
}  // namespace tembrolix::number_theory
