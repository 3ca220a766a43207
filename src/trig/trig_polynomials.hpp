// Constants and polynomials shared by the sine, cosine and tangent kernels of
// src/slice and the scalar core trig_scalar. Written once per precision so
// that the fast kernels and the exact-reduction path give identical values
// for the same reduced argument.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "slice/lane_bits.hpp"

namespace tembrolix::trig {

// float64: reduction by pi in three parts for fused multiply-adds (Cody and
// Waite). pi1 is pi rounded; pi2 and pi3 carry the next 106 bits, so that
// n * pi is subtracted exactly for every |n| the fast path meets (< 2^22).
inline constexpr double inv_pi = 0x1.45f306dc9c883p-2;       // 1/pi
inline constexpr double two_over_pi = 0x1.45f306dc9c883p-1;  // 2/pi
inline constexpr double shifter = 0x1.8p52;                  // 1.5 * 2^52: adding it rounds to an integer
inline constexpr double pi1 = 0x1.921fb54442d18p+1;
inline constexpr double pi2 = 0x1.1a62633145c06p-53;
inline constexpr double pi3 = 0x1.c1cd129024e09p-106;
inline constexpr double bound = 0x1p23;  // largest magnitude for the fast formula

// Odd minimax sine on [-pi/2, pi/2]: r + r^3 (s1 + s2 r^2 + ... + s7 r^12).
inline constexpr double sine_coefficients[7] = {
    -0x1.555555555547bp-3,   // s1
    0x1.1111111108a4dp-7,    // s2
    -0x1.a01a019936f27p-13,  // s3
    0x1.71de37a97d93ep-19,   // s4
    -0x1.ae633919987c6p-26,  // s5
    0x1.60e277ae07cecp-33,   // s6
    -0x1.9e9540300a100p-41,  // s7
};

// Odd tangent on [-pi/8, pi/8]: h + h^3 (t1 + t2 h^2 + ... + t9 h^16). The
// kernels evaluate it at half the reduced argument and double the angle.
inline constexpr double tangent_coefficients[9] = {
    0x1.5555555555574p-2,   // t1
    0x1.111111110d2ecp-3,   // t2
    0x1.ba1ba1bf86059p-5,   // t3
    0x1.664f46a9ae25dp-6,   // t4
    0x1.226e9078678c0p-7,   // t5
    0x1.d6beb37dfd7e2p-9,   // t6
    0x1.7f22ede7740bcp-10,  // t7
    0x1.25248c8b788e8p-11,  // t8
    0x1.58b0efba4bd9ap-12,  // t9
};

// float32: the same scheme with single-precision parts and shorter
// polynomials; the fast path stops at 2^20.
inline constexpr float inv_pi_f = 0x1.45f306p-2f;
inline constexpr float two_over_pi_f = 0x1.45f306p-1f;
inline constexpr float shifter_f = 0x1.8p23f;
inline constexpr float pi1_f = 0x1.921fb4p+1f;
inline constexpr float pi2_f = 0x1.4442d0p-23f;
inline constexpr float pi3_f = 0x1.84698ap-47f;
inline constexpr float bound_f = 0x1p20f;

inline constexpr float sine_coefficients_f[4] = {

    -0x1.55554ep-3f,  // s1

    0x1.110f22p-7f,  // s2

    -0x1.9f7cd6p-13f,  // s3

    0x1.5e6364p-19f,  // s4
};

inline constexpr float tangent_coefficients_f[4] = {

    0x1.55553ap-2f,  // t1

    0x1.111e84p-3f,  // t2

    0x1.b60df2p-5f,  // t3

    0x1.a2dd18p-6f,  // t4
};

// Horner's scheme with fused steps, highest coefficient first. Unrolled, so
// that the kernels' loops hold straight-line code that vectorises.
template <class T, int N>
inline T horner(const T (&c)[N], T z) {
  T p = c[N - 1];
#pragma GCC unroll 16
  for (int k = N - 2; k >= 0; --k) p = std::fma(p, z, c[k]);
  return p;
}

// The sine polynomial at r, with the sign bit of r (so that -0 stays -0).
template <class T, int N>
inline T sine_polynomial(const T (&c)[N], T r) {
  const T z = r * r;
  const T p = horner(c, z);
  const T v = std::fma(r * z, p, r);
  return with_sign_of(v, r);
}

// tan r or -cot r from the tangent polynomial at h = r/2 by the double-angle
// formula: tan r = 2t/(1 - t^2), -cot r = (t^2 - 1)/(2t) with t = tan h.
template <class T, int N>
inline T tangent_from_half(const T (&c)[N], T r, bool cotangent) {
  const T h = r * T(0.5);
  const T z = h * h;
  const T q = horner(c, z);
  const T t = std::fma(h * z, q, h);
  const T a = std::fma(t, t, T(-1));
  const T b = t + t;
  // One division of selected operands, so that vector lanes need no branch.
  const T numerator = select(cotangent, a, -b);
  const T denominator = select(cotangent, b, a);
  return numerator / denominator;
}

}  // namespace tembrolix::trig
