// The principal square root of one complex value, and the products of two
// principal roots behind sqrt1mx2, sqrt1px2 and sqrtx2m1 on complex data.
//
// The root follows Kahan (1987, "Branch cuts for complex elementary
// functions"): t = sqrt((|a| + |z|)/2) is formed from halves, so that it
// cannot overflow where |z| does not, and the other part is b/(2t), which
// loses nothing to cancellation. The real part of a root is never negative
// and its imaginary part has the sign of b, so the branch cut along the
// negative real axis follows the sign of a zero imaginary part.
//
// Arguments whose larger part lies below 2^-970 (float32 2^-103) are scaled
// up by 2^106 (2^48) first and the root scaled back by 2^-53 (2^-24), which
// keeps subnormal parts accurate. The float64 modulus is `scaled_hypot`; the
// float32 one is taken in float64 from the widened parts and rounded once.
//
// Where the modulus of finite parts exceeds the largest finite value, both
// parts are taken at a quarter and t doubled: exact powers of two, so the
// result has the bits an unbounded exponent range would give. Only those
// arguments take that route; every other result is the plain formula's.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

#include "complex/complex_core.hpp"
#include "complex/unary_kernels.hpp"
#include "slice/kernel_frame.hpp"
#include "slice/lane_bits.hpp"

namespace tembrolix {

// Principal roots, two parts in and out.
ComplexParts<double> complex_sqrt(double a, double b);
ComplexParts<float> complex_sqrt_float32(float a, float b);

// sqrt(1 - z) sqrt(1 + z), sqrt(1 + iz) sqrt(1 - iz) and sqrt(z - 1) sqrt(z + 1)
// of z = x + iy, each root principal (so not the principal root of the
// product: sqrtx2m1 of a real x < -1 is negative).
ComplexParts<double> complex_sqrt1mx2(double x, double y);
ComplexParts<double> complex_sqrt1px2(double x, double y);
ComplexParts<double> complex_sqrtx2m1(double x, double y);
ComplexParts<float> complex_sqrt1mx2_float32(float x, float y);
ComplexParts<float> complex_sqrt1px2_float32(float x, float y);
ComplexParts<float> complex_sqrtx2m1_float32(float x, float y);

bool sqrt_kernel_complex64(const void* environment, const SliceOrScalar<complex64>* operands, std::size_t count,
                           OutputVector<complex64>& out);
bool sqrt_kernel_complex128(const void* environment, const SliceOrScalar<complex128>* operands, std::size_t count,
                            OutputVector<complex128>& out);
TEMBROLIX_DECLARE_COMPLEX_KERNELS(sqrt1mx2)
TEMBROLIX_DECLARE_COMPLEX_KERNELS(sqrt1px2)
TEMBROLIX_DECLARE_COMPLEX_KERNELS(sqrtx2m1)

namespace complex_roots {

template <class T>
struct RootConstants;

template <>
struct RootConstants<double> {
  static constexpr double tiny = 0x1p-970;
  static constexpr double up = 0x1p106;
  static constexpr double back = 0x1p-53;
};

template <>
struct RootConstants<float> {
  static constexpr float tiny = 0x1p-103f;
  static constexpr float up = 0x1p48f;
  static constexpr float back = 0x1p-24f;
};

// Half the modulus: +inf for an infinite part (even beside a NaN).
[[gnu::always_inline]] inline double half_modulus(double a, double b) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const bool infinite = (std::fabs(a) == inf) | (std::fabs(b) == inf);
  return select(infinite, inf, 0.5 * scaled_hypot(a, b));
}

// float32: the squares in float64 cannot overflow or underflow, so the
// modulus needs no scaling; an infinite part beside a NaN gives NaN here.
[[gnu::always_inline]] inline float half_modulus(float a, float b) {
  const double wa = a;
  const double wb = b;
  return 0.5f * static_cast<float>(std::sqrt(wa * wa + wb * wb));
}

// Half the modulus of (a/4, b/4), for finite parts whose modulus overflows.
inline double quarter_half_modulus(double a, double b) { return 0.5 * scaled_hypot_quarter(a, b); }
inline float quarter_half_modulus(float a, float b) { return half_modulus(a * 0.25f, b * 0.25f); }

// t = sqrt((|a| + |a + ib|)/2), the sum formed from halves.
template <class T>
[[gnu::always_inline]] inline T half_sum_root(T a, T b) {
  return std::sqrt(std::fma(std::fabs(a), T(0.5), half_modulus(a, b)));
}

// The same for finite parts whose modulus overflows: taken of z/4 and
// doubled, which is exact, so t has the bits of an unbounded exponent range.
template <class T>
inline T half_sum_root_of_huge(T a, T b) {
  return T(2) * std::sqrt(std::fma(std::fabs(a * T(0.25)), T(0.5), quarter_half_modulus(a, b)));
}

// The larger magnitude of a and b lies below `tiny`, a NaN beside a number
// being ignored (both NaN: not tiny).
template <class T>
[[gnu::always_inline]] inline bool is_tiny(T a, T b) {
  using C = RootConstants<T>;
  const T fa = std::fabs(a);
  const T fb = std::fabs(b);
  return !(fa >= C::tiny) & !(fb >= C::tiny) & ((fa == fa) | (fb == fb));
}

// The principal root. Without `Overflow`, t of finite parts whose modulus
// overflows comes out infinite (and so does a part of the root); the slice
// loop of the sqrt kernel redoes exactly those elements with `Overflow`.
template <class T, bool Overflow>
[[gnu::always_inline]] inline ComplexParts<T> principal_root(T a, T b) {
  using C = RootConstants<T>;
  constexpr T inf = std::numeric_limits<T>::infinity();
  const bool tiny = is_tiny(a, b);
  const T as = select(tiny, a * C::up, a);
  const T bs = select(tiny, b * C::up, b);
  const T f = select(tiny, C::back, T(1));
  T t = half_sum_root(as, bs);
  if constexpr (Overflow) {
    if (t == inf && std::isfinite(as) && std::isfinite(bs)) t = half_sum_root_of_huge(as, bs);
  }
  const T twice = t + t;
  // A NaN a takes the second form.
  const bool right = as >= T(0);
  const T re = select(right, t, std::fabs(bs) / twice);
  const T im = select(right, bs / twice, with_sign_of(t, bs));
  const bool b_infinite = std::fabs(b) == inf;
  const bool zero = (a == T(0)) & (b == T(0));
  const T re_out = select(b_infinite, inf, select(zero, T(0), re * f));
  const T im_out = select(b_infinite | zero, b, im * f);
  return {re_out, im_out};
}

// The product (r1 + i i1)(r2 + i i2), each of the four products rounded and
// then one subtraction or addition. Where a part overflows although both
// roots are finite, the roots are taken at half and the product scaled back
// by 4 (exact), so that a finite product of huge roots stays finite.
template <class T>
[[gnu::always_inline]] inline ComplexParts<T> product_of_roots(ComplexParts<T> p, ComplexParts<T> q) {
  ComplexParts<T> r{p.re * q.re - p.im * q.im, p.re * q.im + p.im * q.re};
  if (!(std::isfinite(r.re) && std::isfinite(r.im)) && std::isfinite(p.re) && std::isfinite(p.im) &&
      std::isfinite(q.re) && std::isfinite(q.im)) {
    const T pr = p.re * T(0.5), pi = p.im * T(0.5), qr = q.re * T(0.5), qi = q.im * T(0.5);
    if (!std::isfinite(r.re)) r.re = (pr * qr - pi * qi) * T(4);
    if (!std::isfinite(r.im)) r.im = (pr * qi + pi * qr) * T(4);
  }
  return r;
}

template <class T>
[[gnu::always_inline]] inline ComplexParts<T> root(T a, T b) {
  return principal_root<T, true>(a, b);
}

template <class T>
[[gnu::always_inline]] inline ComplexParts<T> sqrt1mx2_of(T x, T y) {
  return product_of_roots(root(T(1) - x, -y), root(T(1) + x, y));
}

template <class T>
[[gnu::always_inline]] inline ComplexParts<T> sqrt1px2_of(T x, T y) {
  return product_of_roots(root(T(1) - y, x), root(T(1) + y, -x));
}

template <class T>
[[gnu::always_inline]] inline ComplexParts<T> sqrtx2m1_of(T x, T y) {
  return product_of_roots(root(x - T(1), y), root(x + T(1), y));
}

}  // namespace complex_roots

}  // namespace tembrolix
