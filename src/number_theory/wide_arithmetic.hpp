// Fixed-width helpers of the number-theory routines: 128 x 128 -> 256-bit
// products from 64-bit halves, floor square roots, binary gcd, and the
// remainder of a 128-bit value by a 64-bit one.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace tembrolix::number_theory {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

inline constexpr u64 low64(u128 x) { return static_cast<u64>(x); }
inline constexpr u64 high64(u128 x) { return static_cast<u64>(x >> 64); }

// The 256-bit product of two 128-bit values as {low, high} 128-bit halves.
struct U256 {
  u128 lo;
  u128 hi;
};

inline U256 mul_256(u128 a, u128 b) {
  u64 a0 = low64(a), a1 = high64(a), b0 = low64(b), b1 = high64(b);
  u128 p00 = static_cast<u128>(a0) * b0;
  u128 p01 = static_cast<u128>(a0) * b1;
  u128 p10 = static_cast<u128>(a1) * b0;
  u128 p11 = static_cast<u128>(a1) * b1;
  // The middle column holds at most three 64-bit values: no overflow.
  u128 mid = (p00 >> 64) + low64(p01) + low64(p10);
  return {(mid << 64) | low64(p00), p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64)};
}

inline U256 square_256(u128 a) {
  u64 a0 = low64(a), a1 = high64(a);
  u128 p00 = static_cast<u128>(a0) * a0;
  u128 p01 = static_cast<u128>(a0) * a1;
  u128 p11 = static_cast<u128>(a1) * a1;
  u128 mid = (p00 >> 64) + low64(p01) + low64(p01);
  return {(mid << 64) | low64(p00), p11 + (p01 >> 64) + (p01 >> 64) + (mid >> 64)};
}

// The high 128 bits of a * b.
inline u128 mul_high_128(u128 a, u128 b) { return mul_256(a, b).hi; }

// x mod d for d != 0.
inline u64 rem_u128_u64(u128 x, u64 d) {
#if defined(__x86_64__)
  u64 hi = high64(x), lo = low64(x);
  if (hi >= d) hi %= d;
  u64 quotient, remainder;
  // One hardware division: the high word is below the divisor, so the
  // quotient fits in 64 bits.
  __asm__("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(lo), "d"(hi), "rm"(d) : "cc");
  (void)quotient;
  return remainder;
#else
  return static_cast<u64>(x % d);
#endif
}

inline u64 isqrt_u64(u64 n) {
  u64 r = static_cast<u64>(std::sqrt(static_cast<double>(n)));
  if (r > 0xffffffffu) r = 0xffffffffu;
  while (r * r > n) --r;
  while (r < 0xffffffffu && (r + 1) * (r + 1) <= n) ++r;
  return r;
}

inline u128 isqrt_u128(u128 n) {
  // sqrtl on the 64-bit-mantissa value is within one unit of the root; the
  // integer corrections make it exact.
  long double approx = std::sqrt(static_cast<long double>(n));
  constexpr u128 max_root = ~static_cast<u64>(0);
  u128 r = approx >= 18446744073709551615.0L ? max_root : static_cast<u128>(approx);
  while (r * r > n) --r;
  while (r < max_root && (r + 1) * (r + 1) <= n) ++r;
  return r;
}

inline u64 gcd_u64(u64 a, u64 b) {
  if (a == 0) return b;
  if (b == 0) return a;
  int shift = std::countr_zero(a | b);
  a >>= std::countr_zero(a);
  do {
    b >>= std::countr_zero(b);
    if (a > b) {
      u64 t = a;
      a = b;
      b = t;
    }
    b -= a;
  } while (b != 0);
  return a << shift;
}

inline int countr_zero_128(u128 x) {
  u64 lo = low64(x);
  return lo != 0 ? std::countr_zero(lo) : 64 + std::countr_zero(high64(x));
}

inline u128 gcd_u128(u128 a, u128 b) {
  if (a == 0) return b;
  if (b == 0) return a;
  int shift = countr_zero_128(a | b);
  a >>= countr_zero_128(a);
  do {
    b >>= countr_zero_128(b);
    if (a > b) {
      u128 t = a;
      a = b;
      b = t;
    }
    b -= a;
    if (high64(a) == 0 && high64(b) == 0) return static_cast<u128>(gcd_u64(low64(a), low64(b))) << shift;
  } while (b != 0);
  return a << shift;
}

}  // namespace tembrolix::number_theory
