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
#include "slice/lane_bits.hpp"
#include "slice/trig_fast.hpp"
#include "transcendental/log_exp_core.hpp"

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

// (z - 1/2) ln z - z + ln √(2π) + Σ c_k z^(1 - 2k), given ln z.
template <class T>
[[gnu::always_inline]] inline ComplexParts<T> stirling_from_log(T x, T y, ComplexParts<T> ln_z) {
  using G = GammaConstants<T>;
  const T m = std::fma(x, x, y * y);
  const T d = x / m;
  const T e = -y / m;
  const T wr = d * d - e * e;
  const T wi = T(2) * d * e;
  T sr = G::stirling[9];
  T si = 0;
#pragma GCC unroll 9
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

template <class T>
ComplexParts<T> stirling_of(T x, T y) {
  return stirling_from_log(x, y, complex_log(x, y));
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


// ---------------------------------------------------------------------------
// ln Γ(x + 0i) of a real x, for the real binomial coefficient: the steps of
// loggamma_of(x, +0) with every term that the zero imaginary part makes +0
// or -0 left out where leaving it out keeps the bits (a zero added to a
// non-zero value, a product with a zero part), and with selects instead of
// branches, so that a loop over it vectorises. For x >= 0.1 the imaginary
// part is +0; below, it is the multiple of π that carries the sign.
//
// The zero imaginary part makes: ln z = ln x (the modulus of (x, 0) is |x|
// exactly), the Stirling sum and the shifted product real, e^(2πiz) =
// (cos 2πx, sin 2πx) with |e^(2πiz)| = 1 (so ln|Q| is always the log_core
// form) and expm1(-0) = -0 (so the cancellation-free real part of Q is
// 2 sin²(πx)).
namespace real_detail {

// std::round (halves away from zero) in a form that vectorises: adding the
// largest value below 1/2 with x's sign and truncating, for |x| below the
// point where every value is an integer.
template <class T>
[[gnu::always_inline]] inline T round_half_away(T x) {
  constexpr T below_half = sizeof(T) == 8 ? T(0x1.fffffffffffffp-2) : T(0x1.fffffep-2f);
  constexpr T integral = sizeof(T) == 8 ? T(0x1p52) : T(0x1p23f);
  const T n = std::trunc(x + std::copysign(below_half, x));
  return select(std::fabs(x) < integral, n, x);
}

// complex_log(v, +0).re where v is at least 6, as every argument below is
// (the Stirling argument is at least 7, and the shifted product of x >= 0.1
// is x (x + 1) ... (x + m) with x + m >= 6): the modulus of (v, 0) is v,
// which lies outside the near-one range (0.5, 2) of its log1p form.
template <class T>
[[gnu::always_inline]] inline T real_log(T v) {
  return log_core(v);
}

// stirling_of(x, +0).re.
template <class T>
[[gnu::always_inline]] inline T stirling_real(T x) {
  using G = GammaConstants<T>;
  const T ln_x = real_log(x);
  const T d = x / std::fma(x, x, T(0));
  const T w = d * d;
  T s = G::stirling[9];
#pragma GCC unroll 9
  for (int k = 8; k >= 0; --k) s = s * w + G::stirling[k];
  return d * s + (((x - T(0.5)) * ln_x - x) + G::half_ln_two_pi);
}

// shifted_loggamma(x, +0).re for x >= 0.1: the shift runs its at most six
// factors as selects.
template <class T>
[[gnu::always_inline]] inline T shifted_real(T x) {
  T p = x;
  T r = x + T(1);
#pragma GCC unroll 6
  for (int i = 0; i < 6; ++i) {
    const bool live = r < T(7);
    p = select(live, r * p, p);
    r = select(live, r + T(1), r);
  }
  const bool direct = x >= T(7);
  const T s = stirling_real(select(direct, x, r));
  return select(direct, s, s - real_log(p));
}

template <class T>
[[gnu::always_inline]] inline bool real_pole_or_infinite(T x) {
  return (!(std::fabs(x) < std::numeric_limits<T>::infinity())) | ((x <= T(0)) & (x == std::trunc(x)));
}

}  // namespace real_detail

// loggamma_of(x, +0).re for x >= 0.1 and NaN (the imaginary part is +0, NaN
// for NaN and +inf).
template <class T>
[[gnu::always_inline]] inline T loggamma_real_direct(T x) {
  using namespace real_detail;
  return select(real_pole_or_infinite(x), std::numeric_limits<T>::quiet_NaN(), shifted_real(x));
}

// loggamma_of(x, +0) for x < 0.1.
template <class T>
[[gnu::always_inline]] inline ComplexParts<T> loggamma_real_reflected(T x) {
  using namespace real_detail;
  using G = GammaConstants<T>;
  constexpr T nan = std::numeric_limits<T>::quiet_NaN();
  // 2πx = t + qπ/2; e^(2πix) = (cos 2πx, sin 2πx) by the quadrant j.
  const T q = round_half_away(T(4) * x);
  const T t = (x + x + q * T(-0.5)) * G::pi;
  const T st_sin = trig_fast::sin_fast(t);
  const T st_cos = trig_fast::cos_fast(t);
  const T j = q - T(4) * std::floor(q / T(4));
  const T c2 = select(j == T(0), st_cos, select(j == T(1), -st_sin, select(j == T(2), -st_cos, st_sin)));
  const T s2 = select(j == T(0), st_sin, select(j == T(1), st_cos, select(j == T(2), -st_sin, -st_cos)));
  const T f = x - round_half_away(x);
  const T s = trig_fast::sin_fast(G::pi * f);
  const T one_minus = T(1) - c2;
  const T qr = select(one_minus < T(0.25), T(2) * (s * s), one_minus);
  const T ln_q = log_core(modulus_of(qr, s2));
  const T arg_q = atan2_core(-s2, qr);
  const T shifted = shifted_real(T(1) - x);
  const bool special = real_pole_or_infinite(x);
  return {select(special, nan, (G::ln_two_pi - ln_q) - shifted),
          select(special, nan, ((x - T(0.5)) * G::pi - arg_q) + T(0))};
}

// loggamma_of(x, +0), bit for bit.
template <class T>
[[gnu::always_inline]] inline ComplexParts<T> loggamma_real(T x) {
  if (x < T(0.1)) return loggamma_real_reflected(x);
  const T re = loggamma_real_direct(x);
  return {re, x == x && x != std::numeric_limits<T>::infinity() ? T(0) : std::numeric_limits<T>::quiet_NaN()};
}

}  // namespace loggamma_detail

}  // namespace tembrolix
