#include "number_theory/primality.hpp"

#include "number_theory/big_residue.hpp"
#include "number_theory/limb_montgomery.hpp"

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

namespace {

// The odd primes from 41 up to WIDE_SCREEN_BOUND, multiplied together in
// runs whose products fit in 64 bits, so that one remainder of the big
// number (mpn_mod_1) screens five or six primes at once. At 256 bits and up
// a remainder costs a few nanoseconds and a strong probable-prime test tens
// of microseconds; the bound is where a prime's chance of dividing a random
// candidate stops paying for its share of the remainder.
constexpr u64 WIDE_SCREEN_BOUND = 1 << 13;

struct WideScreen {
  u64 product[WIDE_SCREEN_BOUND / 4]{};
  std::uint16_t first[WIDE_SCREEN_BOUND / 4 + 1]{};  // index of a run's first prime
  std::uint16_t prime[WIDE_SCREEN_BOUND / 4]{};
  unsigned runs = 0;
};

constexpr WideScreen make_wide_screen() {
  WideScreen t;
  bool composite[WIDE_SCREEN_BOUND]{};
  unsigned count = 0;
  u64 product = 1;
  for (u64 p = 2; p < WIDE_SCREEN_BOUND; ++p) {
    if (composite[p]) continue;
    for (u64 m = p * p; m < WIDE_SCREEN_BOUND; m += p) composite[m] = true;
    if (p < 41) continue;
    if (product > ~u64{0} / p) {
      t.product[t.runs++] = product;
      t.first[t.runs] = static_cast<std::uint16_t>(count);
      product = 1;
    }
    product *= p;
    t.prime[count++] = static_cast<std::uint16_t>(p);
  }
  t.product[t.runs++] = product;
  t.first[t.runs] = static_cast<std::uint16_t>(count);
  return t;
}

constexpr WideScreen wide_screen = make_wide_screen();

// x mod d of an N-limb residue array for the Selfridge search.
u64 rem_limbs(const mp_limb_t* x, mp_size_t size, u64 d) { return mpn_mod_1(x, size, d); }

// Baillie-PSW's two stages on LimbMontgomery residues: the strong test to
// base 2 by left-to-right squaring with a doubling for each one bit, then the
// strong Lucas test on the V sequence alone. With P = 1,
//   V_2k = V_k^2 - 2 Q^k,  V_(2k+1) = V_k V_(k+1) - Q^k,
// two products per bit of the ladder (plus the square of Q^k), and
// D U_k = 2 V_(k+1) - V_k, so U_k = 0 exactly when 2 V_(k+1) = V_k (D is a
// unit mod n since (D / n) = -1). These are the integer identities of the
// Lucas sequences, so the test decides as the U and V doubling chain does.
constexpr std::size_t POWM_LIMBS = 8;

template <std::size_t Width>
bool probable_prime_limbs(const BigNatural& n, SignalPoll poll) {
  LimbMontgomeryOf<Width> mod(n);
  const std::size_t size = static_cast<std::size_t>(mod.size());
  std::vector<mp_limb_t> store(8 * size);
  mp_limb_t *one = store.data(), *minus_one = one + size, *x = minus_one + size, *vk = x + size,
            *vk1 = vk + size, *qk = vk1 + size, *t = qk + size, *t2 = t + size;
  mod.to_montgomery(one, BigNatural(1));
  mod.negate(minus_one, one);

  BigNatural n_minus_1;
  mpz_sub_ui(n_minus_1.get(), n.get(), 1);
  auto [d, s] = split_powers_of_two_big(std::move(n_minus_1));
  check_signals(poll);
  if (size >= POWM_LIMBS) {
    // From here on GMP's windowed power, with its REDC in assembly, wins.
    BigNatural power, two(2);
    mpz_powm(power.get(), two.get(), d.get(), n.get());
    mod.to_montgomery(x, power);
  } else {
    // Left to right: a squaring per bit and, for the base 2, a doubling per
    // one bit instead of a product.
    std::copy(one, one + size, x);
    const mp_limb_t* bits = mpz_limbs_read(d.get());
    for (std::size_t i = d.bit_length(); i-- > 0;) {
      mod.square(x, x);
      if ((bits[i / 64] >> (i % 64)) & 1) mod.twice(x, x);
    }
  }
  bool strong = mod.equal(x, one) || mod.equal(x, minus_one);
  for (unsigned r = 1; !strong && r < s; ++r) {
    mod.square(x, x);
    strong = mod.equal(x, minus_one);
  }
  if (!strong) return false;
  check_signals(poll);

  // A square has (D / n) >= 0 for every D, so the search would not end.
  if (mpz_perfect_square_p(n.get())) return false;
  const u64 n_mod_4 = n.digit(0) & 3;
  std::int64_t dd = 5;
  for (;;) {
    u64 abs_d = dd < 0 ? 0 - static_cast<u64>(dd) : static_cast<u64>(dd);
    int j = selfridge_jacobi(dd, rem_limbs(mod.modulus(), mod.size(), abs_d), n_mod_4);
    if (j == -1) break;
    if (j == 0) return false;
    dd = next_selfridge_d(dd);
  }
  const std::int64_t q = (1 - dd) / 4;
  // With Q = -1 (D = 5, half of all primes) Q^k is 1 or -1 and its square 1.
  auto square_qk = [&](mp_limb_t* r) {
    if (q == -1) {
      std::copy(one, one + size, r);
    } else {
      mod.square(r, r);
    }
  };

  BigNatural k;
  mpz_add_ui(k.get(), n.get(), 1);
  unsigned sk = static_cast<unsigned>(mpz_scan1(k.get(), 0));
  mpz_fdiv_q_2exp(k.get(), k.get(), sk);
  mod.twice(vk, one);                     // V_0 = 2
  std::copy(one, one + size, vk1);        // V_1 = P = 1
  std::copy(one, one + size, qk);         // Q^0
  const mp_limb_t* bits = mpz_limbs_read(k.get());
  for (std::size_t i = k.bit_length(); i-- > 0;) {
    mod.product(t, vk, vk1);
    mod.difference(t, t, qk);             // V_(2k+1)
    if ((bits[i / 64] >> (i % 64)) & 1) {
      mod.times_small(t2, qk, q);         // Q^(k+1)
      mod.twice(t2, t2);
      mod.square(vk1, vk1);
      mod.difference(vk1, vk1, t2);       // V_(2k+2)
      std::swap(t, vk);
      square_qk(qk);
      mod.times_small(qk, qk, q);         // Q^(2k+1)
    } else {
      mod.twice(t2, qk);
      mod.square(vk, vk);
      mod.difference(vk, vk, t2);         // V_2k
      std::swap(t, vk1);
      square_qk(qk);                      // Q^2k
    }
  }
  mod.twice(t, vk1);
  if (mod.equal(t, vk) || mod.is_zero(vk)) return true;  // U_k = 0 or V_k = 0
  for (unsigned r = 1; r < sk; ++r) {
    mod.twice(t2, qk);
    mod.square(vk, vk);
    mod.difference(vk, vk, t2);
    if (mod.is_zero(vk)) return true;
    square_qk(qk);
  }
  return false;
}

// Up to eight limbs the width is a template argument, so the sums and
// comparisons between the products are inline.
bool probable_prime_limbs_of_any_width(const BigNatural& n, SignalPoll poll) {
  switch (n.digit_count()) {
    case 3: return probable_prime_limbs<3>(n, poll);
    case 4: return probable_prime_limbs<4>(n, poll);
    case 5: return probable_prime_limbs<5>(n, poll);
    case 6: return probable_prime_limbs<6>(n, poll);
    case 7: return probable_prime_limbs<7>(n, poll);
    case 8: return probable_prime_limbs<8>(n, poll);
    default: return probable_prime_limbs<0>(n, poll);
  }
}

}  // namespace

bool passes_wide_prime_screen(const BigNatural& n) {
  const mp_limb_t* limbs = mpz_limbs_read(n.get());
  const mp_size_t size = static_cast<mp_size_t>(n.digit_count());
  for (unsigned r = 0; r < wide_screen.runs; ++r) {
    const u64 rem = mpn_mod_1(limbs, size, wide_screen.product[r]);
    for (unsigned i = wide_screen.first[r]; i < wide_screen.first[r + 1]; ++i) {
      if (rem % wide_screen.prime[i] == 0) return false;
    }
  }
  return true;
}

bool is_prime_big(BigNatural n, SignalPoll poll) {
  if (!passes_wide_prime_screen(n)) return false;
  return probable_prime_big(std::move(n), poll);
}

bool probable_prime_big(BigNatural n, SignalPoll poll) {
  if (n.digit_count() <= LimbMontgomery::MAX_TEST_LIMBS) return probable_prime_limbs_of_any_width(n, poll);
  BigNatural n_minus_1;
  mpz_sub_ui(n_minus_1.get(), n.get(), 1);
  auto [d, s] = split_powers_of_two_big(std::move(n_minus_1));
  check_signals(poll);
  if (!miller_rabin_big(n, d, s, small_to_residue_big(n, 2), poll)) return false;
  check_signals(poll);
  return strong_lucas_big(n, poll);
}

bool call_is_prime_big(const BigNatural& n, SignalPoll poll) { return is_prime_big(BigNatural(n), poll); }

bool miller_rabin_big(const BigNatural& n, const BigNatural& d, unsigned s, const BigNatural& base,
                     SignalPoll poll) {
  const BigNatural one = small_to_residue_big(n, 1);
  const BigNatural minus_one = mod_sub_big(n, BigNatural(), one);
  BigNatural x;
  if (n.bit_length() < POWM_POLL_BITS) {
    mpz_powm(x.get(), base.get(), d.get(), n.get());
  } else {
    // GMP's power runs as long as it takes, so on numbers of thousands of
    // digits the exponent goes in windows of WINDOW bits with a poll between
    // them: x <- x^(2^WINDOW) b^w, where for b = 2 the factor 2^w is a shift.
    constexpr unsigned WINDOW = 16;
    const std::size_t bits = d.bit_length();
    const std::size_t top = (bits - 1) / WINDOW * WINDOW;
    BigNatural w, t, power;
    mpz_set_ui(power.get(), 1);
    mpz_mul_2exp(power.get(), power.get(), WINDOW);
    const bool base_two = base == 2;
    mpz_set_ui(x.get(), 1);
    for (std::size_t lo = top + WINDOW; lo > 0;) {
      lo -= WINDOW;
      check_signals(poll);
      mpz_tdiv_q_2exp(w.get(), d.get(), lo);
      mpz_tdiv_r_2exp(w.get(), w.get(), WINDOW);
      if (lo != top) mpz_powm(x.get(), x.get(), power.get(), n.get());
      if (base_two) {
        mpz_mul_2exp(x.get(), x.get(), mpz_get_ui(w.get()));
        mpz_tdiv_r(x.get(), x.get(), n.get());
      } else {
        mpz_powm(t.get(), base.get(), w.get(), n.get());
        x = mod_mul_big(n, x, t);
      }
    }
  }
  if (x == one || x == minus_one) return true;
  for (unsigned i = 1; i < s; ++i) {
    if ((i & 63) == 0) check_signals(poll);
    x = mod_mul_big(n, x, x);
    if (x == minus_one) return true;
  }
  return false;
}

bool strong_lucas_big(const BigNatural& n, SignalPoll poll) {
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
    if ((i & 15) == 0) check_signals(poll);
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
    if ((r & 15) == 0) check_signals(poll);
    v = mod_sub_big(n, mod_mul_big(n, v, v), mod_add_big(n, qk, qk));
    if (v == zero) return true;
    qk = mod_mul_big(n, qk, qk);
  }
  return false;
}

}  // namespace tembrolix::number_theory
