// The fast element rules of sin, cos and tan over float64 and float32: one
// branch-free formula per value, Cody-Waite reduction by the nearest
// multiple of pi (pi/2 for the tangent) and a fixed polynomial. A finite
// argument beyond 2^23 (float32: 2^20) comes out as NaN, a mark for the exact
// reduction of trig_scalar. The chunk kernels of trig.cpp and the samplers of
// src/distribution (Box-Muller angles below 2 pi) share them.
#pragma once

#include <bit>
#include <cmath>
#include <limits>

#include "slice/lane_bits.hpp"
#include "trig/trig_polynomials.hpp"

namespace tembrolix::trig_fast {

template <class T>
struct FastConstants;

template <>
struct FastConstants<double> {
  static constexpr double inv_pi = trig::inv_pi;
  static constexpr double two_over_pi = trig::two_over_pi;
  static constexpr double shifter = trig::shifter;
  static constexpr double pi1 = trig::pi1;
  static constexpr double pi2 = trig::pi2;
  static constexpr double pi3 = trig::pi3;
  static constexpr double bound = trig::bound;
  static constexpr const auto& sine = trig::sine_coefficients;
  static constexpr const auto& tangent = trig::tangent_coefficients;
};

template <>
struct FastConstants<float> {
  static constexpr float inv_pi = trig::inv_pi_f;
  static constexpr float two_over_pi = trig::two_over_pi_f;
  static constexpr float shifter = trig::shifter_f;
  static constexpr float pi1 = trig::pi1_f;
  static constexpr float pi2 = trig::pi2_f;
  static constexpr float pi3 = trig::pi3_f;
  static constexpr float bound = trig::bound_f;
  static constexpr const auto& sine = trig::sine_coefficients_f;
  static constexpr const auto& tangent = trig::tangent_coefficients_f;
};

template <class T>
using UInt = typename LaneBits<T>::type;

// The lowest bit of the shifted value is the parity of the integer it holds;
// moved to the sign position it negates a result by one XOR.
template <class T>
[[gnu::always_inline]] inline UInt<T> parity_sign(T shifted) {
  return std::bit_cast<UInt<T>>(shifted) << (8 * sizeof(T) - 1);
}

template <class T>
[[gnu::always_inline]] inline T flip_sign(T v, UInt<T> sign) {
  return std::bit_cast<T>(std::bit_cast<UInt<T>>(v) ^ sign);
}

// A finite argument beyond the bound is marked with NaN for the second pass.
// Infinities and NaN are not tested: the arithmetic gives NaN for them.
template <class T>
[[gnu::always_inline]] inline T mark_large(T x, T w) {
  const T ax = std::fabs(x);
  // & rather than &&: both comparisons are evaluated, so lanes need no branch.
  const bool large = (ax > FastConstants<T>::bound) & (ax < std::numeric_limits<T>::infinity());
  return select(large, std::numeric_limits<T>::quiet_NaN(), w);
}

// x - n pi in three fused steps (Cody and Waite).
template <class T>
[[gnu::always_inline]] inline T reduce_by_pi(T n, T x) {
  using C = FastConstants<T>;
  T r = std::fma(n, -C::pi1, x);
  r = std::fma(n, -C::pi2, r);
  return std::fma(n, -C::pi3, r);
}

// sin x = (-1)^n sin(x - n pi), n the nearest integer to x/pi.
template <class T>
[[gnu::always_inline]] inline T sin_fast(T x) {
  using C = FastConstants<T>;
  const T h = std::fma(x, C::inv_pi, C::shifter);
  const T n = h - C::shifter;
  const T r = reduce_by_pi(n, x);
  const T w = flip_sign(trig::sine_polynomial(C::sine, r), parity_sign(h));
  const T v = mark_large(x, w);
  return select(x == 0, x, v);
}

// cos x = (-1)^m sin(x - (m - 1/2) pi), m the nearest integer to x/pi + 1/2;
// m - 1/2 is formed exactly from the shifted value.
template <class T>
[[gnu::always_inline]] inline T cos_fast(T x) {
  using C = FastConstants<T>;
  T h = std::fma(x, C::inv_pi, T(0.5));
  h = h + C::shifter;
  const T m = h - C::shifter;
  const T c = m - T(0.5);
  const T r = reduce_by_pi(c, x);
  const T w = flip_sign(trig::sine_polynomial(C::sine, r), parity_sign(h));
  const T v = mark_large(x, w);
  return select(x == 0, T(1), v);
}

// tan x = tan r or -cot r with r = x - n pi/2 by the parity of n.
template <class T>
[[gnu::always_inline]] inline T tan_fast(T x) {
  using C = FastConstants<T>;
  const T h = std::fma(x, C::two_over_pi, C::shifter);
  const T n = h - C::shifter;
  const T q = n * T(0.5);
  const T r = reduce_by_pi(q, x);
  const bool odd = (std::bit_cast<UInt<T>>(h) & 1) != 0;
  const T w = trig::tangent_from_half(C::tangent, r, odd);
  return mark_large(x, w);
}

}  // namespace tembrolix::trig_fast
