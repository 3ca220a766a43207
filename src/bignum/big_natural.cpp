#include "bignum/big_natural.hpp"

namespace tembrolix {

BigNatural BigNatural::from_u128(uint128 x) {
  BigNatural r;
  std::uint64_t digits[2] = {static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(x >> 64)};
  mpz_import(r.get(), 2, -1, sizeof(std::uint64_t), 0, 0, digits);
  return r;
}

BigNatural BigNatural::from_bytes_le(const std::uint8_t* bytes, std::size_t count) {
  BigNatural r;
  if (count > 0) mpz_import(r.get(), count, -1, 1, 0, 0, bytes);
  return r;
}

std::optional<uint128> BigNatural::to_u128() const {
  std::size_t n = mpz_size(get());
  if (n > 2) return std::nullopt;
  uint128 lo = n > 0 ? mpz_getlimbn(get(), 0) : 0;
  uint128 hi = n > 1 ? mpz_getlimbn(get(), 1) : 0;
  return lo | (hi << 64);
}

std::optional<std::uint64_t> BigNatural::to_u64() const {
  std::size_t n = mpz_size(get());
  if (n > 1) return std::nullopt;
  return n > 0 ? mpz_getlimbn(get(), 0) : 0;
}

std::vector<std::uint8_t> BigNatural::to_bytes_le() const {
  std::size_t count = (bit_length() + 7) / 8;
  std::vector<std::uint8_t> bytes(count > 0 ? count : 1, 0);
  if (count > 0) {
    std::size_t written = 0;
    mpz_export(bytes.data(), &written, -1, 1, 0, 0, get());
  }
  return bytes;
}

}  // namespace tembrolix
