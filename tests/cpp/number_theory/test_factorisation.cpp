#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "number_theory/factorisation.hpp"
#include "number_theory/prime_stepping.hpp"
#include "number_theory/primality.hpp"
#include "panic.hpp"
#include "support.hpp"

namespace tembrolix::number_theory {
namespace {

using testing::big;
using testing::decimal;

std::string describe(const std::vector<PrimeFactor>& factors) {
  std::string out;
  for (const auto& f : factors) {
    if (!out.empty()) out += " ";
    out += decimal(f.prime) + "^" + std::to_string(f.multiplicity);
  }
  return out;
}

struct FactorCase {
  const char* n;
  const char* factors;
};

class KnownFactorisations : public ::testing::TestWithParam<FactorCase> {};

TEST_P(KnownFactorisations, Factor) {
  EXPECT_EQ(describe(factor_natural(big(GetParam().n), nullptr)), GetParam().factors) << GetParam().n;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KnownFactorisations,
    ::testing::Values(
        FactorCase{"1", ""}, FactorCase{"2", "2^1"}, FactorCase{"12", "2^2 3^1"}, FactorCase{"1681", "41^2"},
        FactorCase{"2^64-1", "3^1 5^1 17^1 257^1 641^1 65537^1 6700417^1"}, FactorCase{"2^64", "2^64"},
        FactorCase{"18446743979220271189", "4294967279^1 4294967291^1"},
        FactorCase{"18446744030759878681", "4294967291^2"},
        FactorCase{"170141183460469231731687303715884105727", "170141183460469231731687303715884105727^1"},
        FactorCase{"170141693884019613139382498777795253379317181",
                   "1000003^1 170141183460469231731687303715884105727^1"},
        FactorCase{"2^128+51", "340282366920938463463374607431768211507^1"},
        FactorCase{"2^128", "2^128"}, FactorCase{"1361129471486705654538186634514608948031", "1073741827^1 1267650600228229401496703205653^1"},
        FactorCase{"3825123056546413051", "149491^1 747451^1 34233211^1"},
        FactorCase{"2^3000", "2^3000"},
        // powers of large primes, which the rho method alone would take ages on
        FactorCase{"5316911983139663487003542222693990401", "2305843009213693951^2"},
        FactorCase{"1149371655649416643768760266648911769857913516940328963",
                   "3^1 618970019642690137449562111^2"},
        FactorCase{"4925250774549309901534880012517951725548123341880193686925858436774199290547709261477934266526216329006041303875583",
                   "170141183460469231731687303715884105727^3"}));

TEST(Factorisation, MultiplicitiesOfLargePowers) {
  // 2^10000 3^5000 37^300 1000003^5: the strip counts the multiplicities
  // of the small primes at once; the rest drops to the 128-bit path.
  BigNatural n, t;
  mpz_ui_pow_ui(n.get(), 2, 10000);
  mpz_ui_pow_ui(t.get(), 3, 5000);
  mpz_mul(n.get(), n.get(), t.get());
  mpz_ui_pow_ui(t.get(), 37, 300);
  mpz_mul(n.get(), n.get(), t.get());
  mpz_ui_pow_ui(t.get(), 1000003, 5);
  mpz_mul(n.get(), n.get(), t.get());
  EXPECT_EQ(describe(factor_natural(n, nullptr)), "2^10000 3^5000 37^300 1000003^5");
}

// Random products of primes of several sizes: the factorisation multiplies
// back to n and lists increasing primes.
TEST(Factorisation, RandomProductsMultiplyBack) {
  testing::Random rng{11};
  for (int i = 0; i < 300; ++i) {
    BigNatural n(1);
    int pieces = 1 + static_cast<int>(rng.next() % 4);
    for (int j = 0; j < pieces; ++j) {
      unsigned bits = 2 + static_cast<unsigned>(rng.next() % (i < 200 ? 31 : 40));
      BigNatural p(rng.next() >> (64 - bits));
      mpz_nextprime(p.get(), p.get());
      mpz_mul(n.get(), n.get(), p.get());
    }
    auto factors = factor_natural(n, nullptr);
    BigNatural product(1);
    for (std::size_t k = 0; k < factors.size(); ++k) {
      ASSERT_GT(mpz_probab_prime_p(factors[k].prime.get(), 30), 0);
      if (k > 0) {
        ASSERT_LT(factors[k - 1].prime, factors[k].prime);
      }
      BigNatural power;
      mpz_pow_ui(power.get(), factors[k].prime.get(), factors[k].multiplicity);
      mpz_mul(product.get(), product.get(), power.get());
    }
    ASSERT_EQ(product, n) << decimal(n);
  }
}

TEST(Factorisation, ZeroIsAPanic) {
  EXPECT_THROW(factor_natural(BigNatural(), nullptr), Panic);
  EXPECT_THROW(totient_natural(BigNatural(), nullptr), Panic);
}

bool always_pending() { return true; }

TEST(Factorisation, PendingSignalStopsEveryFactorisation) {
  for (const char* n : {"1", "2", "12", "2^64", "2^200", "18446743979220271189"}) {
    EXPECT_THROW(factor_natural(big(n), always_pending), SignalInterrupt) << n;
  }
}

int polls_left = 0;
bool pending_after_some_polls() { return --polls_left < 0; }

// A signal arriving during the rho method of a hard 128-bit number stops it.
TEST(Factorisation, SignalDuringRho) {
  polls_left = 50;
  // Two 63-bit primes: far too many rho steps to finish here.
  EXPECT_THROW(factor_natural(big("42535295865117877702117716615541815353"), pending_after_some_polls),
               SignalInterrupt);
}

struct ValueCase {
  const char* n;
  const char* expected;  // "none" for no value
};

class Totients : public ::testing::TestWithParam<ValueCase> {};
TEST_P(Totients, Value) {
  EXPECT_EQ(decimal(totient_natural(big(GetParam().n), nullptr)), GetParam().expected) << GetParam().n;
}
INSTANTIATE_TEST_SUITE_P(Table, Totients,
                         ::testing::Values(ValueCase{"1", "1"}, ValueCase{"2", "1"}, ValueCase{"36", "12"},
                                           ValueCase{"2^64", "9223372036854775808"},
                                           ValueCase{"18446744073709551557", "18446744073709551556"},
                                           ValueCase{"2^128+51", "340282366920938463463374607431768211506"},
                                           ValueCase{"2^65", "18446744073709551616"},
                                           ValueCase{"2^200", "803469022129495137770981046170581301261101496891396417650688"}));

class NextPrimes : public ::testing::TestWithParam<ValueCase> {};
TEST_P(NextPrimes, Value) {
  EXPECT_EQ(decimal(next_prime_natural(big(GetParam().n), nullptr)), GetParam().expected) << GetParam().n;
}
INSTANTIATE_TEST_SUITE_P(Table, NextPrimes,
                         ::testing::Values(ValueCase{"0", "2"}, ValueCase{"1", "2"}, ValueCase{"2", "3"},
                                           ValueCase{"7", "11"}, ValueCase{"1680", "1693"},
                                           ValueCase{"18446744073709551557", "18446744073709551629"},
                                           ValueCase{"2^64", "18446744073709551629"},
                                           ValueCase{"2^128-159", "340282366920938463463374607431768211507"},
                                           ValueCase{"2^128-2", "340282366920938463463374607431768211507"},
                                           ValueCase{"2^128", "340282366920938463463374607431768211507"}));

class PrevPrimes : public ::testing::TestWithParam<ValueCase> {};
TEST_P(PrevPrimes, Value) {
  auto p = prev_prime_natural(big(GetParam().n), nullptr);
  EXPECT_EQ(p ? decimal(*p) : "none", GetParam().expected) << GetParam().n;
}
INSTANTIATE_TEST_SUITE_P(Table, PrevPrimes,
                         ::testing::Values(ValueCase{"0", "none"}, ValueCase{"1", "none"}, ValueCase{"2", "none"},
                                           ValueCase{"3", "2"}, ValueCase{"4", "3"}, ValueCase{"1693", "1669"},
                                           ValueCase{"2^64", "18446744073709551557"},
                                           ValueCase{"2^64+13", "18446744073709551557"},
                                           ValueCase{"2^128+51", "340282366920938463463374607431768211297"},
                                           ValueCase{"2^128+1", "340282366920938463463374607431768211297"}));

TEST(PrimeStepping, PendingSignalStopsAtTheFirstCandidate) {
  polls_left = 0;
  EXPECT_THROW(next_prime_natural(big("1000000000000000000000000000000"), pending_after_some_polls), SignalInterrupt);
  polls_left = 0;
  EXPECT_THROW(prev_prime_natural(big("1000000000000000000000000000000"), pending_after_some_polls), SignalInterrupt);
  polls_left = 0;
  EXPECT_THROW(next_prime_natural(big("100"), pending_after_some_polls), SignalInterrupt);
  EXPECT_THROW(totient_natural(big("1"), always_pending), SignalInterrupt);
}

}  // namespace
}  // namespace tembrolix::number_theory
