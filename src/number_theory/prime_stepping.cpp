#include "number_theory/prime_stepping.hpp"

#include "number_theory/big_residue.hpp"
#include "number_theory/factorisation.hpp"
#include "number_theory/primality.hpp"
#include "panic.hpp"

namespace tembrolix::number_theory {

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
    for (;;) {
      check_signals(poll);
      if (is_prime_natural(next, poll)) return next;
      next = add_big(next, BigNatural(2));
    }
  }
  BigNatural m = add_big(n, BigNatural(n.is_odd() ? 2 : 1));
  for (;;) {
    check_signals(poll);
    if (is_prime_natural(m, poll)) return m;
    mpz_add_ui(m.get(), m.get(), 2);
  }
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
