// The scalar complex logarithm and exponential and the real building blocks
// that the complex functions share: the modulus `scaled_hypot`, ln(1 + w)
// `log1p_core`, the argument `atan2_core`, the pair `sin_cos_scalar`, and the
// float32 logarithm `log_core_float32`. Each exists for float64 (complex128
// data) and float32 (complex64 data, float32 arithmetic unless said).
//
// Every routine is the element rule of a real kernel or built from them, so
// that a value recomputed here agrees with what the split-parts drivers get
// from the real slice kernels wherever both apply.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "slice/exp_log.hpp"
#include "slice/inverse_trig.hpp"
#include "slice/kernel_frame.hpp"
#include "slice/trig_fast.hpp"
#include "transcendental/log_exp_core.hpp"
#include "trig/trig_scalar.hpp"

namespace tembrolix {

// ---------------------------------------------------------------------------
// Modulus.

// sqrt(a^2 + b^2) with both parts scaled by the power of two s = 2^(1024 - E)
// (E the exponent field of the larger magnitude, clamped below at 2^-1021),
// so that the larger scaled part lies in [1, 2) and the squares neither
// overflow nor underflow; the result is scaled back by u = 2^(E - 1024). Both
// powers are built in the exponent bits. An infinite part gives +inf, also
// beside a NaN.
inline double scaled_hypot(double a, double b) {
  a = std::fabs(a);
  b = std::fabs(b);
  double m = a > b ? a : b;
  m = m < 0x1p-1021 ? 0x1p-1021 : m;
  const std::uint64_t e = (std::bit_cast<std::uint64_t>(m) >> 52) & 0x7ff;
  const double s = std::bit_cast<double>((2047 - e) << 52);
  const double u = std::bit_cast<double>((e - 1) << 52);
  const double as = a * s;
  const double bs = b * s;
  const double h = std::sqrt(std::fma(as, as, bs * bs)) * u;
  constexpr double inf = std::numeric_limits<double>::infinity();
  return (a == inf) | (b == inf) ? inf : h;
}

// Beyond the largest double. The modulus of a finite z can exceed it (up to
// sqrt(2) times), although ln|z| and sqrt|z| are ordinary numbers. Where
// scaled_hypot overflows for finite parts, the modulus is taken of z/4 and
// the factor 4 is put back by the caller (ln 4 added, or sqrt 4 = 2 as a
// factor). Only there: elsewhere scaled_hypot stands as it is, bit for bit.
inline bool hypot_overflowed(double h, double a, double b) {
  return h == std::numeric_limits<double>::infinity() && std::isfinite(a) && std::isfinite(b);
}

inline double scaled_hypot_quarter(double a, double b) { return scaled_hypot(a * 0.25, b * 0.25); }

// |x + iy| as r 2^-c, the form in which complex_log uses it: c = 106 with
// both parts scaled up first when the larger is below 2^-970 (a NaN beside a
// number is ignored in that test), c = -2 where the modulus overflows, else
// c = 0 and r = scaled_hypot(x, y).
struct ScaledModulus {
  double r;
  double c;
};

inline ScaledModulus scaled_modulus(double x, double y) {
  if (std::fmax(std::fabs(x), std::fabs(y)) < 0x1p-970) return {scaled_hypot(x * 0x1p106, y * 0x1p106), 106};
  const double r = scaled_hypot(x, y);
  if (hypot_overflowed(r, x, y)) return {scaled_hypot_quarter(x, y), -2};
  return {r, 0};
}

// ---------------------------------------------------------------------------
// Logarithms: the element rules of the real log and log1p kernels.

inline float log1p_core_float32(float w) { return log1p_core(w); }
inline float log_core_float32(float v) { return log_core(v); }

// ---------------------------------------------------------------------------
// Argument.

// The angle of (x, y) in [-pi, pi] with the sign bit of y: the arctan2
// element rule, except that a zero abscissa beside a NaN ordinate takes the
// ratio 0 (the larger magnitude, x's, is zero), which gives 0 or pi with the
// NaN's sign bit: so ln(+-0 + NaN i) keeps the half plane of its real part.
template <class T>
inline T atan2_core(T y, T x) {
  const T ordinate = (x == T(0)) & (y != y) ? std::copysign(T(0), y) : y;
  return inverse_trig::arctan2_element(ordinate, x);
}

inline float atan2_core_float32(float y, float x) { return atan2_core(y, x); }

// ---------------------------------------------------------------------------
// Sine and cosine of one value: the element rules of the real sin and cos
// kernels (Cody and Waite reduction by the nearest multiple of pi, the odd
// sine polynomial), with exact reduction by trig_scalar beyond 2^23 (float32
// 2^20). Non-finite y gives NaN for both; y = +-0 gives (y, 1).

template <class T>
struct SinCos {
  T sin;
  T cos;
};

inline SinCos<double> sin_cos_scalar(double y) {
  const double a = std::fabs(y);
  if (a > trig::bound && a < std::numeric_limits<double>::infinity())
    return {trig_scalar(trig_sine, y), trig_scalar(trig_cosine, y)};
  return {trig_fast::sin_fast(y), trig_fast::cos_fast(y)};
}

inline SinCos<float> sin_cos_scalar(float y) {
  const float a = std::fabs(y);
  if (a > trig::bound_f && a < std::numeric_limits<float>::infinity())
    return {trig_scalar_float32(trig_sine, y), trig_scalar_float32(trig_cosine, y)};
  return {trig_fast::sin_fast(y), trig_fast::cos_fast(y)};
}

inline SinCos<float> sin_cos_scalar_float32(float y) { return sin_cos_scalar(y); }

// ---------------------------------------------------------------------------
// Exponential scaled by a factor.

// (e^x / 2) t with e^x/2 = (p 2^j) 2^(n - 1 - j) as exp_core forms it, the
// factor t multiplied in before the last power of two: finite wherever the
// product is, although e^x/2 alone overflows beyond x = 710.48 (float32
// 89.4). The complex exponential, sinh and cosh take this route for the
// parts whose plain product overflowed. Beyond the exponent clamp (1100,
// float32 150) e^x t can still be finite for a tiny t (sin y of a tiny y, up
// to x = 1454, float32 192): there the excess d = x - 1100 (exact up to
// twice the clamp) goes into the factor first, as e^d t, which is infinite
// only where the product is.
template <class T>
inline T half_exp_times(T x, T t) {
  constexpr T clamp = ExpLogConstants<T>::clamp;
  if (x > clamp) {
    t *= exp_core(x - clamp);
    x = clamp;
  }
  const ExpParts<T> e = exp_parts_of(x, T(-1));
  return (e.head * t) * e.tail;
}

// ---------------------------------------------------------------------------
// Complex logarithm and exponential.

// ln|z| + i arg z. Near the unit circle (0.5 < |z| < 2) the real part is
// (1/2) log1p((x - 1)(x + 1) + y^2), which keeps the digits that ln|z| would
// lose to cancellation; elsewhere it is ln r - c ln 2 from scaled_modulus.
inline ComplexParts<double> complex_log(double x, double y) {
  using C = ExpLogConstants<double>;
  const ScaledModulus m = scaled_modulus(x, y);
  double re;
  if (m.r > 0.5 && m.r < 2) {
    re = 0.5 * log1p_core(std::fma(x - 1, x + 1, y * y));
  } else {
    re = (log_core(m.r) - m.c * C::ln2_hi) - m.c * C::ln2_lo;
  }
  return {re, atan2_core(y, x)};
}

// float32: the modulus in float64 from the widened parts (no float32 pair
// can overflow or underflow the squares there) and rounded to float32; the
// parts below 2^-103 are scaled up by 2^48 first, so that the rounded modulus
// keeps its digits. A modulus that rounds above the largest float32 for
// finite parts is taken of z/4, with ln 4 added back.
inline ComplexParts<float> complex_log(float x, float y) {
  using C = ExpLogConstants<float>;
  float xs = x;
  float ys = y;
  float c = 0;
  if (std::fmax(std::fabs(x), std::fabs(y)) < 0x1p-103f) {
    xs = x * 0x1p48f;
    ys = y * 0x1p48f;
    c = 48;
  }
  const double dx = xs;
  const double dy = ys;
  const double r = std::sqrt(dx * dx + dy * dy);
  float rf = static_cast<float>(r);
  if (rf == std::numeric_limits<float>::infinity() && std::isfinite(x) && std::isfinite(y)) {
    rf = static_cast<float>(r * 0.25);
    c = -2;
  }
  float re;
  if (rf > 0.5f && rf < 2.0f) {
    re = 0.5f * log1p_core(std::fma(x - 1, x + 1, y * y));
  } else {
    re = (log_core(rf) - c * C::ln2_hi) - c * C::ln2_lo;
  }
  return {re, atan2_core(y, x)};
}

inline ComplexParts<float> complex_log_float32(float x, float y) { return complex_log(x, y); }

// e^x (cos y + i sin y), formed as (e^x / 2)(2 cos y): the doubling goes to
// the trigonometric factor, and a part that still overflows for finite x and
// y is formed again with the factor multiplied in before the last power of
// two (half_exp_times), so that e^x cos y is finite wherever it is
// representable (up to x = 747.8 near y = pi/2). y = +-0 keeps its zero as
// the imaginary part (also beside an infinite or NaN e^x); an infinite x with
// a non-finite y gives (+inf, NaN) or (+0, +-0).
template <class T>
inline ComplexParts<T> complex_exp_of(T x, T y) {
  constexpr T inf = std::numeric_limits<T>::infinity();
  const ExpParts<T> e = exp_parts_of(x, T(-1));
  const T half = e.head * e.tail;
  const SinCos<T> sc = sin_cos_scalar(y);
  const T c2 = T(2) * sc.cos;
  const T s2 = T(2) * sc.sin;
  T re = half * c2;
  T im = half * s2;
  if (std::isfinite(x) && std::isfinite(y)) {
    if (!std::isfinite(re)) re = half_exp_times(x, c2);
    if (!std::isfinite(im)) im = half_exp_times(x, s2);
  }
  if (y == T(0)) im = y;
  if (std::fabs(x) == inf && !std::isfinite(y)) {
    if (x > 0) return {inf, default_nan<T>};
    return {T(0), std::copysign(T(0), y)};
  }
  return {re, im};
}

inline ComplexParts<double> complex_exp(double x, double y) { return complex_exp_of(x, y); }
inline ComplexParts<float> complex_exp(float x, float y) { return complex_exp_of(x, y); }
inline ComplexParts<double> complex_exp_complex128(double x, double y) { return complex_exp_of(x, y); }
inline ComplexParts<float> complex_exp_complex64(float x, float y) { return complex_exp_of(x, y); }

}  // namespace tembrolix
