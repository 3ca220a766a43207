// Repeated remainders by one unsigned 64-bit divisor without a division per
// value: a power of two is a mask, any other divisor d a multiplication by
// M = floor((2^128 - 1) / d) + 1 = ceil(2^128 / d). With 128 fraction bits
// for 64-bit dividends, floor(M x / 2^128) is the exact quotient for every
// x < 2^64 (Lemire, Kaser and Kurz 2019, "Faster remainder by direct
// computation"), and the remainder is x - d q.
#pragma once

#include <cstdint>

namespace tembrolix {

class UnsignedDivisor64 {
 public:
  // d > 0.
  explicit UnsignedDivisor64(std::uint64_t d) : d_(d), mask_(d - 1), power_of_two_((d & (d - 1)) == 0) {
    if (!power_of_two_) {
      using u128 = unsigned __int128;
      const u128 m = ~u128(0) / d + 1;
      m_hi_ = static_cast<std::uint64_t>(m >> 64);
      m_lo_ = static_cast<std::uint64_t>(m);
    }
  }

  std::uint64_t divisor() const { return d_; }
  bool is_power_of_two() const { return power_of_two_; }

  // floor(x / d) for a divisor that is not a power of two: the top 64 bits of
  // the 192-bit product M x.
  std::uint64_t quotient_by_multiplication(std::uint64_t x) const {
    using u128 = unsigned __int128;
    const u128 high = u128(m_hi_) * x;
    const u128 low = u128(m_lo_) * x;
    const u128 middle = (high & ~std::uint64_t(0)) + (low >> 64);
    return static_cast<std::uint64_t>((high >> 64) + (middle >> 64));
  }

  std::uint64_t remainder(std::uint64_t x) const {
    return power_of_two_ ? x & mask_ : x - d_ * quotient_by_multiplication(x);
  }

 private:
  std::uint64_t d_;
  std::uint64_t mask_;
  bool power_of_two_;
  std::uint64_t m_hi_ = 0;
  std::uint64_t m_lo_ = 0;
};

}  // namespace tembrolix
