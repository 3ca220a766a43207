#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "number_theory/primality.hpp"
#include "number_theory/prime_sieve.hpp"
#include "number_theory/wide_arithmetic.hpp"
#include "panic.hpp"

namespace tembrolix::number_theory {
namespace {

constexpr u64 TOP = ~u64{0};

std::vector<u64> first_primes(u64 start, std::size_t count) {
  PrimeSieve sieve = prime_sieve_new(start);
  std::vector<u64> out;
  while (out.size() < count) {
    auto p = prime_sieve_next(sieve, 0, nullptr);
    if (!p) break;
    out.push_back(*p);
  }
  return out;
}

struct CountCase {
  u64 n;
  u64 count;
};

class PrimeCounts : public ::testing::TestWithParam<CountCase> {};
TEST_P(PrimeCounts, Value) { EXPECT_EQ(prime_count_below(GetParam().n, nullptr), GetParam().count) << GetParam().n; }
INSTANTIATE_TEST_SUITE_P(
    Table, PrimeCounts,
    ::testing::Values(CountCase{0, 0}, CountCase{1, 0}, CountCase{2, 0}, CountCase{3, 1}, CountCase{4, 2},
                      CountCase{6, 3}, CountCase{7, 3}, CountCase{8, 4}, CountCase{12, 5}, CountCase{18, 7},
                      CountCase{3840, 532}, CountCase{3848, 533}, CountCase{1000000, 78498},
                      CountCase{10000000, 664579}, CountCase{100000000, 5761455},
                      CountCase{123456789, 7027260}, CountCase{1u << 31, 105097565}));

struct StartCase {
  u64 start;
  std::vector<u64> primes;
};

class SieveStarts : public ::testing::TestWithParam<StartCase> {};
TEST_P(SieveStarts, FirstPrimes) {
  EXPECT_EQ(first_primes(GetParam().start, GetParam().primes.size() + 5).size() >= GetParam().primes.size(), true);
  auto got = first_primes(GetParam().start, GetParam().primes.size());
  EXPECT_EQ(got, GetParam().primes) << GetParam().start;
}
INSTANTIATE_TEST_SUITE_P(
    Table, SieveStarts,
    ::testing::Values(StartCase{0, {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31}}, StartCase{3, {3, 5, 7}},
                      StartCase{6, {7, 11}}, StartCase{7, {7, 11}}, StartCase{8, {11, 13}}, StartCase{18, {19, 23}},
                      StartCase{30, {31, 37}}, StartCase{31, {31}}, StartCase{32, {37}}, StartCase{60, {61, 67}},
                      StartCase{150, {151, 157, 163, 167, 173}}, StartCase{164, {167}},
                      StartCase{1000000000000, {1000000000039, 1000000000061, 1000000000063, 1000000000091}}));

TEST(PrimeSieve, EndsAtTheTopOfTheRange) {
  PrimeSieve sieve = prime_sieve_new(TOP - 99);
  std::vector<u64> got;
  while (auto p = prime_sieve_next(sieve, 0, nullptr)) got.push_back(*p);
  EXPECT_EQ(got, (std::vector<u64>{TOP - 94, TOP - 82, TOP - 58}));
  EXPECT_FALSE(sieve.valid);
  EXPECT_FALSE(prime_sieve_next(sieve, 0, nullptr).has_value());
  EXPECT_THROW(prime_sieve_next_segment(sieve), Panic);
  // No sieving primes are kept up there.
  EXPECT_TRUE(sieve.base_primes.empty());
}

// Windows of the range, enumerated across segment boundaries, against the
// primality test; including the switch from sieving primes to testing
// candidates just above 2^52 and the last numbers of the range.
TEST(PrimeSieve, WindowsAgreeWithPrimalityTest) {
  for (u64 start : {u64{0}, u64{1000000007}, u64{1000000000000}, (u64{1} << 52) - 2000000, TOP - 3000000}) {
    const u64 stop = start + 4000000 < start ? TOP : start + 4000000;
    PrimeSieve sieve = prime_sieve_new(start);
    u64 expected = start;
    std::size_t count = 0;
    for (;;) {
      auto p = prime_sieve_next(sieve, 0, nullptr);
      u64 got = p ? *p : TOP;
      if (!p || got >= stop) {
        for (; expected < stop; ++expected) ASSERT_FALSE(is_prime_u64(expected, nullptr)) << expected;
        break;
      }
      for (; expected < got; ++expected) ASSERT_FALSE(is_prime_u64(expected, nullptr)) << expected;
      ASSERT_TRUE(is_prime_u64(got, nullptr)) << got;
      expected = got + 1;
      ++count;
    }
    EXPECT_GT(count, 50000u) << start;
  }
}

// The primes in [lo, hi) by a plain sieve of the window with the primes up to
// its square root.
std::vector<u64> plain_sieve(u64 lo, u64 hi) {
  const u64 root = isqrt_u64(hi - 1);
  std::vector<std::uint8_t> small(root + 1, 1), window(hi - lo, 1);
  for (u64 q = 2; q <= root; ++q) {
    if (!small[q]) continue;
    for (u64 j = q * q; j <= root; j += q) small[j] = 0;
    for (u64 j = std::max(q * q, (lo + q - 1) / q * q); j < hi; j += q) window[j - lo] = 0;
  }
  std::vector<u64> out;
  for (u64 n = std::max<u64>(lo, 2); n < hi; ++n) {
    if (window[n - lo]) out.push_back(n);
  }
  return out;
}

// Ranges over several segments of the largest size, far enough out that
// every way of crossing off is in use (sieving primes beyond a segment's
// length among them), against the plain sieve.
TEST(PrimeSieve, LongRangesAgreeWithPlainSieve) {
  const u64 span = 4 * 30 * MAX_SEGMENT_BYTES + 12345;
  for (u64 start : {u64{0}, u64{999999999989}, (u64{1} << 40) + 1, u64{10000000000001}}) {
    PrimeSieve sieve = prime_sieve_new(start);
    std::vector<u64> got;
    prime_sieve_collect(sieve, start + span, got, nullptr);
    EXPECT_EQ(got, plain_sieve(start, start + span)) << start;
  }
}

// Collecting a range at once gives what the prime-by-prime iteration gives,
// and leaves the sieve where the iteration would continue.
TEST(PrimeSieve, CollectAgreesWithNext) {
  for (auto [start, stop] : std::vector<std::pair<u64, u64>>{
           {0, 2}, {0, 3}, {0, 6}, {0, 8}, {2, 100}, {7, 8}, {8, 11}, {31, 3841}, {0, 3000000}, {1000000007, 1003000000},
           {(u64{1} << 52) - 300000, (u64{1} << 52) + 300000}, {TOP - 100000, TOP}}) {
    PrimeSieve a = prime_sieve_new(start), b = prime_sieve_new(start);
    std::vector<u64> collected, iterated;
    prime_sieve_collect(a, stop, collected, nullptr);
    for (;;) {
      auto p = prime_sieve_next(b, 0, nullptr);
      if (!p || *p >= stop) {
        if (p) {
          // The next prime is where the collection stopped.
          EXPECT_EQ(prime_sieve_next(a, 0, nullptr), p) << start;
        }
        break;
      }
      iterated.push_back(*p);
    }
    EXPECT_EQ(collected, iterated) << start << " " << stop;
  }
}

TEST(PrimeSieve, CountUpperBound) {
  for (auto [low, high] : std::vector<std::pair<u64, u64>>{
           {0, 0}, {5, 5}, {9, 3}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {2, 3}, {0, 100}, {0, 3840}, {10, 30}, {16, 19},
           {17, 18}, {0, 1000000}, {999000, 1000000}, {1000000000, 1000000100}, {1000000000000, 1000000100000},
           {TOP - 100000, TOP}}) {
    PrimeSieve sieve = prime_sieve_new(low);
    std::vector<u64> found;
    if (low < high) prime_sieve_collect(sieve, high, found, nullptr);
    const u64 actual = found.size();
    u64 bound = prime_count_upper_bound(low, high);
    EXPECT_GE(bound, actual) << low << " " << high;
    EXPECT_LE(bound, 10 * actual + 20) << low << " " << high;  // short intervals far out are the loosest
  }
  EXPECT_EQ(prime_count_upper_bound(7, 7), 0u);
}

TEST(PrimeSieve, SkippingPrimes) {
  std::vector<u64> all = first_primes(0, 200000);
  for (u64 k : {u64{0}, u64{1}, u64{2}, u64{3}, u64{10}, u64{63}, u64{64}, u64{1000}, u64{150000}}) {
    PrimeSieve sieve = prime_sieve_new(0);
    EXPECT_EQ(prime_sieve_next(sieve, k, nullptr), all[k]) << k;
    EXPECT_EQ(prime_sieve_next(sieve, 1, nullptr), all[k + 2]) << k;
  }
}

TEST(PrimeSieve, PresievePattern) {
  auto head = build_presieve_pattern(0, 40);
  ASSERT_EQ(head.size(), 40u);
  for (u64 i = 0; i < 40; ++i) {
    for (unsigned k = 0; k < 8; ++k) {
      u64 v = 30 * i + WHEEL_RESIDUES[k];
      bool expected = v % 7 && v % 11 && v % 13 && v % 17;
      ASSERT_EQ(((head[i] >> k) & 1) != 0, expected) << v;
    }
  }
  EXPECT_TRUE(build_presieve_pattern(5, 5).empty());
  EXPECT_TRUE(build_presieve_pattern(6, 5).empty());
  auto shifted = build_presieve_pattern(PRESIEVE_PERIOD, PRESIEVE_PERIOD + 40);
  EXPECT_EQ(shifted, head);
  const std::uint8_t* pattern = presieve_pattern();
  EXPECT_EQ(std::vector<std::uint8_t>(pattern, pattern + 40), head);
}

// The presieve of any start and length (short ones and ones across the
// tables' periods) against division by the primes from 7 to 163.
TEST(PrimeSieve, PresieveSegments) {
  std::vector<u64> small_primes;
  for (u64 p = 7; p <= LARGEST_PRESIEVED_PRIME; ++p) {
    if (is_prime_by_trial_division(p)) small_primes.push_back(p);
  }
  for (auto [a, len] : std::vector<std::pair<u64, u64>>{
           {0, 8}, {30, 1}, {300, 31}, {3000, 33}, {30 * 12672, 40}, {30 * 47000, 1000}, {u64{30} << 40, 40000},
           {30 * u64{123456789}, 65536 + 7}, {TOP / 30 * 30 - 30 * 100, 100}}) {
    std::vector<std::uint8_t> segment(len + 64, 0x5a);
    presieve_segment(segment.data(), len, a);
    for (u64 i = 0; i < len; ++i) {
      for (unsigned k = 0; k < 8; ++k) {
        const u64 v = a + 30 * i + WHEEL_RESIDUES[k];
        bool expected = true;
        for (u64 p : small_primes) expected = expected && v % p != 0;
        ASSERT_EQ(((segment[i] >> k) & 1) != 0, expected) << a << " " << i << " " << k;
      }
    }
    EXPECT_EQ(segment[len], 0x5a) << a;  // nothing written past the end
  }
}

int polls = 0;
bool counting_poll() {
  ++polls;
  return false;
}
bool pending_poll() { return true; }

TEST(PrimeSieve, PollsBeforeEverySegment) {
  polls = 0;
  EXPECT_EQ(prime_count_below(10000000, counting_poll), 664579u);
  // One poll per segment; segment lengths double up to the largest.
  int segments = 0;
  for (u64 low = 0, len = FIRST_SEGMENT_BYTES; low + 1 < 10000000; low += 30 * len, len = std::min(2 * len, MAX_SEGMENT_BYTES))
    ++segments;
  EXPECT_EQ(polls, segments);
  EXPECT_THROW(prime_count_below(100, pending_poll), SignalInterrupt);
  EXPECT_EQ(prime_count_below(1, pending_poll), 0u);  // no segment needed
  PrimeSieve sieve = prime_sieve_new(0);
  EXPECT_EQ(prime_sieve_next(sieve, 0, pending_poll), 2u);
  EXPECT_THROW(prime_sieve_next(sieve, 2, pending_poll), SignalInterrupt);
}

}  // namespace
}  // namespace tembrolix::number_theory
