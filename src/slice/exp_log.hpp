// Exponentials and logarithms: the scalar cores exp_core, expm1_core and
// log_core (with its split, series and combination steps, which the
// hyperbolic kernels reuse), log1p_core, and the chunk kernels of exp, expm1,
// log, log1p, log2 and log10.
//
// Every core is a straight formula with compare-and-select steps for the
// special values, so that a loop over a slice vectorises and every lane
// computes exactly what the scalar code computes. The float64 cores work in
// float64 and the float32 cores in float32, each with its own constants.
// fma is always spelled out: the library is built with -ffp-contract=off,
// and the roundings below are the ones that fix the results.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernel_frame.hpp"

// Slice loops are marked TEMBROLIX_VECTOR_CLONES (kernel_frame.hpp): both
// clones perform the same IEEE operations in the same order, so the results
// do not depend on the clone.

// Element rules are inlined into the slice loops (and so into each clone).
#define TEMBROLIX_ELEMENT [[gnu::always_inline]] inline

namespace tembrolix {

// ---------------------------------------------------------------------------
// Bits of floating-point values.

template <class T>
using FloatBits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;

template <class T>
TEMBROLIX_ELEMENT FloatBits<T> to_bits(T x) {
  return std::bit_cast<FloatBits<T>>(x);
}

template <class T>
TEMBROLIX_ELEMENT constexpr T from_bits(FloatBits<T> u) {
  return std::bit_cast<T>(u);
}

// Layout and rounding constants of the two binary formats.
template <class T>
struct FloatFormat;

template <>
struct FloatFormat<double> {
  static constexpr int fraction_bits = 52;
  static constexpr std::uint64_t bias = 1023;
  static constexpr std::uint64_t exponent_mask = 0x7ff;
  static constexpr std::uint64_t sign_bit = 0x8000000000000000;
  static constexpr std::uint64_t infinity_bits = 0x7ff0000000000000;
  static constexpr std::uint64_t largest_finite_bits = 0x7fefffffffffffff;
  // The default quiet NaN: sign clear, only the quiet bit of the fraction set
  // (x86 arithmetic would produce the negative one).
  static constexpr std::uint64_t default_nan_bits = 0x7ff8000000000000;
  // Adding 1.5 * 2^52 rounds to an integer (ties to even) and leaves that
  // integer in the low bits of the sum.
  static constexpr double shifter = 0x1.8p52;
  // 2^52: a small unsigned integer or-ed into its fraction is read back exactly.
  static constexpr double integer_magic = 0x1p52;
  static constexpr double smallest_normal = 0x1p-1022;
  static constexpr double infinity = __builtin_inf();
};

template <>
struct FloatFormat<float> {
  static constexpr int fraction_bits = 23;
  static constexpr std::uint32_t bias = 127;
  static constexpr std::uint32_t exponent_mask = 0xff;
  static constexpr std::uint32_t sign_bit = 0x80000000;
  static constexpr std::uint32_t infinity_bits = 0x7f800000;
  static constexpr std::uint32_t largest_finite_bits = 0x7f7fffff;
  static constexpr std::uint32_t default_nan_bits = 0x7fc00000;
  static constexpr float shifter = 0x1.8p23f;
  static constexpr float integer_magic = 0x1p23f;
  static constexpr float smallest_normal = 0x1p-126f;
  static constexpr float infinity = __builtin_inff();
};

template <class T>
inline constexpr T default_nan = std::bit_cast<T>(FloatFormat<T>::default_nan_bits);

// 2^n for an integer-valued n inside the normal exponent range, built in the
// exponent field: n + shifter holds n in its low bits, and the shift drops the
// shifter's own exponent bits.
template <class T>
TEMBROLIX_ELEMENT T pow2(T n) {
  using F = FloatFormat<T>;
  return from_bits<T>((to_bits(n + F::shifter) + F::bias) << F::fraction_bits);
}

// An exponent field (a small unsigned integer) as a float, exactly.
template <class T>
TEMBROLIX_ELEMENT T field_to_float(FloatBits<T> e) {
  using F = FloatFormat<T>;
  return from_bits<T>(to_bits(F::integer_magic) | e) - F::integer_magic;
}

// The biased exponent field of x (sign dropped).
template <class T>
TEMBROLIX_ELEMENT FloatBits<T> exponent_field(T x) {
  using F = FloatFormat<T>;
  return (to_bits(x) >> F::fraction_bits) & F::exponent_mask;
}

// ---------------------------------------------------------------------------
// Constants of the exponential and logarithm cores.

template <class T>
struct ExpLogConstants;

template <>
struct ExpLogConstants<double> {
  static constexpr double inv_ln2 = 0x1.71547652b82fep+0;
  // Cody and Waite: ln 2 in two parts; the high part has trailing zero bits so
  // that k * ln2_hi is exact for every k the clamp allows.
  static constexpr double ln2_hi = 0x1.62e42fefa3000p-1;
  static constexpr double ln2_lo = 0x1.3de6af278ece6p-42;
  static constexpr double clamp = 1100;
  static constexpr double expm1_lower = -40;
  static constexpr double expm1_cap = 1023;
  static constexpr double four_thirds = 0x1.5555555555555p+0;
  static constexpr double prescale = 0x1p64;
  static constexpr double prescale_exponent = 64;
  static constexpr double log1p_cap = 1000;
  static constexpr double log2_factor = 0x1.71547652b82fep+0;
  static constexpr double log10_hi = 0x1.34413509f6000p-2;
  static constexpr double log10_lo = 0x1.9fef311f12b36p-42;
  static constexpr double log10_factor = 0x1.bcb7b1526e50ep-2;
};

template <>
struct ExpLogConstants<float> {
  static constexpr float inv_ln2 = 0x1.715476p+0f;
  static constexpr float ln2_hi = 0x1.62e4p-1f;
  static constexpr float ln2_lo = 0x1.7f7d1cp-20f;
  static constexpr float clamp = 150;
  static constexpr float expm1_lower = -18;
  static constexpr float expm1_cap = 127;
  static constexpr float four_thirds = 0x1.555556p+0f;
  static constexpr float prescale = 0x1p64f;
  static constexpr float prescale_exponent = 64;
  static constexpr float log1p_cap = 100;
  static constexpr float log2_factor = 0x1.715476p+0f;
  // The float64 base-10 constants rounded to float32 (the high part is no
  // split in float32).
  static constexpr float log10_hi = 0x1.344136p-2f;
  static constexpr float log10_lo = 0x1.9fef32p-42f;
  static constexpr float log10_factor = 0x1.bcb7b2p-2f;
};

// e^r on the reduced range, less the leading 1: p = 1 + r * E(r).
TEMBROLIX_ELEMENT double exp_polynomial(double r) {
  double e = std::fma(r, 0x1.27315befe24e0p-22, 0x1.72f78591de3bap-19);
  e = std::fma(r, e, 0x1.a01b59ca14b30p-16);
  e = std::fma(r, e, 0x1.a0197ca6981e2p-13);
  e = std::fma(r, e, 0x1.6c16c0cdd1c7fp-10);
  e = std::fma(r, e, 0x1.1111112c569fep-7);
  e = std::fma(r, e, 0x1.555555558b635p-5);
  e = std::fma(r, e, 0x1.555555554c5bfp-3);
  e = std::fma(r, e, 0x1.ffffffffffe94p-2);
  return std::fma(r, e, 0x1.0000000000019p+0);
}

TEMBROLIX_ELEMENT float exp_polynomial(float r) {
  float e = std::fma(r, 0x1.0e402p-7f, 0x1.573e2ep-5f);
  e = std::fma(r, e, 0x1.555e66p-3f);
  e = std::fma(r, e, 0x1.fffdb6p-2f);
  return std::fma(r, e, 0x1.ffffecp-1f);
}

// (e^r - 1)/r - 1, divided by r: Q(r) with e^r - 1 = r * (1 + r * Q(r)).
TEMBROLIX_ELEMENT double expm1_polynomial(double r) {
  double q = std::fma(r, 0x1.ae644c7e592b7p-26, 0x1.28a27e326dc22p-22);
  q = std::fma(r, q, 0x1.71de8e62bd5d9p-19);
  q = std::fma(r, q, 0x1.a019a6b246a6dp-16);
  q = std::fma(r, q, 0x1.a01a01710717dp-13);
  q = std::fma(r, q, 0x1.6c16c17f29c7cp-10);
  q = std::fma(r, q, 0x1.111111111a24cp-7);
  q = std::fma(r, q, 0x1.555555555211dp-5);
  q = std::fma(r, q, 0x1.5555555555530p-3);
  return std::fma(r, q, 0x1.0000000000005p-1);
}

TEMBROLIX_ELEMENT float expm1_polynomial(float r) {
  float q = std::fma(r, 0x1.6c16a4p-10f, 0x1.123cd6p-7f);
  q = std::fma(r, q, 0x1.555652p-5f);
  q = std::fma(r, q, 0x1.55547ep-3f);
  return std::fma(r, q, 0x1.fffffep-2f);
}

// ---------------------------------------------------------------------------
// Exponential cores.

// e^x * 2^d, d = 0 or -1. The clamp keeps k small enough that the result can
// be scaled by two normal powers of two: overflow gives +inf, and underflow
// happens gradually in the last multiplication alone.
//
// exp_parts_of gives the two factors, head = p 2^j and tail = 2^(k + d - j),
// for callers that multiply another factor in before the last power of two
// (the complex exponential of a large real part, whose e^x overflows while
// e^x cos y does not).
template <class T>
struct ExpParts {
  T head;
  T tail;
};

template <class T>
TEMBROLIX_ELEMENT ExpParts<T> exp_parts_of(T x, T d) {
  using C = ExpLogConstants<T>;
  using F = FloatFormat<T>;
  x = x > C::clamp ? C::clamp : x;
  x = x < -C::clamp ? -C::clamp : x;
  const T k = std::fma(x, C::inv_ln2, F::shifter) - F::shifter;
  T r = std::fma(k, -C::ln2_hi, x);
  r = std::fma(k, -C::ln2_lo, r);
  const T p = std::fma(r, exp_polynomial(r), T(1));
  const T k2 = k + d;
  const T j = std::fma(k2, T(0.5), F::shifter) - F::shifter;
  return {p * pow2(j), pow2(k2 - j)};
}

template <class T>
TEMBROLIX_ELEMENT T exp_core_of(T x, T d) {
  const ExpParts<T> e = exp_parts_of(x, d);
  return e.head * e.tail;
}

TEMBROLIX_ELEMENT double exp_core(double x, int d = 0) { return exp_core_of<double>(x, d); }
TEMBROLIX_ELEMENT float exp_core(float x, int d = 0) { return exp_core_of<float>(x, static_cast<float>(d)); }

// (e^g - 1) * 2^d for g in [-40, C] (float32 [-18, C]), d = 0 or -1. The
// power of two is capped so that m stays finite; the rest of it is applied
// at the end, which also halves the value exactly for d = -1.
template <class T>
TEMBROLIX_ELEMENT T expm1_core_of(T g, T d) {
  using C = ExpLogConstants<T>;
  using F = FloatFormat<T>;
  const T k = std::fma(g, C::inv_ln2, F::shifter) - F::shifter;
  T r = std::fma(k, -C::ln2_hi, g);
  r = std::fma(k, -C::ln2_lo, r);
  const T q = std::fma(expm1_polynomial(r), r, T(1));
  const T t = r * q;
  const T kl = k > C::expm1_cap ? C::expm1_cap : k;
  const T m = pow2(kl);
  const T v = std::fma(t, m, m - T(1));
  return v * pow2((k - kl) + d);
}

TEMBROLIX_ELEMENT double expm1_core(double g, int d = 0) { return expm1_core_of<double>(g, d); }
TEMBROLIX_ELEMENT float expm1_core(float g, int d = 0) { return expm1_core_of<float>(g, static_cast<float>(d)); }

// ---------------------------------------------------------------------------
// Logarithm core, step by step.

template <class T>
struct LogSplit {
  T k;  // the exponent, as a float
  T m;  // x = m * 2^k, m in [0.75, 1.5) for positive finite x
};

// The split of y = x * 2^b: the exponent is read from y * 4/3, so that m
// lands in [0.75, 1.5) and s = (m - 1)/(m + 1) stays within about +-0.17.
template <class T>
TEMBROLIX_ELEMENT LogSplit<T> log_split_scaled(T y, T b) {
  using C = ExpLogConstants<T>;
  using F = FloatFormat<T>;
  const FloatBits<T> e = exponent_field(y * C::four_thirds);
  const T k = (field_to_float<T>(e) - T(F::bias)) - b;
  const T m = from_bits<T>(to_bits(y) - ((e - F::bias) << F::fraction_bits));
  return {k, m};
}

// For w >= 1 or not finite: no prescale.
template <class T>
TEMBROLIX_ELEMENT LogSplit<T> log_split_unscaled(T w) {
  return log_split_scaled(w, T(0));
}

// For any x: arguments below the smallest normal are scaled by 2^64 first.
template <class T>
TEMBROLIX_ELEMENT LogSplit<T> log_split(T x) {
  using C = ExpLogConstants<T>;
  const bool small = x < FloatFormat<T>::smallest_normal;
  const T y = small ? x * C::prescale : x;
  const T b = small ? C::prescale_exponent : T(0);
  return log_split_scaled(y, b);
}

// ln m = 2 atanh s = 2 (s + s^3/3 + ...), with fitted coefficients in place
// of 2/3, 2/5, ...
TEMBROLIX_ELEMENT double log_series(double s) {
  const double z = s * s;
  double p = std::fma(z, 0x1.3a5791d95db39p-3, 0x1.385c5cbc3f50dp-3);
  p = std::fma(z, p, 0x1.7474ba672b05fp-3);
  p = std::fma(z, p, 0x1.c71bfeed5d419p-3);
  p = std::fma(z, p, 0x1.249249bfbe987p-2);
  p = std::fma(z, p, 0x1.99999998c136ep-2);
  p = std::fma(z, p, 0x1.555555555593fp-1);
  return std::fma(s * z, p, s + s);
}

TEMBROLIX_ELEMENT float log_series(float s) {
  const float z = s * s;
  float p = std::fma(z, 0x1.37a754p-2f, 0x1.991d8ap-2f);
  p = std::fma(z, p, 0x1.5555d6p-1f);
  return s * std::fma(p, z, 2.0f);
}

// k ln 2 + L, with ln 2 in two parts.
template <class T>
TEMBROLIX_ELEMENT T log_combine_e(T k, T series) {
  using C = ExpLogConstants<T>;
  return std::fma(k, C::ln2_hi, k * C::ln2_lo + series);
}

template <class T>
TEMBROLIX_ELEMENT T log_combine_2(T k, T series) {
  return k + series * ExpLogConstants<T>::log2_factor;
}

template <class T>
TEMBROLIX_ELEMENT T log_combine_10(T k, T series) {
  using C = ExpLogConstants<T>;
  return std::fma(k, C::log10_hi, std::fma(series, C::log10_factor, k * C::log10_lo));
}

// +inf for +inf, -inf for either zero, the default NaN for everything not >= 0.
template <class T>
TEMBROLIX_ELEMENT T log_special_values(T x, T value) {
  using F = FloatFormat<T>;
  value = x == F::infinity ? F::infinity : value;
  value = x == T(0) ? -F::infinity : value;
  return !(x >= T(0)) ? default_nan<T> : value;
}

enum class LogBase { e, two, ten };

template <class T, LogBase Base>
TEMBROLIX_ELEMENT T log_of(T x) {
  const LogSplit<T> split = log_split(x);
  const T s = (split.m - T(1)) / (split.m + T(1));
  const T series = log_series(s);
  T value;
  if constexpr (Base == LogBase::e) {
    value = log_combine_e(split.k, series);
  } else if constexpr (Base == LogBase::two) {
    value = log_combine_2(split.k, series);
  } else {
    value = log_combine_10(split.k, series);
  }
  return log_special_values(x, value);
}

// The logarithm of a positive normal finite x: log_of without the prescale
// and the special values, which change nothing there.
template <class T, LogBase Base>
TEMBROLIX_ELEMENT T log_of_positive_normal(T x) {
  const LogSplit<T> split = log_split_scaled(x, T(0));
  const T s = (split.m - T(1)) / (split.m + T(1));
  const T series = log_series(s);
  if constexpr (Base == LogBase::e) {
    return log_combine_e(split.k, series);
  } else if constexpr (Base == LogBase::two) {
    return log_combine_2(split.k, series);
  } else {
    return log_combine_10(split.k, series);
  }
}

template <class T>
TEMBROLIX_ELEMENT bool is_positive_normal(T x) {
  using F = FloatFormat<T>;
  constexpr FloatBits<T> smallest = FloatBits<T>{1} << F::fraction_bits;
  return to_bits(x) - smallest < F::infinity_bits - smallest;
}

TEMBROLIX_ELEMENT double log_core(double x) { return log_of<double, LogBase::e>(x); }
TEMBROLIX_ELEMENT float log_core(float x) { return log_of<float, LogBase::e>(x); }

// ln(1 + x): the rounding error of u = x + 1 is carried into the series
// argument, so that no digits of a small x are lost.
template <class T>
TEMBROLIX_ELEMENT T log1p_of(T x) {
  using C = ExpLogConstants<T>;
  using F = FloatFormat<T>;
  const T u = x + T(1);
  const LogSplit<T> split = log_split(u);
  const T kc = split.k > C::log1p_cap ? C::log1p_cap : split.k;
  const T c = (x - (u - T(1))) * pow2(-kc);
  const T s = ((split.m - T(1)) + c) / ((split.m + T(1)) + c);
  T value = log_combine_e(split.k, log_series(s));
  value = !(u >= T(0)) ? default_nan<T> : value;
  value = u == T(0) ? -F::infinity : value;
  const FloatBits<T> bits = to_bits(x);
  const bool keeps_x = (bits & ~F::sign_bit) == 0 || bits == F::infinity_bits;
  return keeps_x ? x : value;
}

TEMBROLIX_ELEMENT double log1p_core(double x) { return log1p_of<double>(x); }
TEMBROLIX_ELEMENT float log1p_core(float x) { return log1p_of<float>(x); }

// e^x - 1 as the expm1 ufunc gives it: below the lower clamp the value is
// that at the clamp (-1 after rounding), and a zero keeps its sign.
template <class T>
TEMBROLIX_ELEMENT T expm1_of(T x) {
  using C = ExpLogConstants<T>;
  T g = x < C::expm1_lower ? C::expm1_lower : x;
  g = g > C::clamp ? C::clamp : g;
  g = g < -C::clamp ? -C::clamp : g;
  const T value = expm1_core_of<T>(g, T(0));
  return x == T(0) ? x : value;
}

// ---------------------------------------------------------------------------
// Chunk kernels (environment ignored), with the float16 drivers behind the
// float16 kernels (float16 data through the float32 kernel of the same ufunc).

#define TEMBROLIX_DECLARE_UNARY_KERNELS(ufunc)                                                                    \
  bool ufunc##_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count, \
                              OutputVector<double>& out);                                                         \
  bool ufunc##_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,  \
                              OutputVector<float>& out);                                                          \
  bool ufunc##_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands,                   \
                              std::size_t count, OutputVector<float16>& out);                                     \
  bool ufunc##_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count,                         \
                              OutputVector<float16>& out, const void* environment);

// exp and expm1 are always true, the logarithms follow the NaN rule.
TEMBROLIX_DECLARE_UNARY_KERNELS(exp)
TEMBROLIX_DECLARE_UNARY_KERNELS(expm1)
TEMBROLIX_DECLARE_UNARY_KERNELS(log)
TEMBROLIX_DECLARE_UNARY_KERNELS(log1p)
TEMBROLIX_DECLARE_UNARY_KERNELS(log2)
TEMBROLIX_DECLARE_UNARY_KERNELS(log10)

// ---------------------------------------------------------------------------
// Shared by the unary kernels of the elementary functions.

namespace elementary_detail {

// A slice loop computes n results and says whether all of them are numbers.
template <class T>
using SliceLoop = bool (*)(const T* x, T* r, std::size_t n);

// The frame of a unary kernel: one loop per operand case, the all-scalar case
// computed once; with the NaN rule, the rescan runs only when a result is NaN.
template <class T>
inline bool run_unary(const SliceOrScalar<T>* operands, std::size_t count, OutputVector<T>& out,
                      SliceLoop<T> loop, T (*element)(T), bool nan_rule) {
  const SliceOrScalar<T>& a = operands[0];
  const std::size_t old_size = out.size();
  bool numbers;
  if (a.is_scalar()) {
    const T v = element(a.value);
    T* r = out.append(count);
    for (std::size_t i = 0; i < count; ++i) r[i] = v;
    numbers = v == v;
  } else {
    const T* x = a.first(count);
    T* r = out.append(count);
    numbers = loop(x, r, count);
  }
  if (!nan_rule || numbers || count == 0) return true;
  return nan_rule_rescan(out.data() + old_size, operands, 1, count);
}

// Whether none of the n values is NaN: an integer test on the bits, folded
// with OR so that it vectorises.
template <class T>
TEMBROLIX_ELEMENT bool all_numbers(const T* r, std::size_t n) {
  using F = FloatFormat<T>;
  FloatBits<T> nan_seen = 0;
  for (std::size_t i = 0; i < n; ++i) nan_seen |= static_cast<FloatBits<T>>((to_bits(r[i]) & ~F::sign_bit) > F::infinity_bits);
  return nan_seen == 0;
}

// Slice loops of a binary rule: both operands slices, or one of them a
// broadcast value.
template <class T>
struct BinarySliceLoops {
  bool (*both)(const T* x, const T* y, T* r, std::size_t n);
  bool (*first_slice)(const T* x, T y, T* r, std::size_t n);
  bool (*second_slice)(T x, const T* y, T* r, std::size_t n);
};

template <class T>
inline bool run_binary(const SliceOrScalar<T>* operands, std::size_t count, OutputVector<T>& out,
                       const BinarySliceLoops<T>& loops, T (*element)(T, T), bool nan_rule) {
  const SliceOrScalar<T>& a = operands[0];
  const SliceOrScalar<T>& b = operands[1];
  const std::size_t old_size = out.size();
  const T* x = a.is_scalar() ? nullptr : a.first(count);
  const T* y = b.is_scalar() ? nullptr : b.first(count);
  T* r = out.append(count);
  bool numbers;
  if (x && y) {
    numbers = loops.both(x, y, r, count);
  } else if (x) {
    numbers = loops.first_slice(x, b.value, r, count);
  } else if (y) {
    numbers = loops.second_slice(a.value, y, r, count);
  } else {
    const T v = element(a.value, b.value);
    for (std::size_t i = 0; i < count; ++i) r[i] = v;
    numbers = v == v;
  }
  if (!nan_rule || numbers || count == 0) return true;
  return nan_rule_rescan(out.data() + old_size, operands, 2, count);
}

}  // namespace elementary_detail

// Defines the slice loop `name` over element type T with the element rule
// `element` (a TEMBROLIX_ELEMENT function), compiled in both clones.
#define TEMBROLIX_UNARY_SLICE_LOOP(name, T, element)                              \
  TEMBROLIX_VECTOR_CLONES bool name(const T* x, T* r, std::size_t n) {            \
    for (std::size_t i = 0; i < n; ++i) r[i] = element(x[i]);                     \
    return ::tembrolix::elementary_detail::all_numbers(r, n);                     \
  }

#define TEMBROLIX_BINARY_SLICE_LOOPS(name, T, element)                                              \
  TEMBROLIX_VECTOR_CLONES bool name##_both(const T* x, const T* y, T* r, std::size_t n) {           \
    for (std::size_t i = 0; i < n; ++i) r[i] = element(x[i], y[i]);                                 \
    return ::tembrolix::elementary_detail::all_numbers(r, n);                                       \
  }                                                                                                 \
  TEMBROLIX_VECTOR_CLONES bool name##_first_slice(const T* x, T y, T* r, std::size_t n) {           \
    for (std::size_t i = 0; i < n; ++i) r[i] = element(x[i], y);                                    \
    return ::tembrolix::elementary_detail::all_numbers(r, n);                                       \
  }                                                                                                 \
  TEMBROLIX_VECTOR_CLONES bool name##_second_slice(T x, const T* y, T* r, std::size_t n) {          \
    for (std::size_t i = 0; i < n; ++i) r[i] = element(x, y[i]);                                    \
    return ::tembrolix::elementary_detail::all_numbers(r, n);                                       \
  }                                                                                                 \
  constexpr ::tembrolix::elementary_detail::BinarySliceLoops<T> name{name##_both, name##_first_slice, \
                                                                      name##_second_slice};

// A logarithm slice loop: the short formula for every position, then the
// full rule (prescale and special values) for the positions that are not
// positive normal numbers, if there are any. Both give the same bits where
// the short one applies.
#define TEMBROLIX_LOG_SLICE_LOOP(name, T, base)                                                     \
  TEMBROLIX_VECTOR_CLONES bool name(const T* x, T* r, std::size_t n) {                              \
    ::tembrolix::FloatBits<T> others = 0;                                                           \
    for (std::size_t i = 0; i < n; ++i) {                                                           \
      r[i] = ::tembrolix::log_of_positive_normal<T, base>(x[i]);                                   \
      others |= static_cast<::tembrolix::FloatBits<T>>(!::tembrolix::is_positive_normal(x[i]));    \
    }                                                                                               \
    if (others == 0) return true;                                                                   \
    for (std::size_t i = 0; i < n; ++i) {                                                           \
      const T full = ::tembrolix::log_of<T, base>(x[i]);                                            \
      r[i] = ::tembrolix::is_positive_normal(x[i]) ? r[i] : full;                                   \
    }                                                                                               \
    return ::tembrolix::elementary_detail::all_numbers(r, n);                                       \
  }

// Defines the float64, float32 and float16 kernels of a unary ufunc from its
// slice loops ufunc##_slice64/32 and scalar routines ufunc##_scalar64/32;
// the defining file includes slice/float16_path.hpp.
#define TEMBROLIX_UNARY_KERNELS(ufunc, nan_rule)                                                            \
  bool ufunc##_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,        \
                              OutputVector<double>& out) {                                                  \
    return run_unary<double>(operands, count, out, ufunc##_slice64, ufunc##_scalar64, nan_rule);            \
  }                                                                                                         \
  bool ufunc##_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,         \
                              OutputVector<float>& out) {                                                   \
    return run_unary<float>(operands, count, out, ufunc##_slice32, ufunc##_scalar32, nan_rule);             \
  }                                                                                                         \
  TEMBROLIX_FLOAT16_VIA_FLOAT32(ufunc, 1)

}  // namespace tembrolix
