// Montgomery arithmetic modulo an odd 64-bit or 128-bit modulus n, with
// R = 2^64 or 2^128 (Montgomery 1985). A residue x is held as x R mod n in
// [0, n); a product is one REDC of the double-width product, so the loops of
// the primality test and of Pollard's rho need no division at all.
//
// Both contexts offer the same members, so the algorithms over them are
// written once as templates.
#pragma once

#include "number_theory/wide_arithmetic.hpp"

namespace tembrolix::number_theory {

// -n^-1 mod 2^w by Newton's iteration x <- x (2 - n x), which doubles the
// number of correct low bits: an odd n is its own inverse mod 8 (3 bits),
// and seven steps give 3 * 2^7 = 384 bits, enough for both widths.
template <class Word>
constexpr Word negated_inverse(Word n) {
  Word x = n;
  for (int i = 0; i < 6; ++i) x *= 2 - n * x;
  return x * (n * x - 2);  // the seventh step and the negation together
}

class MontgomeryModulus64 {
 public:
  using Word = u64;

  // n odd and at least 3.
  explicit MontgomeryModulus64(u64 modulus) : n(modulus), n_neg_inv(negated_inverse(modulus)) {
    // 2^64 mod n, then its square mod n: the high word of that square is
    // below n, so one hardware division gives 2^128 mod n.
    u64 r1 = (0 - n) % n;
    r2 = rem_u128_u64(static_cast<u128>(r1) * r1, n);
    one_ = r1;
    minus_one_ = n - r1;
  }

  u64 n;          // the modulus
  u64 n_neg_inv;  // -n^-1 mod 2^64
  u64 r2;         // 2^128 mod n

  // REDC of t < n 2^64: t 2^-64 mod n. With m = t n^-1 mod 2^64 the low
  // words of t and m n agree, so t - m n is (high(t) - high(m n)) 2^64 exactly
  // and lies in (-n 2^64, n 2^64): one conditional addition of n fixes it.
  u64 redc(u128 t) const {
    u64 m = low64(t) * (0 - n_neg_inv);
    u64 h = high64(static_cast<u128>(m) * n);
    u64 th = high64(t);
    u64 r = th - h;
    return th < h ? r + n : r;
  }

  u64 to_montgomery(u64 x) const { return redc(static_cast<u128>(x % n) * r2); }
  u64 from_montgomery(u64 a) const { return redc(a); }
  u64 product(u64 a, u64 b) const { return redc(static_cast<u128>(a) * b); }
  u64 square(u64 a) const { return redc(static_cast<u128>(a) * a); }
  u64 sum(u64 a, u64 b) const {
    // a + b - n, taken back when it borrows: no overflow for any n < 2^64.
    u64 d = a - (n - b);
    return a >= n - b ? d : a + b;
  }
  u64 difference(u64 a, u64 b) const { return a >= b ? a - b : a - b + n; }
  u64 twice(u64 a) const { return sum(a, a); }
  // (a + n) / 2 for odd a without overflow; halving commutes with R.
  u64 half(u64 a) const { return (a & 1) ? (a >> 1) + (n >> 1) + 1 : a >> 1; }
  u64 one() const { return one_; }
  u64 minus_one() const { return minus_one_; }

 private:
  u64 one_;
  u64 minus_one_;
};

class MontgomeryModulus128 {
 public:
  using Word = u128;

  // n odd and at least 3.
  explicit MontgomeryModulus128(u128 modulus) : n(modulus), n_neg_inv(negated_inverse(modulus)) {
    u128 r1 = (0 - n) % n;  // 2^128 mod n
    one_ = r1;
    minus_one_ = n - r1;
    // 2^256 mod n is 2^128 in Montgomery form: seven Montgomery squarings of
    // 2 R mod n give 2^(2^7) R mod n.
    u128 x = twice(r1);
    for (int i = 0; i < 7; ++i) x = square(x);
    r2 = x;
  }

  u128 n;          // the modulus
  u128 n_neg_inv;  // -n^-1 mod 2^128
  u128 r2;         // 2^256 mod n

  // REDC of t = {lo, hi} < n 2^128, as in the 64-bit case.
  u128 redc(U256 t) const {
    u128 m = t.lo * (0 - n_neg_inv);
    u128 h = mul_high_128(m, n);
    u128 r = t.hi - h;
    return t.hi < h ? r + n : r;
  }

  u128 to_montgomery(u64 x) const { return redc(mul_256(static_cast<u128>(x) % n, r2)); }
  u128 from_montgomery(u128 a) const { return redc({a, 0}); }
  u128 product(u128 a, u128 b) const { return redc(mul_256(a, b)); }
  u128 square(u128 a) const { return redc(square_256(a)); }
  u128 sum(u128 a, u128 b) const {
    u128 d = a - (n - b);
    return a >= n - b ? d : a + b;
  }
  u128 difference(u128 a, u128 b) const { return a >= b ? a - b : a - b + n; }
  u128 twice(u128 a) const { return sum(a, a); }
  u128 half(u128 a) const { return (a & 1) ? (a >> 1) + (n >> 1) + 1 : a >> 1; }
  u128 one() const { return one_; }
  u128 minus_one() const { return minus_one_; }

 private:
  u128 one_;
  u128 minus_one_;
};

}  // namespace tembrolix::number_theory
