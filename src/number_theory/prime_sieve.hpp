// A segmented sieve of Eratosthenes on a wheel of 30 over the unsigned 64-bit
// range, for enumerating and counting primes.
//
// Each byte of a segment stands for 30 consecutive numbers, one bit for each
// of the 8 residues prime to 30. The multiples of the primes from 7 to 163 are
// removed by periodic patterns; the primes from 167 up to the square root of
// the segment's end cross off the rest. Every sieving prime keeps its place
// from segment to segment, so crossing off never divides: a prime walks its 8
// multiples per 30 p numbers with the byte offsets and bits of its residue
// class (the scheme of Kim Walisch's primesieve). The primes are kept by
// residue class, so that each class runs its own loop with constant masks.
//
// Above 2^52 the sieving primes would pass 2^26 and no longer be worth
// keeping; there each candidate left by the pattern is decided by the
// Baillie-PSW test, which has no pseudoprimes below 2^64. Memory stays a few
// megabytes at most, also at the top of the range.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "number_theory/signals.hpp"

namespace tembrolix::number_theory {

inline constexpr std::uint64_t WHEEL_PRIMES[3] = {2, 3, 5};
inline constexpr std::uint64_t WHEEL_RESIDUES[8] = {1, 7, 11, 13, 17, 19, 23, 29};
inline constexpr std::array<std::uint8_t, 30> WHEEL_BIT = {
    0, 0x01, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0x04, 0, 0x08, 0, 0,
    0, 0x10, 0, 0x20, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0x80};

// The presieve: the multiples of the primes from 7 to 163 come from fifteen
// periodic byte tables of two to four primes each (7 11 13 17 the first),
// ANDed together 32 bytes at a time (as in primesieve's PreSieve). The
// sieving primes start above LARGEST_PRESIEVED_PRIME.
inline constexpr std::uint64_t PRESIEVE_PRIMES[4] = {7, 11, 13, 17};
inline constexpr std::uint64_t PRESIEVE_PERIOD = 7 * 11 * 13 * 17;  // 17017
inline constexpr std::uint64_t LARGEST_PRESIEVED_PRIME = 163;
// Segments grow from 128 bytes (3840 numbers), so that small requests do
// little work, to 256 KiB (7864320 numbers), the size of a level-2 cache.
inline constexpr std::uint64_t FIRST_SEGMENT_BYTES = 128;
inline constexpr std::uint64_t MAX_SEGMENT_BYTES = 262144;
// Sieving primes are kept below this bound (segments ending below 2^52).
inline constexpr std::uint64_t STORED_BASE_LIMIT = std::uint64_t{1} << 26;

// Bytes a to b - 1 of the presieve pattern: bit k of byte i is set exactly
// when 30 i + WHEEL_RESIDUES[k] is divisible by none of PRESIEVE_PRIMES.
std::vector<std::uint8_t> build_presieve_pattern(std::uint64_t a, std::uint64_t b);
// The pattern of PRESIEVE_PERIOD + MAX_SEGMENT_BYTES bytes, built once for
// the process on first use (thread-safe).
const std::uint8_t* presieve_pattern();
// Fills a segment of len bytes starting at the number a (a multiple of 30)
// with the presieved candidates: every bit set whose number is divisible by
// none of the primes from 7 to LARGEST_PRESIEVED_PRIME (the primes
// themselves included).
void presieve_segment(std::uint8_t* segment, std::uint64_t len, std::uint64_t a);
// The number of set bits in bytes[0 .. count).
std::uint64_t count_set_bits(const std::uint8_t* bytes, std::uint64_t count);

// One sieving prime, in use or not yet.
struct SievingPrime {
  std::uint32_t prime;
};

// A sieving prime p = 30 q + r in use. Its multiples p m with m prime to 30
// come 8 to a cycle of p bytes; `base` is the byte offset, from the start of
// the next segment, of the first cycle not yet crossed off to its end
// (between -p and 0 once the prime has crossed off in a segment).
struct CyclePrime {
  std::uint32_t q;
  std::int32_t base;
};
// Spare bytes after a segment, where crossing off sends the multiples that
// fall outside it.
inline constexpr std::uint64_t SEGMENT_SPARE = 8;

struct PrimeSieve {
  bool valid = true;             // another segment can be made
  std::uint64_t next_low = 0;    // first number of the next segment (a multiple of 30)
  std::vector<std::uint8_t> segment;  // at least len + SEGMENT_SPARE bytes; a set bit is a prime
  std::uint64_t len = 0;         // bytes in the current segment
  std::uint64_t low = 0;         // first number of the current segment
  std::uint64_t bit_pos = 0;     // next bit of the segment to look at
  std::uint64_t first_skip = 0;  // bits of the first byte below the start value
  std::uint64_t base_limit = 1;  // the sieving primes cover every prime below it
  std::uint64_t next_len = FIRST_SEGMENT_BYTES;
  unsigned small_index = 0;      // wheel primes passed
  std::vector<SievingPrime> base_primes;  // increasing, above LARGEST_PRESIEVED_PRIME
  std::size_t active = 0;        // base_primes[0 .. active) have p^2 below the sieved range's end
  // The primes of base_primes[0 .. active) by residue class mod 30, each
  // class increasing.
  std::array<std::vector<CyclePrime>, 8> cycle_primes;
};

// A sieve whose first prime is the smallest prime >= start.
PrimeSieve prime_sieve_new(std::uint64_t start);
// The next prime after skipping k primes, or none past 2^64 - 1. Polls before
// every new segment (SignalInterrupt).
std::optional<std::uint64_t> prime_sieve_next(PrimeSieve& sieve, std::uint64_t k, SignalPoll poll);
// Skips k set bits of the current segment; returns how many are left to skip
// when the segment ends.
std::uint64_t prime_sieve_skip(PrimeSieve& sieve, std::uint64_t k);
// Sieves the next segment (a panic when there is none).
void prime_sieve_next_segment(PrimeSieve& sieve);

// Appends the primes from the sieve's position up to but not including
// `high` to `out`, in increasing order: the same primes as prime_sieve_next
// with k = 0 would give, read off a segment a 64-bit word at a time. Polls
// before every new segment.
void prime_sieve_collect(PrimeSieve& sieve, std::uint64_t high, std::vector<std::uint64_t>& out, SignalPoll poll);

// An upper bound on the number of primes p with low <= p < high: the
// smaller of Dusart's pi(x) <= x / ln x (1 + 1.2762 / ln x) less Rosser's
// pi(x) >= x / ln x (x >= 17), and the Brun-Titchmarsh bound 2 y / ln y for
// an interval of length y (Montgomery and Vaughan 1973), with some slack for
// rounding.
std::uint64_t prime_count_upper_bound(std::uint64_t low, std::uint64_t high);

// How many primes are below n. Polls before every segment.
std::uint64_t prime_count_below(std::uint64_t n, SignalPoll poll);

}  // namespace tembrolix::number_theory
