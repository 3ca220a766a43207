// Montgomery arithmetic modulo an odd n of N >= 3 limbs, R = 2^(64 N), on
// GMP's low-level mpn functions. Residues are N-limb arrays in [0, n); a
// product is a full product (mpn_mul_n or mpn_sqr) and one REDC, one
// mpn_addmul_1 per limb with the carries added at the end, so the loops of
// Pollard's rho and of the probable-prime tests divide nothing. The REDC is
// quadratic in N, which is what wins up to a few dozen limbs; larger moduli
// stay on mpz arithmetic.
#pragma once

#include <gmp.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "bignum/big_natural.hpp"
#include "number_theory/montgomery.hpp"

namespace tembrolix::number_theory {

class LimbMontgomery {
 public:
  // Moduli up to this many limbs run on these residues in the primality test.
  static constexpr std::size_t MAX_TEST_LIMBS = 32;

  explicit LimbMontgomery(const BigNatural& modulus)
      : modulus_(modulus),
        size_(static_cast<mp_size_t>(modulus.digit_count())),
        n_(mpz_limbs_read(modulus.get()), mpz_limbs_read(modulus.get()) + size_),
        n_neg_inv_(negated_inverse<mp_limb_t>(n_[0])),
        wide_(2 * static_cast<std::size_t>(size_) + 1),
        carries_(static_cast<std::size_t>(size_)),
        quotient_(2) {}

  mp_size_t size() const { return size_; }
  const mp_limb_t* modulus() const { return n_.data(); }

  // v R mod n, and back.
  void to_montgomery(mp_limb_t* out, const BigNatural& v) const {
    BigNatural t;
    mpz_mul_2exp(t.get(), v.get(), 64 * static_cast<mp_bitcnt_t>(size_));
    mpz_tdiv_r(t.get(), t.get(), modulus_.get());
    std::fill(out, out + size_, 0);
    std::copy(mpz_limbs_read(t.get()), mpz_limbs_read(t.get()) + t.digit_count(), out);
  }

  // out = a b R^-1 mod n (out may alias a or b).
  void product(mp_limb_t* out, const mp_limb_t* a, const mp_limb_t* b) {
    if (a == b) {
      mpn_sqr(wide_.data(), a, size_);
    } else {
      mpn_mul_n(wide_.data(), a, b, size_);
    }
    redc(out);
  }
  void square(mp_limb_t* out, const mp_limb_t* a) { product(out, a, a); }

  // out = a + b, a - b, 2 a, a / 2 and -a mod n (out may alias the inputs).
  void sum(mp_limb_t* out, const mp_limb_t* a, const mp_limb_t* b) const {
    mp_limb_t carry = mpn_add_n(out, a, b, size_);
    if (carry || mpn_cmp(out, n_.data(), size_) >= 0) mpn_sub_n(out, out, n_.data(), size_);
  }
  void difference(mp_limb_t* out, const mp_limb_t* a, const mp_limb_t* b) const {
    if (mpn_sub_n(out, a, b, size_)) mpn_add_n(out, out, n_.data(), size_);
  }
  void twice(mp_limb_t* out, const mp_limb_t* a) const {
    mp_limb_t carry = mpn_lshift(out, a, size_, 1);
    if (carry || mpn_cmp(out, n_.data(), size_) >= 0) mpn_sub_n(out, out, n_.data(), size_);
  }
  void half(mp_limb_t* out, const mp_limb_t* a) const {
    if (a[0] & 1) {
      mp_limb_t carry = mpn_add_n(out, a, n_.data(), size_);
      mpn_rshift(out, out, size_, 1);
      out[size_ - 1] |= carry << 63;
    } else {
      mpn_rshift(out, a, size_, 1);
    }
  }
  void negate(mp_limb_t* out, const mp_limb_t* a) const {
    if (is_zero(a)) {
      std::copy(a, a + size_, out);
    } else {
      mpn_sub_n(out, n_.data(), a, size_);
    }
  }

  // out = a c mod n for a small signed c. The Montgomery form is linear, so
  // a constant of a few bits (the Lucas test's Q) is a chain of doublings and
  // sums; larger ones take a one-limb product and a division with a
  // one-limb quotient.
  void times_small(mp_limb_t* out, const mp_limb_t* a, std::int64_t c) {
    const mp_limb_t k = c < 0 ? 0 - static_cast<mp_limb_t>(c) : static_cast<mp_limb_t>(c);
    mp_limb_t* t = wide_.data();
    if (k < 64) {
      if (k == 0) {
        std::fill(out, out + size_, 0);
        return;
      }
      std::copy(a, a + size_, t);
      for (int i = std::bit_width(k) - 2; i >= 0; --i) {
        twice(t, t);
        if ((k >> i) & 1) sum(t, t, a);
      }
      std::copy(t, t + size_, out);
    } else {
      t[size_] = mpn_mul_1(t, a, size_, k);
      mpn_tdiv_qr(quotient_.data(), out, 0, t, size_ + 1, n_.data(), size_);
    }
    if (c < 0) negate(out, out);
  }

  // out = a 2^c mod n for 0 < c < 64: a shift and a division with a
  // one-limb quotient.
  void times_power_of_two(mp_limb_t* out, const mp_limb_t* a, unsigned c) {
    mp_limb_t* t = wide_.data();
    t[size_] = mpn_lshift(t, a, size_, c);
    mpn_tdiv_qr(quotient_.data(), out, 0, t, size_ + 1, n_.data(), size_);
  }

  bool is_zero(const mp_limb_t* a) const { return mpn_zero_p(a, size_) != 0; }
  bool equal(const mp_limb_t* a, const mp_limb_t* b) const { return mpn_cmp(a, b, size_) == 0; }

  // gcd(a, n) of a residue as stored (R is prime to n; gcd(0, n) = n).
  void gcd(BigNatural& g, const mp_limb_t* a) const {
    BigNatural value;
    mpz_import(value.get(), static_cast<std::size_t>(size_), -1, sizeof(mp_limb_t), 0, 0, a);
    mpz_gcd(g.get(), value.get(), modulus_.get());
  }

 private:
  void redc(mp_limb_t* out) {
    mp_limb_t* t = wide_.data();
    for (mp_size_t i = 0; i < size_; ++i) {
      mp_limb_t m = t[i] * n_neg_inv_;
      carries_[static_cast<std::size_t>(i)] = mpn_addmul_1(t + i, n_.data(), size_, m);
    }
    // t[size ..) + carries < 2n.
    mp_limb_t carry = mpn_add_n(out, t + size_, carries_.data(), size_);
    if (carry || mpn_cmp(out, n_.data(), size_) >= 0) mpn_sub_n(out, out, n_.data(), size_);
  }

  BigNatural modulus_;
  mp_size_t size_;
  std::vector<mp_limb_t> n_;
  mp_limb_t n_neg_inv_;
  std::vector<mp_limb_t> wide_;
  std::vector<mp_limb_t> carries_;
  std::vector<mp_limb_t> quotient_;
};

}  // namespace tembrolix::number_theory
