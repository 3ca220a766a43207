// The Baillie-PSW primality test (Baillie and Wagstaff 1980; Pomerance,
// Selfridge and Wagstaff 1980): trial division below 1681, a screen by the
// primes up to 37, a strong probable-prime test to base 2 and a strong Lucas
// probable-prime test with Selfridge's parameters. No composite below 2^64
// passes it (Feitsma and Gilchrist), and none is known above.
//
// The test runs on Montgomery residues for numbers of one or two 64-bit
// digits and on GMP for larger ones, and polls for pending signals between
// its stages (SignalInterrupt, see signals.hpp).
#pragma once

#include <bit>
#include <cstdint>
#include <utility>

#include "bignum/big_natural.hpp"
#include "number_theory/montgomery.hpp"
#include "number_theory/signals.hpp"

namespace tembrolix::number_theory {

inline constexpr u64 SMALL_PRIMES[12] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
inline constexpr u64 SMALL_PRIMES_PRODUCT = 0x6BFC675E31A;  // 7420738134810
static_assert(SMALL_PRIMES_PRODUCT == 2ull * 3 * 5 * 7 * 11 * 13 * 17 * 19 * 23 * 29 * 31 * 37);

// Every composite number up to this bound has a prime factor of at most 37,
// since 41^2 = 1681.
inline constexpr u64 TRIAL_DIVISION_BOUND = 1680;

// Whether none of SMALL_PRIMES divides the number whose remainder by
// SMALL_PRIMES_PRODUCT is r. Twelve tests by constant divisors.
inline bool passes_small_prime_screen(u64 r) {
  return r % 2 != 0 && r % 3 != 0 && r % 5 != 0 && r % 7 != 0 && r % 11 != 0 && r % 13 != 0 && r % 17 != 0 &&
         r % 19 != 0 && r % 23 != 0 && r % 29 != 0 && r % 31 != 0 && r % 37 != 0;
}

// Trial division for 2 <= n <= TRIAL_DIVISION_BOUND (and the answer for 0, 1).
bool is_prime_by_trial_division(u64 n);

// The whole test for a number of any size.
bool is_prime_natural(const BigNatural& n, SignalPoll poll);
bool is_prime_u64(u64 n, SignalPoll poll);
bool is_prime_u128(u128 n, SignalPoll poll);

// The probable-prime and Lucas stages on the big path; the caller has
// screened n (odd, above 1680, no factor up to 37). is_prime_big screens
// by the primes up to 8191 first; probable_prime_big goes straight to the
// two stages (for candidates a sieve has already screened).
bool is_prime_big(BigNatural n, SignalPoll poll);
bool probable_prime_big(BigNatural n, SignalPoll poll);

// Whether no prime from 41 to 8191 divides n (n above 2^128).
bool passes_wide_prime_screen(const BigNatural& n);

// From this size on, the strong probable-prime test exponentiates in
// windows with a signal poll between them.
inline constexpr std::size_t POWM_POLL_BITS = 8192;
bool call_is_prime_big(const BigNatural& n, SignalPoll poll);

// m = d 2^s with d odd, for m > 0.
std::pair<BigNatural, unsigned> split_powers_of_two_big(BigNatural m);

// The Jacobi symbol (a / m) for odd m >= 1.
int jacobi_u64(u64 a, u64 m);

// (D / n) for n odd, given n mod |D| and n mod 4, by reciprocity.
inline int selfridge_jacobi(std::int64_t d, u64 n_mod_abs_d, u64 n_mod_4) {
  u64 abs_d = d < 0 ? 0 - static_cast<u64>(d) : static_cast<u64>(d);
  int j = jacobi_u64(n_mod_abs_d, abs_d);
  if (n_mod_4 == 3 && ((d > 0 && abs_d % 4 == 3) || (d < 0 && abs_d % 4 == 1))) j = -j;
  return j;
}

// Selfridge's sequence 5, -7, 9, -11, ...
inline std::int64_t next_selfridge_d(std::int64_t d) { return d > 0 ? -d - 2 : -d + 2; }

// ---------------------------------------------------------------------------
// The stages on Montgomery residues, written once for both widths.

template <class Word>
inline int bit_width_of(Word x) {
  if constexpr (sizeof(Word) == 8) {
    return std::bit_width(x);
  } else {
    return high64(x) != 0 ? 64 + std::bit_width(high64(x)) : std::bit_width(low64(x));
  }
}

inline u64 isqrt_word(u64 n) { return isqrt_u64(n); }
inline u128 isqrt_word(u128 n) { return isqrt_u128(n); }

// The strong probable-prime test: with n - 1 = d 2^s, base^d = 1 or
// base^(d 2^r) = -1 for some r < s.
template <class Modulus>
bool miller_rabin(const Modulus& mod, typename Modulus::Word d, unsigned s, typename Modulus::Word base) {
  using Word = typename Modulus::Word;
  const Word one = mod.one(), minus_one = mod.minus_one();
  // Left-to-right square and multiply. Multiplying a Montgomery residue by
  // the plain value 2 is a doubling, which saves a product per bit for the
  // base that the test uses.
  const bool base_two = base == mod.twice(one);
  Word x = one;
  for (int i = bit_width_of(d) - 1; i >= 0; --i) {
    x = mod.square(x);
    if ((d >> i) & 1) x = base_two ? mod.twice(x) : mod.product(x, base);
  }
  if (x == one || x == minus_one) return true;
  for (unsigned i = 1; i < s; ++i) {
    x = mod.square(x);
    if (x == minus_one) return true;
  }
  return false;
}

// Whether n is a perfect square. Squares are 0, 1, 4 or 9 mod 16 and
// quadratic residues mod 63, 65 and 11; those filters leave about one
// non-square in a hundred for the exact square root.
template <class Word>
bool is_perfect_square(Word n) {
  constexpr u64 residues_mod_64 = 0x0202021202030213ull;  // bit r set when r is a square mod 64
  if (!((residues_mod_64 >> static_cast<unsigned>(n & 63)) & 1)) return false;
  static constexpr auto table = [] {
    struct Tables {
      bool mod63[63]{}, mod65[65]{}, mod11[11]{};
    } t;
    for (u64 x = 0; x < 63; ++x) t.mod63[x * x % 63] = true;
    for (u64 x = 0; x < 65; ++x) t.mod65[x * x % 65] = true;
    for (u64 x = 0; x < 11; ++x) t.mod11[x * x % 11] = true;
    return t;
  }();
  const u64 r = static_cast<u64>(n % (63ull * 65 * 11));
  if (!table.mod63[r % 63] || !table.mod65[r % 65] || !table.mod11[r % 11]) return false;
  const Word root = isqrt_word(n);
  return root * root == n;
}

// x c mod n for a small signed constant c, by doubling and adding: the
// Montgomery form is linear, so no product is needed.
template <class Modulus>
typename Modulus::Word times_small(const Modulus& mod, typename Modulus::Word x, std::int64_t c) {
  using Word = typename Modulus::Word;
  const u64 k = c < 0 ? 0 - static_cast<u64>(c) : static_cast<u64>(c);
  if (k == 0) return 0;
  Word r = x;
  for (int i = std::bit_width(k) - 2; i >= 0; --i) {
    r = mod.twice(r);
    if ((k >> i) & 1) r = mod.sum(r, x);
  }
  return c < 0 ? mod.difference(0, r) : r;
}

template <class Modulus>
typename Modulus::Word signed_to_montgomery(const Modulus& mod, std::int64_t v) {
  if (v >= 0) return mod.to_montgomery(static_cast<u64>(v));
  return mod.difference(0, mod.to_montgomery(0 - static_cast<u64>(v)));
}

// The strong Lucas probable-prime test with Selfridge's parameters P = 1,
// Q = (1 - D) / 4, D the first of 5, -7, 9, ... with (D / n) = -1. With
// n + 1 = d 2^s: U_d = 0, or V_(d 2^r) = 0 for some r < s.
// Precondition: n odd, above 1680, no factor up to 37.
template <class Modulus>
bool strong_lucas(const Modulus& mod) {
  using Word = typename Modulus::Word;
  const Word n = mod.n;
  // A square has (D / n) >= 0 for every D, so the search below would not end.
  if (is_perfect_square(n)) return false;

  const u64 n_mod_4 = static_cast<u64>(n & 3);
  std::int64_t d = 5;
  for (;;) {
    u64 abs_d = d < 0 ? 0 - static_cast<u64>(d) : static_cast<u64>(d);
    int j = selfridge_jacobi(d, static_cast<u64>(n % abs_d), n_mod_4);
    if (j == -1) break;
    if (j == 0) return false;
    d = next_selfridge_d(d);
  }
  const std::int64_t q = (1 - d) / 4;
  const Word dm = signed_to_montgomery(mod, d);
  const Word qm = signed_to_montgomery(mod, q);
  // D and Q are small, so products by them are sums and doublings; with
  // Q = -1 (D = 5, the most frequent case) Q^k is just a sign.
  constexpr std::int64_t SMALL = 1 << 16;
  const bool small_parameters = d < SMALL && d > -SMALL;
  const bool q_minus_one = q == -1;
  auto times_d = [&](Word x) { return small_parameters ? times_small(mod, x, d) : mod.product(dm, x); };
  auto times_q = [&](Word x) { return small_parameters ? times_small(mod, x, q) : mod.product(qm, x); };
  auto square_qk = [&](Word x) { return q_minus_one ? mod.one() : mod.square(x); };

  // n + 1 cannot overflow: 2^64 - 1 and 2^128 - 1 are multiples of 3.
  Word k = n + 1;
  unsigned s = 0;
  while ((k & 1) == 0) {
    k >>= 1;
    ++s;
  }
  Word u = mod.one(), v = mod.one(), qk = qm;  // U_1 = 1, V_1 = P = 1, Q^1
  for (int i = bit_width_of(k) - 2; i >= 0; --i) {
    // Doubling: U_2j = U_j V_j, V_2j = V_j^2 - 2 Q^j.
    u = mod.product(u, v);
    v = mod.difference(mod.square(v), mod.twice(qk));
    qk = square_qk(qk);
    if ((k >> i) & 1) {
      // Step: U_(j+1) = (U_j + V_j) / 2, V_(j+1) = (D U_j + V_j) / 2.
      Word u1 = mod.half(mod.sum(u, v));
      v = mod.half(mod.sum(times_d(u), v));
      u = u1;
      qk = times_q(qk);
    }
  }
  if (u == 0 || v == 0) return true;
  for (unsigned r = 1; r < s; ++r) {
    v = mod.difference(mod.square(v), mod.twice(qk));
    if (v == 0) return true;
    qk = square_qk(qk);
  }
  return false;
}

inline bool miller_rabin_u64(const MontgomeryModulus64& mod, u64 d, unsigned s, u64 base) {
  return miller_rabin(mod, d, s, base);
}
inline bool miller_rabin_u128(const MontgomeryModulus128& mod, u128 d, unsigned s, u128 base) {
  return miller_rabin(mod, d, s, base);
}
inline bool strong_lucas_u64(const MontgomeryModulus64& mod) { return strong_lucas(mod); }
inline bool strong_lucas_u128(const MontgomeryModulus128& mod) { return strong_lucas(mod); }

bool miller_rabin_big(const BigNatural& n, const BigNatural& d, unsigned s, const BigNatural& base,
                     SignalPoll poll);
bool strong_lucas_big(const BigNatural& n, SignalPoll poll);

}  // namespace tembrolix::number_theory
