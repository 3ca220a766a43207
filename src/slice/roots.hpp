// Roots: sqrt (the IEEE square root), cbrt (an estimate from the bit pattern
// and Newton steps for the reciprocal cube root), hypot and sqrt1px2 (both
// terms scaled by a power of two taken from the larger magnitude, so that
// nothing overflows or underflows in between), sqrt1mx2 and sqrtx2m1 (the
// difference of squares factored).
#pragma once

#include "exp_log.hpp"

namespace tembrolix {

namespace roots_detail {

inline constexpr double third = 0x1.5555555555555p-2;
inline constexpr double four_thirds = 0x1.5555555555555p+0;
inline constexpr double two_thirds = 0x1.5555555555555p-1;
// bits(y0) ~ K * 2^12 - bits(b)/3, the classic integer estimate of b^(-1/3).
inline constexpr double cbrt_magic = 1499661097332631.0;

// b^(1/3) for b positive, normal and finite in float64, with `steps` Newton
// steps for y = b^(-1/3) and one final correction of c = b y^2.
template <int Steps>
TEMBROLIX_ELEMENT double cbrt_positive(double b) {
  using F = FloatFormat<double>;
  const double fraction = field_to_float<double>(to_bits(b) >> 12);
  const double t = std::fma(fraction, -third, cbrt_magic);
  const std::uint64_t n = to_bits(t + F::integer_magic);
  double y = from_bits<double>(n << 12);
  for (int i = 0; i < Steps; ++i) {
    const double w = (b * y) * (y * y);
    y = std::fma(w, -third, four_thirds) * y;
  }
  double c = y * (b * y);
  c = std::fma(c * -two_thirds, std::fma(c, y, -1.0), c);
  return c;
}

// Finite and non-zero, on the bits of a non-negative value.
TEMBROLIX_ELEMENT bool finite_nonzero(double a) {
  return to_bits(a) - 1 < FloatFormat<double>::largest_finite_bits;
}

// The scale factors of hypot for the larger magnitude M (normal, finite or
// not): t = 2^(1 - E) brings M into [2, 4), u = 2^(E - 1) undoes it.
template <class T>
struct HypotScale {
  T t;
  T u;
};

template <class T>
TEMBROLIX_ELEMENT HypotScale<T> hypot_scale(T m) {
  using F = FloatFormat<T>;
  const FloatBits<T> e = to_bits(m) >> F::fraction_bits;
  const FloatBits<T> all_ones = F::exponent_mask;
  return {from_bits<T>((all_ones - e) << F::fraction_bits), from_bits<T>((e - 1) << F::fraction_bits)};
}

template <class T>
struct HypotFloor;
template <>
struct HypotFloor<double> {
  static constexpr double value = 0x1p-1021;
};
template <>
struct HypotFloor<float> {
  static constexpr float value = 0x1p-125f;
};

}  // namespace roots_detail

TEMBROLIX_ELEMENT double cbrt_of(double x) {
  using namespace roots_detail;
  const double a = std::fabs(x);
  const bool small = a < 0x1p-1022;
  const double b = small ? a * 0x1p54 : a;
  const double factor = small ? 0x1p-18 : 1.0;
  const double c = cbrt_positive<3>(b);
  const double value = finite_nonzero(a) ? factor * c : a;
  return std::copysign(value, x);
}

// float32 subnormals are normal in float64: no prescale, two Newton steps.
TEMBROLIX_ELEMENT float cbrt_of(float x) {
  using namespace roots_detail;
  const double a = std::fabs(static_cast<double>(x));
  const double c = cbrt_positive<2>(a);
  const double value = finite_nonzero(a) ? c : a;
  return std::copysign(static_cast<float>(value), x);
}

// sqrt(x^2 + y^2), +inf when either is infinite, even beside a NaN.
template <class T>
TEMBROLIX_ELEMENT T hypot_of(T x, T y) {
  using namespace roots_detail;
  using F = FloatFormat<T>;
  const T ax = std::fabs(x);
  const T ay = std::fabs(y);
  T m = ax > ay ? ax : ay;
  m = m < HypotFloor<T>::value ? HypotFloor<T>::value : m;
  const HypotScale<T> scale = hypot_scale(m);
  const T xs = ax * scale.t;
  const T ys = ay * scale.t;
  const T value = std::sqrt(std::fma(xs, xs, ys * ys)) * scale.u;
  const bool infinite = to_bits(ax) == F::infinity_bits || to_bits(ay) == F::infinity_bits;
  return infinite ? F::infinity : value;
}

// hypot(x, 1); the larger magnitude is at least 1 (a NaN x gives 1 there).
template <class T>
TEMBROLIX_ELEMENT T sqrt1px2_of(T x) {
  using namespace roots_detail;
  using F = FloatFormat<T>;
  const T a = std::fabs(x);
  const T m = a > T(1) ? a : T(1);
  const HypotScale<T> scale = hypot_scale(m);
  const T at = a * scale.t;
  const T value = std::sqrt(std::fma(at, at, scale.t * scale.t)) * scale.u;
  return a == F::infinity ? F::infinity : value;
}

template <class T>
TEMBROLIX_ELEMENT T sqrt1mx2_of(T x) {
  return std::sqrt((T(1) - x) * (x + T(1)));
}

// sqrt((|x| - 1)(|x| + 1)) with the sign of x; where the product overflows,
// the root rounds to |x|.
template <class T>
TEMBROLIX_ELEMENT T sqrtx2m1_of(T x) {
  using F = FloatFormat<T>;
  const T a = std::fabs(x);
  const T q = (a - T(1)) * (a + T(1));
  const T value = q == F::infinity ? a : std::sqrt(q);
  return std::copysign(value, x);
}

template <class T>
TEMBROLIX_ELEMENT T sqrt_of(T x) {
  return std::sqrt(x);
}

// Chunk kernels (environment ignored): cbrt, hypot and sqrt1px2 always true,
// sqrt, sqrt1mx2 and sqrtx2m1 by the NaN rule.
TEMBROLIX_DECLARE_UNARY_KERNELS(sqrt)
TEMBROLIX_DECLARE_UNARY_KERNELS(cbrt)
TEMBROLIX_DECLARE_UNARY_KERNELS(sqrt1mx2)
TEMBROLIX_DECLARE_UNARY_KERNELS(sqrt1px2)
TEMBROLIX_DECLARE_UNARY_KERNELS(sqrtx2m1)

bool hypot_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                          OutputVector<double>& out);
bool hypot_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                          OutputVector<float>& out);
bool hypot_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                          OutputVector<float16>& out);
bool hypot_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                          const void* environment);

}  // namespace tembrolix
