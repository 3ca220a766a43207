#include "number_theory/primality.hpp"

#include "number_theory/big_residue.hpp"

namespace tembrolix::number_theory {

int jacobi_u64(u64 a, u64 m) {
  a %= m;
  int result = 1;
  while (a != 0) {
    int twos = std::countr_zero(a);
    a >>= twos;
    // (2 / m) = -1 exactly when m is 3 or 5 mod 8.
    if ((twos & 1) && ((m & 7) == 3 || (m & 7) == 5)) result = -result;
    // Quadratic reciprocity: the sign changes when both are 3 mod 4.
    if ((a & 3) == 3 && (m & 3) == 3) result = -result;
    u64 t = a;
    a = m % t;
    m = t;
  }
  return m == 1 ? result : 0;
}

bool is_prime_by_trial_division(u64 n) {
  if (n < 2) return false;
  for (u64 p : SMALL_PRIMES) {
    if (p == n) return true;
    if (n % p == 0) return false;
  }
  return true;
}

namespace {

template <class Modulus>
bool montgomery_stages(typename Modulus::Word n, SignalPoll poll) {
  using Word = typename Modulus::Word;
  const Modulus mod(n);
  Word d = n - 1;
  unsigned s = 0;
  while ((d & 1) == 0) {
    d >>= 1;
    ++s;
  }
  check_signals(poll);
  if (!miller_rabin(mod, d, s, mod.to_montgomery(2))) return false;
  check_signals(poll);
  return strong_lucas(mod);
}

}  // namespace

bool is_prime_u64(u64 n, SignalPoll poll) {
  if (n <= TRIAL_DIVISION_BOUND) return is_prime_by_trial_division(n);
  if (!passes_small_prime_screen(n % SMALL_PRIMES_PRODUCT)) return false;
  return montgomery_stages<MontgomeryModulus64>(n, poll);
}

bool is_prime_u128(u128 n, SignalPoll poll) {
  if (high64(n) == 0) return is_prime_u64(low64(n), poll);
  if (!passes_small_prime_screen(rem_u128_u64(n, SMALL_PRIMES_PRODUCT))) return false;
  return montgomery_stages<MontgomeryModulus128>(n, poll);
}

bool is_prime_natural(const BigNatural& n, SignalPoll poll) {
  if (auto small = n.to_u128()) return is_prime_u128(*small, poll);
  if (!passes_small_prime_screen(rem_u64_big(n, SMALL_PRIMES_PRODUCT))) return false;
  return call_is_prime_big(n, poll);
}

std::pair<BigNatural, unsigned> split_powers_of_two_big(BigNatural m) {
  unsigned s = static_cast<unsigned>(mpz_scan1(m.get(), 0));
  mpz_fdiv_q_2exp(m.get(), m.get(), s);
  return {std::move(m), s};
}

bool is_prime_big(BigNatural n, SignalPoll poll) {
  BigNatural n_minus_1;
  mpz_sub_ui(n_minus_1.get(), n.get(), 1);
  auto [d, s] = split_powers_of_two_big(std::move(n_minus_1));
  check_signals(poll);
  if (!miller_rabin_big(n, d, s, small_to_residue_big(n, 2))) return false;
  check_signals(poll);
  return strong_lucas_big(n);
}

bool call_is_prime_big(const BigNatural& n, SignalPoll poll) { return is_prime_big(BigNatural(n), poll); }

bool miller_rabin_big(const BigNatural& n, const BigNatural& d, unsigned s, const BigNatural& base) {
  const BigNatural one = small_to_residue_big(n, 1);
  const BigNatural minus_one = mod_sub_big(n, BigNatural(), one);
  BigNatural x;
  mpz_powm(x.get(), base.get(), d.get(), n.get());
  if (x == one || x == minus_one) return true;
  for (unsigned i = 1; i < s; ++i) {
    x = mod_mul_big(n, x, x);
    if (x == minus_one) return true;
  }
  return false;
}

bool strong_lucas_big(const BigNatural& n) {
  if (mpz_perfect_square_p(n.get())) return false;
  const u64 n_mod_4 = rem_u64_big(n, 4);
  std::int64_t d = 5;
  for (;;) {
    u64 abs_d = d < 0 ? 0 - static_cast<u64>(d) : static_cast<u64>(d);
    int j = selfridge_jacobi(d, rem_u64_big(n, abs_d), n_mod_4);
    if (j == -1) break;
    if (j == 0) return false;
    d = next_selfridge_d(d);
  }
  const std::int64_t q = (1 - d) / 4;
  const BigNatural dm = signed_to_residue_big(n, d);
  const BigNatural qm = signed_to_residue_big(n, q);
  const BigNatural zero = small_to_residue_big(n, 0);

  BigNatural n_plus_1;
  mpz_add_ui(n_plus_1.get(), n.get(), 1);
  auto [k, s] = split_powers_of_two_big(std::move(n_plus_1));
  BigNatural u = small_to_residue_big(n, 1), v = u, qk = qm;
  for (std::size_t i = k.bit_length() - 1; i-- > 0;) {
    u = mod_mul_big(n, u, v);
    v = mod_sub_big(n, mod_mul_big(n, v, v), mod_add_big(n, qk, qk));
    qk = mod_mul_big(n, qk, qk);
    if (k.bit(i)) {
      BigNatural u1 = half_mod_big(n, mod_add_big(n, u, v));
      v = half_mod_big(n, mod_add_big(n, mod_mul_big(n, dm, u), v));
      u = std::move(u1);
      qk = mod_mul_big(n, qk, qm);
    }
  }
  if (u == zero || v == zero) return true;
  for (unsigned r = 1; r < s; ++r) {
    v = mod_sub_big(n, mod_mul_big(n, v, v), mod_add_big(n, qk, qk));
    if (v == zero) return true;
    qk = mod_mul_big(n, qk, qk);
  }
  return false;
}

}  // namespace tembrolix::number_theory
