// BigNatural: an unsigned integer of any size, held by GMP as 64-bit limbs,
// least significant first. It crosses to and from Python int as little-endian
// bytes, and it classifies itself into the 64-bit and 128-bit size classes
// that the number-theory routines run on.
#pragma once

#include <gmp.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "bignum/gmp_values.hpp"

static_assert(sizeof(mp_limb_t) == 8 && GMP_NUMB_BITS == 64, "BigNatural needs 64-bit GMP limbs");

namespace tembrolix {

using uint128 = unsigned __int128;

class BigNatural {
 public:
  BigNatural() = default;
  explicit BigNatural(std::uint64_t x) { mpz_set_ui(v_.get(), x); }
  static BigNatural from_u128(uint128 x);
  // The number whose little-endian bytes are bytes[0 .. count).
  static BigNatural from_bytes_le(const std::uint8_t* bytes, std::size_t count);

  // Copies and moves are those of the BigInteger handle (a move swaps).
  mpz_ptr get() { return v_.get(); }
  mpz_srcptr get() const { return v_.get(); }

  // The number of 64-bit digits (0 for zero).
  std::size_t digit_count() const { return mpz_size(get()); }
  std::uint64_t digit(std::size_t i) const { return mpz_getlimbn(get(), static_cast<mp_size_t>(i)); }
  std::size_t bit_length() const { return mpz_sgn(get()) == 0 ? 0 : mpz_sizeinbase(get(), 2); }
  bool bit(std::size_t i) const { return mpz_tstbit(get(), i) != 0; }
  bool is_zero() const { return mpz_sgn(get()) == 0; }
  bool is_odd() const { return mpz_odd_p(get()) != 0; }

  // The value when it has at most two digits.
  std::optional<uint128> to_u128() const;
  // The value when it has at most one digit.
  std::optional<std::uint64_t> to_u64() const;

  // Little-endian bytes, as few as hold the value (one zero byte for zero).
  std::vector<std::uint8_t> to_bytes_le() const;

  friend bool operator==(const BigNatural& a, const BigNatural& b) { return mpz_cmp(a.get(), b.get()) == 0; }
  friend auto operator<=>(const BigNatural& a, const BigNatural& b) {
    int c = mpz_cmp(a.get(), b.get());
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
  }
  friend bool operator==(const BigNatural& a, std::uint64_t b) { return mpz_cmp_ui(a.get(), b) == 0; }

 private:
  BigInteger v_;
};

}  // namespace tembrolix
