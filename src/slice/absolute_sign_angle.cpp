// absolute, sign and angle kernels. The real rules are sign-bit operations;
// the complex modulus is scaled by a power of two so that the sum of squares
// neither overflows nor underflows; the complex angle is the arctan2 rule.
#include "slice/absolute_sign_angle.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <limits>

#include "slice/float16_path.hpp"
#include "slice/inverse_trig.hpp"
#include "slice/lane_bits.hpp"
#include "trig/lane_loops.hpp"

namespace tembrolix {

namespace {

template <class T>
struct Parts;

template <>
struct Parts<double> {
  static constexpr double smallest_scale = 0x1p-1021;
  static constexpr double pi = 0x1.921fb54442d18p+1;
};

template <>
struct Parts<float> {
  static constexpr float smallest_scale = 0x1p-125f;
  static constexpr float pi = 0x1.921fb6p+1f;
};

template <class T>
[[gnu::always_inline]] inline T absolute_element(T x) {
  using U = typename LaneBits<T>::type;
  return std::bit_cast<T>(std::bit_cast<U>(x) & ~LaneBits<T>::sign);
}

// Zeros keep their sign; every NaN becomes the default quiet NaN (stored, not
// generated: x86 arithmetic would give a negative one).
template <class T>
[[gnu::always_inline]] inline T sign_element(T x) {
  const T nan = std::bit_cast<T>(LaneBits<T>::default_nan);
  const T unit = with_sign_of(T(1), x);
  return select(x == 0, x, select(x != x, nan, unit));
}

// arctan2(+0, x) made non-negative: 0 or pi by the sign bit, NaN unsigned.
template <class T>
[[gnu::always_inline]] inline T angle_element(T x) {
  const T turn = select(sign_bit(x), Parts<T>::pi, T(0));
  return select(x != x, absolute_element(x), turn);
}

// The powers of two that bring the larger magnitude M of (a, b) into [2, 4):
// scale = 2^(1-e) and unscale = 2^(e-1) for the exponent e of M, with M
// raised to the smallest exponent whose scale is still a normal number.
template <class T>
struct Scaling {
  T scale;
  T unscale;
};

template <class T>
[[gnu::always_inline]] inline Scaling<T> scaling_for(T aa, T ab) {
  using P = Parts<T>;
  using B = LaneBits<T>;
  using U = typename B::type;
  T m = select(aa > ab, aa, ab);
  m = select(m < P::smallest_scale, P::smallest_scale, m);
  const U e = std::bit_cast<U>(m) & B::exponent;
  return {std::bit_cast<T>(e ^ B::exponent), std::bit_cast<T>(e - B::exponent_unit)};
}

// sqrt of the scaled sum of squares: the real part's square is the fused
// term, the imaginary part's square is rounded first.
template <class T>
[[gnu::always_inline]] inline T scaled_root(T aa, T ab, T scale) {
  const T as = aa * scale;
  const T bs = ab * scale;
  return std::sqrt(std::fma(as, as, bs * bs));
}

// |a + bi|: +inf when a part is infinite, even beside a NaN.
template <class T>
[[gnu::always_inline]] inline T scaled_magnitude(T a, T b) {
  constexpr T inf = std::numeric_limits<T>::infinity();
  const T aa = std::fabs(a);
  const T ab = std::fabs(b);
  const Scaling<T> s = scaling_for(aa, ab);
  const T magnitude = scaled_root(aa, ab, s.scale) * s.unscale;
  return select((aa == inf) | (ab == inf), inf, magnitude);
}

// Before the division of sign, an infinite part counts as 1 and every other
// part, NaN included, as 0, each with its own sign.
template <class T>
[[gnu::always_inline]] inline void replace_infinite_parts(T& re, T& im) {
  constexpr T inf = std::numeric_limits<T>::infinity();
  const bool re_inf = std::fabs(re) == inf;
  const bool im_inf = std::fabs(im) == inf;
  const bool any = re_inf | im_inf;
  const T re_unit = with_sign_of(select(re_inf, T(1), T(0)), re);
  const T im_unit = with_sign_of(select(im_inf, T(1), T(0)), im);
  re = select(any, re_unit, re);
  im = select(any, im_unit, im);
}

inline complex128 sign_element(complex128 z) {
  double re = z.real();
  double im = z.imag();
  replace_infinite_parts(re, im);
  const double aa = std::fabs(re);
  const double ab = std::fabs(im);
  const Scaling<double> s = scaling_for(aa, ab);
  const double root = scaled_root(aa, ab, s.scale);
  const double r = root * s.unscale;
  if (r == 0) return z;
  if (r == std::numeric_limits<double>::infinity() && std::isfinite(re) && std::isfinite(im)) {
    // The modulus of a huge z rounds above the largest float64, though z/|z|
    // is an ordinary number: divide the scaled parts by their root instead.
    return {(re * s.scale) / root, (im * s.scale) / root};
  }
  return {re / r, im / r};
}

// complex64: the modulus in float64 without scaling (no float32 pair can
// overflow or underflow it there), rounded once to float32.
inline complex64 sign_element(complex64 z) {
  float re = z.real();
  float im = z.imag();
  replace_infinite_parts(re, im);
  const double dr = re;
  const double di = im;
  const double root = std::sqrt(dr * dr + di * di);
  const float r = static_cast<float>(root);
  if (r == 0) return z;
  if (r == std::numeric_limits<float>::infinity() && std::isfinite(re) && std::isfinite(im)) {
    // |z| rounds above the largest float32: divide by the float64 root.
    return {static_cast<float>(dr / root), static_cast<float>(di / root)};
  }
  return {re / r, im / r};
}

template <class T>
struct Absolute {
  T operator()(T x) const { return absolute_element(x); }
  template <class C>
  auto operator()(std::complex<C> z) const {
    return scaled_magnitude(z.real(), z.imag());
  }
};
template <class T>
struct Sign {
  T operator()(T x) const { return sign_element(x); }
};
template <class T>
struct Angle {
  T operator()(T x) const { return angle_element(x); }
  template <class C>
  auto operator()(std::complex<C> z) const {
    return inverse_trig::arctan2_element(z.imag(), z.real());
  }
};

// All of these except the complex sign are always true.
TEMBROLIX_VECTOR_CLONES void absolute_lanes_float64(const SliceOrScalar<double>* a, std::size_t n,
                                                    OutputVector<double>& out) {
  trig::map_unary_lanes(a, n, out, Absolute<double>{});
}
TEMBROLIX_VECTOR_CLONES void absolute_lanes_float32(const SliceOrScalar<float>* a, std::size_t n,
                                                    OutputVector<float>& out) {
  trig::map_unary_lanes(a, n, out, Absolute<float>{});
}
TEMBROLIX_VECTOR_CLONES void absolute_lanes_complex128(const SliceOrScalar<complex128>* a, std::size_t n,
                                                       OutputVector<double>& out) {
  trig::map_unary_lanes(a, n, out, Absolute<double>{});
}
TEMBROLIX_VECTOR_CLONES void absolute_lanes_complex64(const SliceOrScalar<complex64>* a, std::size_t n,
                                                      OutputVector<float>& out) {
  trig::map_unary_lanes(a, n, out, Absolute<float>{});
}
TEMBROLIX_VECTOR_CLONES void sign_lanes_float64(const SliceOrScalar<double>* a, std::size_t n,
                                                OutputVector<double>& out) {
  trig::map_unary_lanes(a, n, out, Sign<double>{});
}
TEMBROLIX_VECTOR_CLONES void sign_lanes_float32(const SliceOrScalar<float>* a, std::size_t n,
                                                OutputVector<float>& out) {
  trig::map_unary_lanes(a, n, out, Sign<float>{});
}
TEMBROLIX_VECTOR_CLONES void angle_lanes_float64(const SliceOrScalar<double>* a, std::size_t n,
                                                 OutputVector<double>& out) {
  trig::map_unary_lanes(a, n, out, Angle<double>{});
}
TEMBROLIX_VECTOR_CLONES void angle_lanes_float32(const SliceOrScalar<float>* a, std::size_t n,
                                                 OutputVector<float>& out) {
  trig::map_unary_lanes(a, n, out, Angle<float>{});
}
TEMBROLIX_VECTOR_CLONES void angle_lanes_complex128(const SliceOrScalar<complex128>* a, std::size_t n,
                                                    OutputVector<double>& out) {
  trig::map_unary_lanes(a, n, out, Angle<double>{});
}
TEMBROLIX_VECTOR_CLONES void angle_lanes_complex64(const SliceOrScalar<complex64>* a, std::size_t n,
                                                   OutputVector<float>& out) {
  trig::map_unary_lanes(a, n, out, Angle<float>{});
}

// float16 magnitudes as bit operations. The float32 round trip that the
// other float16 kernels take gives the same bits save for one thing:
// widening quiets a signalling NaN, so a NaN gets its quiet bit here too.
[[gnu::always_inline]] inline std::uint16_t absolute_bits_float16(std::uint16_t b) {
  const std::uint16_t m = b & 0x7fff;
  return m > 0x7c00 ? static_cast<std::uint16_t>(m | 0x0200) : m;
}

TEMBROLIX_VECTOR_CLONES void absolute_lanes_float16(const SliceOrScalar<float16>* a, std::size_t n,
                                                    OutputVector<float16>& out) {
  float16* r = out.append(n);
  if (a[0].is_scalar()) {
    const float16 v = std::bit_cast<float16>(absolute_bits_float16(std::bit_cast<std::uint16_t>(a[0].value)));
    for (std::size_t i = 0; i < n; ++i) r[i] = v;
    return;
  }
  const float16* x = a[0].first(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint16_t b;
    std::memcpy(&b, x + i, sizeof b);
    b = absolute_bits_float16(b);
    std::memcpy(r + i, &b, sizeof b);
  }
}

// The complex sign follows the NaN rule over both parts; no input without a
// NaN part gives a NaN part, so in practice it is always true.
template <class C>
bool complex_sign(const SliceOrScalar<C>* operands, std::size_t count, OutputVector<C>& out) {
  const C* r = map_unary(operands, count, out, [](C z) { return sign_element(z); });
  return nan_rule(r, operands, 1, count);
}

}  // namespace

bool absolute_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                             OutputVector<double>& out) {
  absolute_lanes_float64(operands, count, out);
  return true;
}
bool absolute_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                             OutputVector<float>& out) {
  absolute_lanes_float32(operands, count, out);
  return true;
}
bool absolute_kernel_complex128(const void*, const SliceOrScalar<complex128>* operands, std::size_t count,
                                OutputVector<double>& out) {
  absolute_lanes_complex128(operands, count, out);
  return true;
}
bool absolute_kernel_complex64(const void*, const SliceOrScalar<complex64>* operands, std::size_t count,
                               OutputVector<float>& out) {
  absolute_lanes_complex64(operands, count, out);
  return true;
}
bool sign_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                         OutputVector<double>& out) {
  sign_lanes_float64(operands, count, out);
  return true;
}
bool sign_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                         OutputVector<float>& out) {
  sign_lanes_float32(operands, count, out);
  return true;
}
bool sign_kernel_complex128(const void*, const SliceOrScalar<complex128>* operands, std::size_t count,
                            OutputVector<complex128>& out) {
  return complex_sign(operands, count, out);
}
bool sign_kernel_complex64(const void*, const SliceOrScalar<complex64>* operands, std::size_t count,
                           OutputVector<complex64>& out) {
  return complex_sign(operands, count, out);
}
bool angle_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                          OutputVector<double>& out) {
  angle_lanes_float64(operands, count, out);
  return true;
}
bool angle_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                          OutputVector<float>& out) {
  angle_lanes_float32(operands, count, out);
  return true;
}
bool angle_kernel_complex128(const void*, const SliceOrScalar<complex128>* operands, std::size_t count,
                             OutputVector<double>& out) {
  angle_lanes_complex128(operands, count, out);
  return true;
}
bool angle_kernel_complex64(const void*, const SliceOrScalar<complex64>* operands, std::size_t count,
                            OutputVector<float>& out) {
  angle_lanes_complex64(operands, count, out);
  return true;
}

bool absolute_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                             const void* environment) {
  return f16_via_f32<1, float, absolute_kernel_float32>(environment, operands, count, out);
}
bool absolute_kernel_float16(const void*, const SliceOrScalar<float16>* operands, std::size_t count,
                             OutputVector<float16>& out) {
  absolute_lanes_float16(operands, count, out);
  return true;
}
TEMBROLIX_FLOAT16_VIA_FLOAT32(sign, 1)
TEMBROLIX_FLOAT16_VIA_FLOAT32(angle, 1)

}  // namespace tembrolix
