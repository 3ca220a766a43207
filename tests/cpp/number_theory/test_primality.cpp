#include <gtest/gtest.h>

#include "number_theory/primality.hpp"
#include "support.hpp"

namespace tembrolix::number_theory {
namespace {

using testing::big;
using testing::decimal;

struct PrimeCase {
  const char* n;
  bool prime;
};

class KnownNumbers : public ::testing::TestWithParam<PrimeCase> {};

TEST_P(KnownNumbers, BailliePsw) {
  EXPECT_EQ(is_prime_natural(big(GetParam().n), nullptr), GetParam().prime) << GetParam().n;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KnownNumbers,
    ::testing::Values(
        // trial division
        PrimeCase{"0", false}, PrimeCase{"1", false}, PrimeCase{"2", true}, PrimeCase{"3", true},
        PrimeCase{"5", true}, PrimeCase{"37", true}, PrimeCase{"1669", true}, PrimeCase{"1679", false},
        PrimeCase{"1680", false},
        // passes the screen: a square, strong pseudoprimes to base 2, Carmichael numbers
        PrimeCase{"1681", false}, PrimeCase{"1373653", false}, PrimeCase{"3215031751", false},
        PrimeCase{"2047", false}, PrimeCase{"3277", false}, PrimeCase{"4681", false}, PrimeCase{"29341", false},
        PrimeCase{"41041", false}, PrimeCase{"825265", false}, PrimeCase{"321197185", false},
        PrimeCase{"3825123056546413051", false}, PrimeCase{"18446744073709551557", true},
        PrimeCase{"2^64-1", false}, PrimeCase{"18446744030759878681", false},
        // the 128-bit path: primes above 2^64 and pseudoprimes to many bases
        PrimeCase{"2^64+13", true}, PrimeCase{"2^127-1", true}, PrimeCase{"2^128-159", true},
        PrimeCase{"318665857834031151167461", false}, PrimeCase{"3317044064679887385961981", false},
        PrimeCase{"2^64+1", false}, PrimeCase{"340282366920938463426481119284349108225", false},
        // the big path
        PrimeCase{"2^128+51", true}, PrimeCase{"2^128+1", false}, PrimeCase{"2^521-1", true},
        PrimeCase{"2^607-1", true}, PrimeCase{"2^523-1", false},
        PrimeCase{"115792089237316195423570985008687907852837564279074904382605163141518161494337", true}));

TEST(Primality, AgreesWithTrialDivisionBelow200000) {
  std::vector<bool> composite(200000, false);
  for (u64 i = 2; i * i < composite.size(); ++i)
    if (!composite[i])
      for (u64 j = i * i; j < composite.size(); j += i) composite[j] = true;
  for (u64 n = 0; n < composite.size(); ++n) ASSERT_EQ(is_prime_u64(n, nullptr), n >= 2 && !composite[n]) << n;
}

// Random numbers near 2^64, 2^128 and 2^200 against GMP's test (which has no
// errors at these sizes for 30 rounds).
TEST(Primality, AgreesWithGmpOnRandomNumbers) {
  testing::Random rng{7};
  int primes_seen = 0;
  for (const char* base : {"0", "2^32", "2^64-2000000", "2^64", "2^100", "2^128-2000000", "2^128", "2^200"}) {
    BigNatural start = big(base);
    for (int i = 0; i < 3000; ++i) {
      BigNatural n;
      mpz_add_ui(n.get(), start.get(), rng.next() % 4000000);
      if (i % 2 == 0) mpz_setbit(n.get(), 0);
      bool expected = mpz_probab_prime_p(n.get(), 30) > 0;
      primes_seen += expected;
      ASSERT_EQ(is_prime_natural(n, nullptr), expected) << decimal(n);
    }
  }
  EXPECT_GT(primes_seen, 100);
}

// Products of two close primes and squares of primes pass the screen and fail
// the later stages.
TEST(Primality, ProductsOfClosePrimesAreComposite) {
  for (const char* base : {"2^20", "2^32-100", "2^50", "2^63", "2^64+100", "2^100", "2^300"}) {
    BigNatural p = big(base), q;
    mpz_nextprime(p.get(), p.get());
    mpz_nextprime(q.get(), p.get());
    BigNatural pq, pp;
    mpz_mul(pq.get(), p.get(), q.get());
    mpz_mul(pp.get(), p.get(), p.get());
    EXPECT_TRUE(is_prime_natural(p, nullptr)) << base;
    EXPECT_FALSE(is_prime_natural(pq, nullptr)) << base;
    EXPECT_FALSE(is_prime_natural(pp, nullptr)) << base;
  }
}

TEST(Primality, JacobiSymbol) {
  testing::Random rng{3};
  for (int i = 0; i < 5000; ++i) {
    u64 m = (rng.next() >> (rng.next() % 63)) | 1;
    u64 a = rng.next() >> (rng.next() % 64);
    BigNatural ba(a), bm(m);
    ASSERT_EQ(jacobi_u64(a, m), mpz_jacobi(ba.get(), bm.get())) << a << " " << m;
  }
  // (D / n) for the Selfridge sequence against GMP's Kronecker symbol with a
  // negative numerator.
  for (u64 n : {u64{1681} + 2, u64{1373653}, u64{3215031751}, ~u64{0} - 58, u64{1000003}}) {
    for (std::int64_t d = 5; d < 60 && d > -60; d = next_selfridge_d(d)) {
      u64 abs_d = d < 0 ? static_cast<u64>(-d) : static_cast<u64>(d);
      mpz_t dz, nz;
      mpz_init_set_si(dz, d);
      mpz_init_set_ui(nz, n);
      ASSERT_EQ(selfridge_jacobi(d, n % abs_d, n % 4), mpz_jacobi(dz, nz)) << d << " " << n;
      mpz_clear(dz);
      mpz_clear(nz);
    }
  }
}

int polls = 0;
bool pending_poll() {
  ++polls;
  return true;
}

TEST(Primality, PollsBetweenStages) {
  for (const char* n : {"18446744073709551557", "2^64+13", "2^521-1", "1681"}) {
    polls = 0;
    EXPECT_THROW(is_prime_natural(big(n), pending_poll), SignalInterrupt) << n;
    EXPECT_EQ(polls, 1);
  }
  // Trial division and the screen answer without polling.
  polls = 0;
  EXPECT_TRUE(is_prime_natural(big("1669"), pending_poll));
  EXPECT_FALSE(is_prime_natural(big("2^64-1"), pending_poll));
  EXPECT_FALSE(is_prime_natural(big("2^200"), pending_poll));
  EXPECT_EQ(polls, 0);
}

TEST(Primality, SplitPowersOfTwo) {
  auto [d, s] = split_powers_of_two_big(big("2^300-2^200"));
  EXPECT_EQ(s, 200u);
  EXPECT_EQ(d, big("2^100-1"));
}

}  // namespace
}  // namespace tembrolix::number_theory

namespace tembrolix::number_theory {
namespace {

TEST(Primality, PerfectSquareFilters) {
  testing::Random rng{17};
  for (int i = 0; i < 20000; ++i) {
    u64 r = rng.next() >> 32;
    u64 sq = r * r;
    for (u64 n : {sq, sq + 1, sq - 1, sq + 2 * r, rng.next()}) {
      u64 root = isqrt_u64(n);
      ASSERT_EQ(is_perfect_square(n), root * root == n) << n;
    }
    u128 wide = static_cast<u128>(rng.next()) * rng.next();
    const u64 half = r | (rng.next() << 32);
    u128 wide_sq = static_cast<u128>(half) * half;
    for (u128 n : {wide, wide_sq, wide_sq + 1}) {
      u128 root = isqrt_u128(n);
      ASSERT_EQ(is_perfect_square(n), root * root == n);
    }
  }
}

TEST(Primality, TimesSmallConstant) {
  const MontgomeryModulus128 mod(testing::u128_of("2^127-1"));
  const MontgomeryModulus64 mod64(~u64{0} - 58);
  testing::Random rng{19};
  for (std::int64_t c : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{2}, std::int64_t{-7},
                         std::int64_t{5}, std::int64_t{13}, std::int64_t{-65535}}) {
    for (int i = 0; i < 50; ++i) {
      u128 x = (static_cast<u128>(rng.next()) << 64 | rng.next()) % mod.n;
      ASSERT_EQ(times_small(mod, x, c), mod.product(x, signed_to_montgomery(mod, c)));
      u64 y = rng.next() % mod64.n;
      ASSERT_EQ(times_small(mod64, y, c), mod64.product(y, signed_to_montgomery(mod64, c)));
    }
  }
}

}  // namespace
}  // namespace tembrolix::number_theory
