// Repeated remainders by one unsigned 64-bit divisor without a division per
// value. A power of two is a mask. Any other divisor d, with l = ceil(log2 d),
// takes the 65-bit multiplier m = ceil(2^(64+l) / d), for which
// floor(m x / 2^(64+l)) is the exact quotient of every x < 2^64 (Granlund and
// Montgomery 1994, "Division by invariant integers using multiplication",
// theorem 4.2; the round-up method of libdivide). m = 2^64 + M with M below
// 2^64, so the quotient is formed from the high word h of M x as
// (((x - h) >> 1) + h) >> (l - 1): one multiplication, and a second one for
// the remainder x - d q.
#pragma once

#include <cstdint>

namespace tembrolix {

class UnsignedDivisor64 {
 public:
  // d > 0.
  explicit UnsignedDivisor64(std::uint64_t d) : d_(d), power_of_two_((d & (d - 1)) == 0) {
    if (!power_of_two_) {
      using u128 = unsigned __int128;
      const int l = 64 - __builtin_clzll(d);  // ceil(log2 d) for d not a power of two
      // 2^(64+l) / d is never whole here, so its ceiling is floor((2^(64+l) - 1) / d) + 1.
      const u128 below = l == 64 ? ~u128(0) : (u128(1) << (64 + l)) - 1;
      multiplier_ = static_cast<std::uint64_t>(below / d + 1);  // m - 2^64
      shift_ = l - 1;
    }
  }

  std::uint64_t divisor() const { return d_; }
  bool is_power_of_two() const { return power_of_two_; }

  // floor(x / d) for a divisor that is not a power of two.
  std::uint64_t quotient_by_multiplication(std::uint64_t x) const {
    const auto h = static_cast<std::uint64_t>((static_cast<unsigned __int128>(multiplier_) * x) >> 64);
    return (((x - h) >> 1) + h) >> shift_;
  }

  std::uint64_t remainder(std::uint64_t x) const {
    return power_of_two_ ? x & (d_ - 1) : x - d_ * quotient_by_multiplication(x);
  }

 private:
  std::uint64_t d_;
  bool power_of_two_;
  std::uint64_t multiplier_ = 0;
  int shift_ = 0;
};

}  // namespace tembrolix
