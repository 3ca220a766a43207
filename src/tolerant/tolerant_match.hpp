// The equality of the search functions (firsts, classes, index_of) and the
// bucket width of tolerant index_of.
//
// Two items match when both are NaN, or they are equal, or both are finite
// and |a - b| <= ct * max(|a|, |b|), evaluated in the element type's own
// arithmetic: float64 in float64, float32 in float32 with ct rounded once to
// float32, float16 with the difference and the product each rounded once to
// float16. Unlike tolerant_eq of the comparison ufuncs, two NaNs match: a
// search groups all NaNs into one class.
#pragma once

#include <bit>
#include <cstdint>

#include "../slice/kernel_frame.hpp"

namespace tembrolix {

// The match of one element type with its tolerance prepared once: the float32
// instance keeps ct rounded to float32, the float16 one ct rounded directly
// from float64 to float16 (a single rounding, not through float32).
template <class T>
struct TolerantMatch;

template <>
struct TolerantMatch<double> {
  double ct;
  explicit TolerantMatch(double tolerance) : ct(tolerance) {}
  bool operator()(double a, double b) const {
    if (a == b) return true;
    if (a != a) return b != b;
    // |a - b| overflowing to infinity never passes; a NaN (an infinity or a
    // NaN operand) fails the ordered comparison.
    const double aa = a < 0 ? -a : a;
    const double ab = b < 0 ? -b : b;
    const double m = aa > ab ? aa : ab;
    const double d = a - b;
    const double ad = d < 0 ? -d : d;
    return aa < __builtin_inf() && ab < __builtin_inf() && ad <= ct * m;
  }
};

template <>
struct TolerantMatch<float> {
  float ct;
  explicit TolerantMatch(double tolerance) : ct(static_cast<float>(tolerance)) {}
  bool operator()(float a, float b) const {
    if (a == b) return true;
    if (a != a) return b != b;
    const float aa = a < 0 ? -a : a;
    const float ab = b < 0 ? -b : b;
    const float m = aa > ab ? aa : ab;
    const float d = a - b;
    const float ad = d < 0 ? -d : d;
    return aa < __builtin_inff() && ab < __builtin_inff() && ad <= ct * m;
  }
};

// float16: the difference of two float16 values and the product of two
// float16 values are exact in float64, so forming them there and converting
// once rounds each exactly once, as float16 arithmetic does.
template <>
struct TolerantMatch<float16> {
  double ct;  // ct rounded to float16, held widened
  explicit TolerantMatch(double tolerance) : ct(static_cast<double>(static_cast<float16>(tolerance))) {}
  bool operator()(float16 a, float16 b) const {
    const std::uint16_t ma = std::bit_cast<std::uint16_t>(a) & 0x7fff;
    const std::uint16_t mb = std::bit_cast<std::uint16_t>(b) & 0x7fff;
    const bool nan_a = ma > 0x7c00, nan_b = mb > 0x7c00;
    if (nan_a || nan_b) return nan_a && nan_b;
    const double wa = static_cast<double>(a), wb = static_cast<double>(b);
    if (wa == wb) return true;
    if (ma == 0x7c00 || mb == 0x7c00) return false;
    const double m = ma > mb ? (wa < 0 ? -wa : wa) : (wb < 0 ? -wb : wb);
    const double d = static_cast<double>(static_cast<float16>(wa - wb));
    const double ad = d < 0 ? -d : d;
    const double bound = static_cast<double>(static_cast<float16>(ct * m));
    return ad <= bound;
  }
};

// tolerant_match of two float16 values given as bit patterns, ct as float64.
bool tolerant_match_float16(std::uint16_t a, std::uint16_t b, double ct);
bool tolerant_match_float32(float a, float b, double ct);
bool tolerant_match_float64(double a, double b, double ct);

// The element types' epsilons, 2^(1 - significand bits).
template <class T>
inline constexpr double search_epsilon = 0;
template <>
inline constexpr double search_epsilon<float16> = 0x1p-10;
template <>
inline constexpr double search_epsilon<float> = 0x1p-23;
template <>
inline constexpr double search_epsilon<double> = 0x1p-52;

// log2 of the bucket width in order keys for tolerant index_of: items that
// match lie within half a bucket of each other, so a lookup needs its own
// bucket and the one on the side of the bucket half it falls in. With
// q = 4 ct / ((1 - ct) eps) ulps of reach, the width is 2 (ceil(q) + 2)
// rounded up to a power of two, at most 2^64. The two additions of 1 are
// rounded one by one (near 2^53 they differ from adding 2 at once).
std::uint32_t bucket_shift(double ct, double eps);

}  // namespace tembrolix
