// The complex log-gamma steps as inline templates, for the kernels that
// evaluate it per element (loggamma, the complex gamma and binomial
// coefficients, the real binomial coefficient), so that each inlines them
// into its own build for the processor.
//
// ln Γ(z) for Re z >= 0.1: shift up by the recurrence Γ(z + 1) = z Γ(z)
// until Re z >= 7 (at most six factors), then the Stirling series with ten
// Bernoulli terms. The principal logarithm of the running product is off by
// 2π whenever the product's argument passes π; those passes are counted
// (with Im z >= 0 every factor turns the product forward by less than π/2)
// and taken off, so the imaginary part is continuous as in SciPy's
// `loggamma` (Hare 1997).
//
// Below 0.1 the reflection
//   ln Γ(z) = ln 2π - πy + iπ(x - 1/2) - ln(1 - e^(2πiz)) - ln Γ(1 - z)
// for y >= 0 needs only e^(2πiz), whose modulus e^(-2πy) is at most 1, so
// nothing overflows for large y (sin πz itself would). Close to the poles
// 1 - e^(2πiz) is formed as
//   -expm1(-2πy) cos 2πx + 2 sin²(πx)  -  i e^(-2πy) sin 2πx,
// which has no cancellation. The conjugate symmetry gives y < 0.
#pragma once

#include <cmath>
#include <limits>

#include "complex/complex_core.hpp"
#include "slice/exp_log.hpp"
#include "special/log_exp_core.hpp"

namespace tembrolix {

namespace loggamma_detail {

template <class T>
struct GammaConstants;

template <>
struct GammaConstants<double> {
  static constexpr double two_pi = 6.283185307179586;
  static constexpr double pi = 3.141592653589793;
  static constexpr double ln_two_pi = 1.8378770664093453;
  static constexpr double half_ln_two_pi = 0.9189385332046728;
  // B_2k / (2k (2k - 1)), k = 1 .. 10.
  static constexpr double stirling[10] = {
      0.08333333333333333,   -0.002777777777777778, 0.0007936507936507937, -0.0005952380952380953,
      0.0008417508417508417, -0.0019175269175269176, 0.00641025641025641,  -0.029550653594771242,
      0.17964437236883057,   -1.3924322169059011,
  };
};

template <>
struct GammaConstants<float> {
  static constexpr float two_pi = 6.2831855f;
  static constexpr float pi = 3.1415927f;
  static constexpr float ln_two_pi = 1.837877f;
  static constexpr float half_ln_two_pi = static_cast<float>(0.9189385332046728);
  static constexpr float stirling[10] = {
      static_cast<float>(0.08333333333333333),   static_cast<float>(-0.002777777777777778),
      static_cast<float>(0.0007936507936507937), static_cast<float>(-0.0005952380952380953),
      static_cast<float>(0.0008417508417508417), static_cast<float>(-0.0019175269175269176),
      static_cast<float>(0.00641025641025641),   static_cast<float>(-0.029550653594771242),
      static_cast<float>(0.17964437236883057),   static_cast<float>(-1.3924322169059011),
  };
};

// (z - 1/2) ln z - z + ln √(2π) + Σ c_k z^(1 - 2k).
template <class T>
ComplexParts<T> stirling_of(T x, T y) {
  using G = GammaConstants<T>;
  const ComplexParts<T> ln_z = complex_log(x, y);
  const T m = std::fma(x, x, y * y);
  const T d = x / m;
  const T e = -y / m;
  const T wr = d * d - e * e;
  const T wi = T(2) * d * e;
  T sr = G::stirling[9];
  T si = 0;
  for (int k = 8; k >= 0; --k) {
    const T pr = sr * wr - si * wi;
    const T pi = sr * wi + si * wr;
    sr = pr + G::stirling[k];
    si = pi;
  }
  const T tr = d * sr - e * si;
  const T ti = e * sr + d * si;
  const T h = x - T(0.5);
  return {tr + (((h * ln_z.re - y * ln_z.im) - x) + G::half_ln_two_pi), ti + ((y * ln_z.re + h * ln_z.im) - y)};
}

// ln Γ(x + iy) for x >= 0.1 (or after reflection, 1 - x > 0.9), y >= 0.
template <class T>
ComplexParts<T> shifted_loggamma(T x, T y) {
  using G = GammaConstants<T>;
  if (x >= T(7) || y >= T(7)) return stirling_of(x, y);
  T pr = x;
  T pi = y;
  T r = x + T(1);
  int crossings = 0;
  bool previous = false;
  while (r < T(7)) {
    const T nr = r * pr - y * pi;
    const T ni = y * pr + r * pi;
    pr = nr;
    pi = ni;
    const bool negative = std::signbit(pi);
    if (negative && !previous) ++crossings;
    previous = negative;
    r = r + T(1);
  }
  const ComplexParts<T> s = stirling_of(r, y);
  const ComplexParts<T> g = complex_log(pr, pi);
  return {s.re - g.re, (s.im - g.im) - static_cast<T>(crossings) * G::two_pi};
}

// x rounded to the nearest integer, halves away from zero.
template <class T>
T round_away(T x) {
  return std::round(x);
}

// ln |Q| and arg Q of Q = 1 - e^(2πiz), z = x + iy, y >= 0, from
// E = (w, v) = e^(2πiz); near the poles (E close to 1) the real part of Q
// comes from expm1 and sin²(πx) instead of 1 - w.
template <class T>
struct LogOneMinus {
  T ln_modulus;
  T argument;
};

inline double modulus_of(double a, double b) { return scaled_hypot(a, b); }
// float32: the modulus in float64 from the float32 parts, rounded once.
inline float modulus_of(float a, float b) {
  const double da = a;
  const double db = b;
  return static_cast<float>(std::sqrt(da * da + db * db));
}

template <class T>
ComplexParts<T> reflected_loggamma(T x, T y) {
  using G = GammaConstants<T>;
  constexpr T inf = std::numeric_limits<T>::infinity();
  // 2πx = t + qπ/2 with |t| <= π/4.
  const T q = round_away(T(4) * x);
  const T t = (x + x + q * T(-0.5)) * G::pi;
  const SinCos<T> st = sin_cos_scalar(t);
  const T j = q - T(4) * std::floor(q / T(4));
  T c2, s2;  // cos 2πx, sin 2πx
  if (j == T(0)) {
    c2 = st.cos, s2 = st.sin;
  } else if (j == T(1)) {
    c2 = -st.sin, s2 = st.cos;
  } else if (j == T(2)) {
    c2 = -st.cos, s2 = -st.sin;
  } else {
    c2 = st.sin, s2 = -st.cos;
  }
  const T u = y * -G::two_pi;
  const T g = exp_core(u);
  const T w = g * c2;
  const T v = g * s2;
  T qr = T(1) - w;
  // Within 1/4 of E = 1 (which only a y below 0.05 and an x within 0.05 of
  // an integer reach) 1 - w cancels; the other form does not.
  if (qr < T(0.25)) {
    const T f = x - round_away(x);
    const T s = sin_cos_scalar(G::pi * f).sin;
    qr = -expm1_of(u) * c2 + T(2) * (s * s);
  }
  T ln_q;
  if (std::fabs(w) != inf && std::fabs(v) != inf && modulus_of(w, v) < T(0.5)) {
    ln_q = T(0.5) * log1p_core(std::fma(-w, -w + T(2), v * v));
  } else {
    ln_q = log_core(modulus_of(qr, v));
  }
  const T arg_q = atan2_core(-v, qr);
  const ComplexParts<T> r = shifted_loggamma(T(1) - x, y);
  return {((G::ln_two_pi - y * G::pi) - ln_q) - r.re, ((x - T(0.5)) * G::pi - arg_q) + r.im};
}

template <class T>
ComplexParts<T> loggamma_of(T x, T y) {
  constexpr T nan = std::numeric_limits<T>::quiet_NaN();
  if (!std::isfinite(x) || !std::isfinite(y) || (x <= T(0) && x == std::trunc(x) && y == T(0))) return {nan, nan};
  const bool conjugate = std::signbit(y);
  const T ay = std::fabs(y);
  ComplexParts<T> l = x >= T(0.1) ? shifted_loggamma(x, ay) : reflected_loggamma(x, ay);
  if (conjugate) l.im = -l.im;
  return l;
}

}  // namespace loggamma_detail

}  // namespace tembrolix
