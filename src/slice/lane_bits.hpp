// Bit-level helpers shared by the kernels: the bit fields of float32 and
// float64, sign-bit moves, magnitude and finiteness on the bit patterns, and
// a select that keeps both operands computed (so that loops vectorise).
#pragma once

#include <bit>
#include <cstdint>

namespace tembrolix {

template <class T>
struct LaneBits;
template <>
struct LaneBits<double> {
  using type = std::uint64_t;
  static constexpr type sign = 0x8000000000000000u;
  static constexpr type magnitude = 0x7FFFFFFFFFFFFFFFu;
  // The exponent field; all ones with a zero fraction is +inf.
  static constexpr type exponent = 0x7FF0000000000000u;
  static constexpr type exponent_unit = 0x0010000000000000u;
  static constexpr type default_nan = 0x7FF8000000000000u;
};
template <>
struct LaneBits<float> {
  using type = std::uint32_t;
  static constexpr type sign = 0x80000000u;
  static constexpr type magnitude = 0x7FFFFFFFu;
  static constexpr type exponent = 0x7F800000u;
  static constexpr type exponent_unit = 0x00800000u;
  static constexpr type default_nan = 0x7FC00000u;
};

// c ? a : b by bit masks. Every operand is computed whatever c is, so the
// compiler keeps straight-line code (it may not move floating-point work
// under a branch and then speculate it back for vector lanes).
template <class T>
[[gnu::always_inline]] inline T select(bool c, T a, T b) {
  using U = typename LaneBits<T>::type;
  const U mask = U(0) - static_cast<U>(c);
  return std::bit_cast<T>((std::bit_cast<U>(a) & mask) | (std::bit_cast<U>(b) & ~mask));
}

// |v| with the sign bit of s.
template <class T>
[[gnu::always_inline]] inline T with_sign_of(T v, T s) {
  using U = typename LaneBits<T>::type;
  return std::bit_cast<T>((std::bit_cast<U>(v) & ~LaneBits<T>::sign) | (std::bit_cast<U>(s) & LaneBits<T>::sign));
}

// True when the sign bit of v is set (negative numbers, -0, -inf, negative NaN).
template <class T>
[[gnu::always_inline]] inline bool sign_bit(T v) {
  using U = typename LaneBits<T>::type;
  return (std::bit_cast<U>(v) & LaneBits<T>::sign) != 0;
}

// |x| by clearing the sign bit (NaN stays NaN).
template <class T>
inline T magnitude(T x) {
  using U = typename LaneBits<T>::type;
  return std::bit_cast<T>(static_cast<U>(std::bit_cast<U>(x) & LaneBits<T>::magnitude));
}

// Neither infinite nor NaN: the magnitude bits lie below those of +inf.
template <class T>
inline bool is_finite_bits(T x) {
  using U = typename LaneBits<T>::type;
  return static_cast<U>(std::bit_cast<U>(x) & LaneBits<T>::magnitude) < LaneBits<T>::exponent;
}

}  // namespace tembrolix
