// Chunk kernels of arcsin, arccos, arctan and arctan2 over float64, float32
// and float16, and their element rules, which the complex angle shares.
//
// arctan and arctan2 share one arctangent core: reduction of the magnitude to
// [0, tan(pi/8)] by the offsets pi/4 and pi/2, then an odd minimax polynomial.
// arcsin and arccos share one arcsine core: an odd polynomial near zero, and
// beyond 1/2 the half-angle identity arcsin x = pi/2 - 2 arcsin sqrt((1-x)/2).
// Each offset is added as hi + lo parts, so that the constant is carried to
// about twice the working precision.
#pragma once

#include <cmath>
#include <limits>

#include "slice/kernel_frame.hpp"
#include "slice/lane_bits.hpp"
#include "trig/trig_polynomials.hpp"

namespace tembrolix {

bool arctan_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                           OutputVector<double>& out);
bool arctan_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                           OutputVector<float>& out);
bool arctan_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                           OutputVector<float16>& out);

// Operands (y, x): the ordinate first, as NumPy orders them.
bool arctan2_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                            OutputVector<double>& out);
bool arctan2_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                            OutputVector<float>& out);
bool arctan2_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                            OutputVector<float16>& out);

bool arcsin_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                           OutputVector<double>& out);
bool arcsin_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                           OutputVector<float>& out);
bool arcsin_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                           OutputVector<float16>& out);

bool arccos_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                           OutputVector<double>& out);
bool arccos_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                           OutputVector<float>& out);
bool arccos_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                           OutputVector<float16>& out);

bool arctan_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                           const void* environment);
bool arctan2_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                            const void* environment);
bool arcsin_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                           const void* environment);
bool arccos_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                           const void* environment);

namespace inverse_trig {

template <class T>
struct Constants;

template <>
struct Constants<double> {
  static constexpr double pio4_hi = 0x1.921fb54442d18p-1;
  static constexpr double pio4_lo = 0x1.1a62633145c07p-55;
  static constexpr double pio2_hi = 0x1.921fb54442d18p+0;
  static constexpr double pio2_lo = 0x1.1a62633145c07p-54;
  static constexpr double pi_hi = 0x1.921fb54442d18p+1;
  static constexpr double pi_lo = 0x1.1a62633145c07p-53;
  static constexpr double tan_3pi_8 = 0x1.3504f333f9de6p+1;
  static constexpr double tan_pi_8 = 0x1.a827999fcef32p-2;
  // arctan g = g + g^3 P(g^2) on [-tan(pi/8), tan(pi/8)], degree 21.
  static constexpr double arctan[10] = {
      -0x1.5555555555318p-2,  // c1
      0x1.9999999949776p-3,   // c2
      -0x1.249249057e274p-3,  // c3
      0x1.c71c65cffa8e3p-4,   // c4
      -0x1.745bc33a2a31cp-4,  // c5
      0x1.3afc35f656cb2p-4,   // c6
      -0x1.100534592a429p-4,  // c7
      0x1.d255357ad6aa0p-5,   // c8
      -0x1.6518e2cdae84ap-5,  // c9
      0x1.5c5250dd140c4p-6,   // c10
  };
  // arcsin s = s + s z Q(z), z = s^2, on [0, 1/2], degree 25.
  static constexpr double arcsin[12] = {
      0x1.5555555555390p-3,   // d0
      0x1.333333336e7c5p-4,   // d1
      0x1.6db6db427cbe9p-5,   // d2
      0x1.f1c72c38502bfp-6,   // d3
      0x1.6e89f44e224b6p-6,   // d4
      0x1.1c6be0e99018ap-6,   // d5
      0x1.c6fdceddff93ep-7,   // d6
      0x1.8ec2ad593aa42p-7,   // d7
      0x1.abd1d5cdc319cp-8,   // d8
      0x1.3ff31722cac5cp-6,   // d9
      -0x1.09d0d9e08f9a6p-6,  // d10
      0x1.056cae6bbe978p-5,   // d11
  };
};

template <>
struct Constants<float> {
  static constexpr float pio4_hi = 0x1.921fb6p-1f;
  static constexpr float pio4_lo = -0x1.777a5cp-26f;
  static constexpr float pio2_hi = 0x1.921fb6p+0f;
  static constexpr float pio2_lo = -0x1.777a5cp-25f;
  static constexpr float pi_hi = 0x1.921fb6p+1f;
  static constexpr float pi_lo = -0x1.777a5cp-24f;
  static constexpr float tan_3pi_8 = 0x1.3504f4p+1f;
  static constexpr float tan_pi_8 = 0x1.a8279ap-2f;
  static constexpr float arctan[4] = {
      -0x1.555454p-2f,
      0x1.9924bcp-3f,
      -0x1.1c3702p-3f,
      0x1.49e168p-4f,
  };
  static constexpr float arcsin[5] = {
      0x1.5555c8p-3f, 0x1.3301e4p-4f, 0x1.747e4ap-5f, 0x1.8c2838p-6f, 0x1.596d2cp-5f,
  };
};

// arctan t for t >= 0 or NaN. The three reductions are selected, not
// branched: g = -1/t beyond tan(3pi/8), (t - 1)/(t + 1) beyond tan(pi/8),
// t itself otherwise (also for NaN, where both comparisons fail).
template <class T>
[[gnu::always_inline]] inline T arctan_core(T t) {
  using C = Constants<T>;
  const bool far = t > C::tan_3pi_8;
  const bool middle = t > C::tan_pi_8;
  const T numerator = select(far, T(-1), select(middle, t - T(1), t));
  const T denominator = select(far, t, select(middle, t + T(1), T(1)));
  const T g = numerator / denominator;
  const T hi = select(far, C::pio2_hi, select(middle, C::pio4_hi, T(0)));
  const T lo = select(far, C::pio2_lo, select(middle, C::pio4_lo, T(0)));
  const T h = g * g;
  const T p = trig::horner(C::arctan, h);
  const T q = std::fma(g * h, p, g);
  return hi + (lo + q);
}

template <class T>
[[gnu::always_inline]] inline T arctan_element(T x) {
  return with_sign_of(arctan_core(std::fabs(x)), x);
}

// The angle of (x, y) in [-pi, pi] with the sign bit of y. The ratio of the
// smaller to the larger magnitude is at most 1; 0/0 and inf/inf are replaced
// by 0 and 1. A NaN ordinate beside a zero abscissa gives NaN like every
// other NaN operand: the zero ratio is taken only when both magnitudes are 0.
template <class T>
[[gnu::always_inline]] inline T arctan2_element(T y, T x) {
  using C = Constants<T>;
  constexpr T inf = std::numeric_limits<T>::infinity();
  const T m = std::fabs(y);
  const T n = std::fabs(x);
  const bool steep = m > n;
  const T big = select(steep, m, n);
  const T small = select(steep, n, m);
  const bool zero = (big == 0) & (small == 0);
  const bool both_infinite = (m == inf) & (n == inf);
  const T a = select(zero, T(0), select(both_infinite, T(1), small / big));
  T v = arctan_core(a);
  v = select(steep, C::pio2_hi - (v - C::pio2_lo), v);
  v = select(sign_bit(x), C::pi_hi - (v - C::pi_lo), v);
  return with_sign_of(v, y);
}

// The arcsine core: E approximates arcsin s, with s = x for |x| <= 1/2 and
// s = sqrt((1 - |x|)/2) beyond (the outer range); |x| > 1 makes s NaN.
template <class T>
[[gnu::always_inline]] inline bool arcsine_outer(T x) {
  return std::fabs(x) > T(0.5);
}

template <class T>
[[gnu::always_inline]] inline T arcsine_core(T x) {
  using C = Constants<T>;
  const T t = std::fabs(x);
  const bool outer = arcsine_outer(x);
  const T z_outer = (T(1) - t) * T(0.5);
  const T s_outer = std::sqrt(z_outer);
  const T z = select(outer, z_outer, x * x);
  const T s = select(outer, s_outer, x);
  const T p = trig::horner(C::arcsin, z);
  return std::fma(z * s, p, s);
}

template <class T>
[[gnu::always_inline]] inline T arcsin_element(T x) {
  using C = Constants<T>;
  const T e = arcsine_core(x);
  const T outer = with_sign_of(C::pio2_hi - ((e + e) - C::pio2_lo), x);
  return select(arcsine_outer(x), outer, e);
}

template <class T>
[[gnu::always_inline]] inline T arccos_element(T x) {
  using C = Constants<T>;
  const T e = arcsine_core(x);
  const T twice = e + e;
  const T reflected = C::pi_hi - (twice - C::pi_lo);
  const T inner = C::pio2_hi - (e - C::pio2_lo);
  return select(arcsine_outer(x), select(x > 0, twice, reflected), inner);
}

}  // namespace inverse_trig

}  // namespace tembrolix
