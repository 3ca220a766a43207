// Bit-level helpers for kernels whose loops must vectorise: sign-bit moves
// and a select that keeps both operands computed.
#pragma once

#include <bit>
#include <cstdint>

namespace tembrolix::trig {

template <class T>
struct Bits;
template <>
struct Bits<double> {
  using type = std::uint64_t;
  static constexpr type sign = 0x8000000000000000u;
};
template <>
struct Bits<float> {
  using type = std::uint32_t;
  static constexpr type sign = 0x80000000u;
};

// c ? a : b by bit masks. Every operand is computed whatever c is, so the
// compiler keeps straight-line code (it may not move floating-point work
// under a branch and then speculate it back for vector lanes).
template <class T>
[[gnu::always_inline]] inline T select(bool c, T a, T b) {
  using U = typename Bits<T>::type;
  const U mask = U(0) - static_cast<U>(c);
  return std::bit_cast<T>((std::bit_cast<U>(a) & mask) | (std::bit_cast<U>(b) & ~mask));
}

// |v| with the sign bit of s.
template <class T>
[[gnu::always_inline]] inline T with_sign_of(T v, T s) {
  using U = typename Bits<T>::type;
  return std::bit_cast<T>((std::bit_cast<U>(v) & ~Bits<T>::sign) | (std::bit_cast<U>(s) & Bits<T>::sign));
}

// True when the sign bit of v is set (negative numbers, -0, -inf, negative NaN).
template <class T>
[[gnu::always_inline]] inline bool sign_bit(T v) {
  using U = typename Bits<T>::type;
  return (std::bit_cast<U>(v) & Bits<T>::sign) != 0;
}

}  // namespace tembrolix::trig
