#include "number_theory/prime_stepping.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "number_theory/big_residue.hpp"
#include "number_theory/factorisation.hpp"
#include "number_theory/primality.hpp"
#include "panic.hpp"

namespace tembrolix::number_theory {

namespace {

// The odd primes below 2^20 for sieving windows of candidates, in runs whose
// products fit in 64 bits: one remainder of the big number by a product
// (mpn_mod_1) gives its remainders by three to six primes. Built once, on
// first use.
struct WindowSievePrimes {
  std::vector<std::uint32_t> prime;
  std::vector<u64> product;
  std::vector<std::uint32_t> first;  // index of each run's first prime; one more at the end
};

constexpr std::uint32_t WINDOW_SIEVE_LIMIT = 1 << 20;

const WindowSievePrimes& window_sieve_primes() {
  static const WindowSievePrimes table = [] {
    WindowSievePrimes t;
    std::vector<std::uint8_t> composite(WINDOW_SIEVE_LIMIT);
    u64 product = 1;
    t.first.push_back(0);
    for (std::uint32_t p = 3; p < WINDOW_SIEVE_LIMIT; p += 2) {
      if (composite[p]) continue;
      for (u64 m = u64{p} * p; m < WINDOW_SIEVE_LIMIT; m += 2 * p) composite[m] = true;
      if (product > ~u64{0} / p) {
        t.product.push_back(product);
        t.first.push_back(static_cast<std::uint32_t>(t.prime.size()));
        product = 1;
      }
      product *= p;
      t.prime.push_back(p);
    }
    t.product.push_back(product);
    t.first.push_back(static_cast<std::uint32_t>(t.prime.size()));
    return t;
  }();
  return table;
}

// How far to sieve: a strong probable-prime test costs about bits^2 limb
// products, a prime's share of the remainders a few nanoseconds; the bound
// grows with the size until the saved tests stop paying for it.
std::uint32_t window_sieve_bound(std::size_t bits) {
  if (bits < 1500) return 1 << 17;
  if (bits < 3000) return 1 << 18;
  return WINDOW_SIEVE_LIMIT;
}

// Searches the odd numbers m, m + 2 step, m + 4 step, ... (step +1 or -1,
// m odd and above 2^128) for the first that passes the probable-prime
// stages. The candidates go in windows that are first sieved by the odd
// primes below 2^16; a candidate crossed off there has a small factor and
// is composite, so only the others are tested and the prime found is the
// same. A search downwards gives up (nullopt, m left at the next candidate)
// once a window would reach 2^128, where the caller goes on one by one.
std::optional<BigNatural> sieved_prime_search(BigNatural& m, int step, SignalPoll poll) {
  const std::size_t window = std::max<std::size_t>(1024, m.bit_length());
  const WindowSievePrimes& sieve = window_sieve_primes();
  const std::uint32_t bound = window_sieve_bound(m.bit_length());
  std::size_t runs = 0;
  while (runs < sieve.product.size() && sieve.prime[sieve.first[runs]] < bound) ++runs;
  const std::size_t primes = sieve.first[runs];
  // The first crossed index of each prime, carried from window to window.
  std::vector<std::uint32_t> next(primes);
  std::vector<std::uint8_t> crossed(window);
  BigNatural floor;
  if (step < 0) {
    mpz_set_ui(floor.get(), 1);
    mpz_mul_2exp(floor.get(), floor.get(), 128);
    mpz_add_ui(floor.get(), floor.get(), 2 * window);
  }
  check_signals(poll);
  {
    const mp_limb_t* limbs = mpz_limbs_read(m.get());
    const mp_size_t size = static_cast<mp_size_t>(m.digit_count());
    for (std::size_t run = 0; run < runs; ++run) {
      const u64 rem = mpn_mod_1(limbs, size, sieve.product[run]);
      for (std::uint32_t j = sieve.first[run]; j < sieve.first[run + 1]; ++j) {
        const u64 p = sieve.prime[j], r = rem % p;
        // m + 2 i step = 0 mod p: 2 i = -r step, i = (-r step) (p + 1) / 2 mod p.
        const u64 t = step > 0 ? (p - r) % p : r;
        next[j] = static_cast<std::uint32_t>(t * ((p + 1) / 2) % p);
      }
    }
  }
  BigNatural candidate;
  for (;;) {
    check_signals(poll);
    if (step < 0 && m < floor) return std::nullopt;
    std::fill(crossed.begin(), crossed.end(), 0);
    for (std::size_t j = 0; j < primes; ++j) {
      const u64 p = sieve.prime[j];
      u64 i = next[j];
      for (; i < window; i += p) crossed[i] = 1;
      next[j] = static_cast<std::uint32_t>(i - window);
    }
    for (std::size_t i = 0; i < window; ++i) {
      if (crossed[i]) continue;
      check_signals(poll);
      if (step > 0) {
        mpz_add_ui(candidate.get(), m.get(), 2 * i);
      } else {
        mpz_sub_ui(candidate.get(), m.get(), 2 * i);
      }
      if (probable_prime_big(candidate, poll)) return candidate;
    }
    if (step > 0) {
      mpz_add_ui(m.get(), m.get(), 2 * window);
    } else {
      mpz_sub_ui(m.get(), m.get(), 2 * window);
    }
  }
}

}  // namespace

BigNatural totient_natural(const BigNatural& n, SignalPoll poll) {
  check(!n.is_zero(), "factor needs a positive integer");
  if (auto small = n.to_u128()) {
    // t / p * (p - 1): the division is exact, so t never grows.
    if (high64(*small) == 0) {
      u64 t = low64(*small);
      for (const auto& [p, k] : factor_u64(t, poll)) t = t / p * (p - 1);
      return BigNatural(t);
    }
    u128 t = *small;
    for (const auto& [p, k] : factor_u128(t, poll)) t = t / p * (p - 1);
    return big_from_u128(t);
  }
  BigNatural t = n;
  for (const auto& [p, k] : factor_natural(n, poll)) {
    mpz_divexact(t.get(), t.get(), p.get());
    BigNatural p_minus_1;
    mpz_sub_ui(p_minus_1.get(), p.get(), 1);
    t = mul_big(t, p_minus_1);
  }
  return t;
}

BigNatural next_prime_natural(const BigNatural& n, SignalPoll poll) {
  if (n.digit_count() == 0 || (n.digit_count() == 1 && n.digit(0) < 2)) return BigNatural(2);
  // On the fixed-width paths the candidates stay in machine words until
  // they leave 128 bits.
  if (auto small = n.to_u128()) {
    u128 m = *small + ((*small & 1) ? 2 : 1);
    // The largest odd 128-bit value, 2^128 - 1, is a multiple of 3; a search
    // that reaches it goes on in the big path.
    while (m != ~static_cast<u128>(0) && m > *small) {
      check_signals(poll);
      if (is_prime_u128(m, poll)) return big_from_u128(m);
      m += 2;
    }
    BigNatural next = add_big(big_from_u128(~static_cast<u128>(0)), BigNatural(2));
    return *sieved_prime_search(next, +1, poll);
  }
  BigNatural m = add_big(n, BigNatural(n.is_odd() ? 2 : 1));
  return *sieved_prime_search(m, +1, poll);
}

std::optional<BigNatural> prev_prime_natural(const BigNatural& n, SignalPoll poll) {
  if (auto small = n.to_u128()) {
    u128 v = *small;
    if (high64(v) == 0) {
      u64 x = low64(v);
      if (x <= 2) return std::nullopt;
      if (x == 3) return BigNatural(2);
      for (u64 m = (x & 1) ? x - 2 : x - 1;; m -= 2) {
        check_signals(poll);
        if (is_prime_u64(m, poll)) return BigNatural(m);
      }
    }
    for (u128 m = (v & 1) ? v - 2 : v - 1;; m -= 2) {
      check_signals(poll);
      if (is_prime_u128(m, poll)) return big_from_u128(m);
    }
  }
  BigNatural m;
  mpz_sub_ui(m.get(), n.get(), n.is_odd() ? 2 : 1);
  if (auto found = sieved_prime_search(m, -1, poll)) return found;
  for (;;) {
    check_signals(poll);
    if (auto small = m.to_u128()) {
      if (is_prime_u128(*small, poll)) return m;
    } else if (passes_small_prime_screen(rem_u64_big(m, SMALL_PRIMES_PRODUCT)) && call_is_prime_big(m, poll)) {
      return m;
    }
    mpz_sub_ui(m.get(), m.get(), 2);
  }
}

}  // namespace tembrolix::number_theory
