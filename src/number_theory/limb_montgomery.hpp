// Montgomery arithmetic modulo an odd n of N >= 3 limbs, R = 2^(64 N), on
// GMP's low-level mpn functions. With a width fixed at compile time the sums,
// differences and comparisons are inline carry chains instead of calls, which
// is most of the cost between two products at four to eight limbs. Residues are N-limb arrays in [0, n); a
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

#include <x86intrin.h>

#include "bignum/big_natural.hpp"
#include "number_theory/montgomery.hpp"

namespace tembrolix::number_theory {

// The limb loops of a width known at compile time (Width > 0) or taken from
// the modulus (Width = 0, GMP's own loops).
template <std::size_t Width>
struct LimbLoops {
  static mp_limb_t add(mp_limb_t* out, const mp_limb_t* a, const mp_limb_t* b, mp_size_t size) {
    if constexpr (Width == 0) {
      return mpn_add_n(out, a, b, size);
    } else {
      unsigned char carry = 0;
      for (std::size_t i = 0; i < Width; ++i) {
        unsigned long long r;
        carry = _addcarry_u64(carry, a[i], b[i], &r);
        out[i] = r;
      }
      return carry;
    }
  }
  static mp_limb_t subtract(mp_limb_t* out, const mp_limb_t* a, const mp_limb_t* b, mp_size_t size) {
    if constexpr (Width == 0) {
      return mpn_sub_n(out, a, b, size);
    } else {
      unsigned char borrow = 0;
      for (std::size_t i = 0; i < Width; ++i) {
        unsigned long long r;
        borrow = _subborrow_u64(borrow, a[i], b[i], &r);
        out[i] = r;
      }
      return borrow;
    }
  }
  // a += b m over the width; returns the carry limb.
  static mp_limb_t add_multiple(mp_limb_t* a, const mp_limb_t* b, mp_size_t size, mp_limb_t m) {
    if constexpr (Width == 0) {
      return mpn_addmul_1(a, b, size, m);
    } else {
      mp_limb_t carry = 0;
      for (std::size_t i = 0; i < Width; ++i) {
        const unsigned __int128 p = static_cast<unsigned __int128>(m) * b[i] + a[i] + carry;
        a[i] = static_cast<mp_limb_t>(p);
        carry = static_cast<mp_limb_t>(p >> 64);
      }
      return carry;
    }
  }
  static int compare(const mp_limb_t* a, const mp_limb_t* b, mp_size_t size) {
    if constexpr (Width == 0) {
      return mpn_cmp(a, b, size);
    } else {
      for (std::size_t i = Width; i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
      }
      return 0;
    }
  }
  static bool is_zero(const mp_limb_t* a, mp_size_t size) {
    if constexpr (Width == 0) {
      return mpn_zero_p(a, size) != 0;
    } else {
      mp_limb_t any = 0;
      for (std::size_t i = 0; i < Width; ++i) any |= a[i];
      return any == 0;
    }
  }
  static mp_limb_t shift_left_one(mp_limb_t* out, const mp_limb_t* a, mp_size_t size) {
    if constexpr (Width == 0) {
      return mpn_lshift(out, a, size, 1);
    } else {
      mp_limb_t carry = 0;
      for (std::size_t i = 0; i < Width; ++i) {
        const mp_limb_t v = a[i];
        out[i] = (v << 1) | carry;
        carry = v >> 63;
      }
      return carry;
    }
  }
  static void shift_right_one(mp_limb_t* out, const mp_limb_t* a, mp_size_t size) {
    if constexpr (Width == 0) {
      mpn_rshift(out, a, size, 1);
    } else {
      for (std::size_t i = 0; i + 1 < Width; ++i) out[i] = (a[i] >> 1) | (a[i + 1] << 63);
      out[Width - 1] = a[Width - 1] >> 1;
    }
  }
};

template <std::size_t Width = 0>
class LimbMontgomeryOf {
  using Loops = LimbLoops<Width>;

 public:
  // Moduli up to this many limbs run on these residues in the primality test.
  static constexpr std::size_t MAX_TEST_LIMBS = 32;

  explicit LimbMontgomeryOf(const BigNatural& modulus)
      : modulus_(modulus),
        size_(static_cast<mp_size_t>(modulus.digit_count())),
        n_(mpz_limbs_read(modulus.get()), mpz_limbs_read(modulus.get()) + size_),
        n_neg_inv_(negated_inverse<mp_limb_t>(n_[0])),
        wide_(2 * static_cast<std::size_t>(size_) + 1),
        carries_(static_cast<std::size_t>(size_)),
        quotient_(2) {}

  mp_size_t size() const {
    if constexpr (Width == 0) {
      return size_;
    } else {
      return static_cast<mp_size_t>(Width);
    }
  }
  const mp_limb_t* modulus() const { return n_.data(); }

  // v R mod n, and back.
  void to_montgomery(mp_limb_t* out, const BigNatural& v) const {
    BigNatural t;
    mpz_mul_2exp(t.get(), v.get(), 64 * static_cast<mp_bitcnt_t>(size()));
    mpz_tdiv_r(t.get(), t.get(), modulus_.get());
    std::fill(out, out + size(), 0);
    std::copy(mpz_limbs_read(t.get()), mpz_limbs_read(t.get()) + t.digit_count(), out);
  }

  // out = a b R^-1 mod n (out may alias a or b).
  void product(mp_limb_t* out, const mp_limb_t* a, const mp_limb_t* b) {
    if (a == b) {
      mpn_sqr(wide_.data(), a, size());
    } else {
      mpn_mul_n(wide_.data(), a, b, size());
    }
    redc(out);
  }
  void square(mp_limb_t* out, const mp_limb_t* a) { product(out, a, a); }

  // out = a + b, a - b, 2 a, a / 2 and -a mod n (out may alias the inputs).
  void sum(mp_limb_t* out, const mp_limb_t* a, const mp_limb_t* b) const {
    mp_limb_t carry = Loops::add(out, a, b, size());
    if (carry || Loops::compare(out, n_.data(), size()) >= 0) Loops::subtract(out, out, n_.data(), size());
  }
  void difference(mp_limb_t* out, const mp_limb_t* a, const mp_limb_t* b) const {
    if (Loops::subtract(out, a, b, size())) Loops::add(out, out, n_.data(), size());
  }
  void twice(mp_limb_t* out, const mp_limb_t* a) const {
    mp_limb_t carry = Loops::shift_left_one(out, a, size());
    if (carry || Loops::compare(out, n_.data(), size()) >= 0) Loops::subtract(out, out, n_.data(), size());
  }
  void half(mp_limb_t* out, const mp_limb_t* a) const {
    if (a[0] & 1) {
      mp_limb_t carry = Loops::add(out, a, n_.data(), size());
      Loops::shift_right_one(out, out, size());
      out[size() - 1] |= carry << 63;
    } else {
      Loops::shift_right_one(out, a, size());
    }
  }
  void negate(mp_limb_t* out, const mp_limb_t* a) const {
    if (is_zero(a)) {
      std::copy(a, a + size(), out);
    } else {
      Loops::subtract(out, n_.data(), a, size());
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
        std::fill(out, out + size(), 0);
        return;
      }
      std::copy(a, a + size(), t);
      for (int i = std::bit_width(k) - 2; i >= 0; --i) {
        twice(t, t);
        if ((k >> i) & 1) sum(t, t, a);
      }
      std::copy(t, t + size(), out);
    } else {
      t[size()] = mpn_mul_1(t, a, size(), k);
      mpn_tdiv_qr(quotient_.data(), out, 0, t, size() + 1, n_.data(), size());
    }
    if (c < 0) negate(out, out);
  }

  // out = a 2^c mod n for 0 < c < 64: a shift and a division with a
  // one-limb quotient.
  void times_power_of_two(mp_limb_t* out, const mp_limb_t* a, unsigned c) {
    mp_limb_t* t = wide_.data();
    t[size()] = mpn_lshift(t, a, size(), c);
    mpn_tdiv_qr(quotient_.data(), out, 0, t, size() + 1, n_.data(), size());
  }

  bool is_zero(const mp_limb_t* a) const { return Loops::is_zero(a, size()); }
  bool equal(const mp_limb_t* a, const mp_limb_t* b) const { return Loops::compare(a, b, size()) == 0; }

  // gcd(a, n) of a residue as stored (R is prime to n; gcd(0, n) = n).
  void gcd(BigNatural& g, const mp_limb_t* a) const {
    BigNatural value;
    mpz_import(value.get(), static_cast<std::size_t>(size()), -1, sizeof(mp_limb_t), 0, 0, a);
    mpz_gcd(g.get(), value.get(), modulus_.get());
  }

 private:
  void redc(mp_limb_t* out) {
    mp_limb_t* t = wide_.data();
    for (mp_size_t i = 0; i < size(); ++i) {
      mp_limb_t m = t[i] * n_neg_inv_;
      carries_[static_cast<std::size_t>(i)] = Loops::add_multiple(t + i, n_.data(), size(), m);
    }
    // t[size ..) + carries < 2n.
    mp_limb_t carry = Loops::add(out, t + size(), carries_.data(), size());
    if (carry || Loops::compare(out, n_.data(), size()) >= 0) Loops::subtract(out, out, n_.data(), size());
  }

  BigNatural modulus_;
  mp_size_t size_;
  std::vector<mp_limb_t> n_;
  mp_limb_t n_neg_inv_;
  std::vector<mp_limb_t> wide_;
  std::vector<mp_limb_t> carries_;
  std::vector<mp_limb_t> quotient_;
};

using LimbMontgomery = LimbMontgomeryOf<>;

}  // namespace tembrolix::number_theory
