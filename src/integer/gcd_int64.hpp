// gcd and lcm of 64-bit integers: Stein's binary gcd on unsigned magnitudes,
// and the int64 gcd and lcm with their overflow rule (a result whose
// magnitude reaches 2^63 does not fit and is reported).
#pragma once

#include <cstdint>

namespace tembrolix {

// Stein's binary gcd: the shared power of two is taken out once, then the odd
// parts are reduced by subtraction and shifts, no division:
// b >>= ctz(b); (a, b) = (min(a, b), |a - b|) until b is 0. The trailing
// zeros of the difference are counted from a - b, before its absolute value
// is formed, which takes that count off the loop's critical path (Lemire,
// "Greatest common divisor, the binary way", 2024 notes on Stein's loop).
// gcd(a, 0) = a. For a, b <= 2^63 (every int64 magnitude): their odd parts
// are then below 2^63 and the difference of two fits int64.
inline std::uint64_t binary_gcd(std::uint64_t a, std::uint64_t b) {
  if (a == 0 || b == 0) return a | b;
  const int shift = __builtin_ctzll(a | b);
  a >>= __builtin_ctzll(a);
  int bz = __builtin_ctzll(b);
  for (;;) {
    b >>= bz;
    const std::int64_t difference = static_cast<std::int64_t>(b) - static_cast<std::int64_t>(a);
    if (difference == 0) break;
    bz = __builtin_ctzll(static_cast<std::uint64_t>(difference));
    a = a < b ? a : b;
    b = static_cast<std::uint64_t>(difference < 0 ? -difference : difference);
  }
  return a << shift;
}

// |x| as an unsigned value: 2^63 for -2^63.
inline std::uint64_t unsigned_abs(std::int64_t x) {
  const std::uint64_t u = static_cast<std::uint64_t>(x);
  return x < 0 ? 0 - u : u;
}

// An int64 result, or none (exists false, value 0) when it does not fit.
struct Int64Result {
  std::int64_t value;
  bool exists;
};

// gcd(|x|, |y|); none when it is 2^63 (both -2^63, or -2^63 and 0).
inline Int64Result int64_gcd(std::int64_t x, std::int64_t y) {
  const std::uint64_t g = binary_gcd(unsigned_abs(x), unsigned_abs(y));
  if (g >> 63) return {0, false};
  return {static_cast<std::int64_t>(g), true};
}

// (x / g) y with the sign of x y, 0 when an operand is 0; none when g is 2^63
// or the product's magnitude reaches 2^63.
Int64Result int64_lcm(std::int64_t x, std::int64_t y);

}  // namespace tembrolix
