// fmax and fmin: maximumNumber and minimumNumber of IEEE 754-2019 (a NaN
// loses to a number, -0 counts as smaller than +0, a signalling NaN is made
// quiet first), the signed maximum and minimum for int64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel_frame.hpp"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace tembrolix {

namespace detail {

inline std::uint64_t float_bits(double x) {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}
inline std::uint32_t float_bits(float x) {
  std::uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}
inline double from_bits(std::uint64_t u) {
  double x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}
inline float from_bits(std::uint32_t u) {
  float x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

}  // namespace detail

// maximumNumber(a, b). Written as selects without branches, on values that
// are all computed unconditionally, so that loops over it vectorise. Equal
// operands are the same value or two zeros; for zeros the AND of the bits
// clears the sign unless both are -0. When both are NaN the result is a with
// its quiet bit set.
template <class F>
inline F max_num(F a, F b) {
  using Bits = decltype(detail::float_bits(a));
  constexpr Bits quiet = Bits{1} << (sizeof(F) == 8 ? 51 : 22);
  const bool a_nan = a != a;
  const bool b_nan = b != b;
  F r = ((a > b) | b_nan) ? a : b;
  // Computed after r: g++ keeps the loop branch-free in this order only.
  const Bits q = (a_nan & b_nan) ? quiet : Bits{0};
  r = (a == b) ? detail::from_bits(detail::float_bits(a) & detail::float_bits(b)) : r;
  return detail::from_bits(static_cast<Bits>(detail::float_bits(r) | q));
}

// minimumNumber(a, b); for two zeros the OR of the bits keeps a minus sign.
template <class F>
inline F min_num(F a, F b) {
  using Bits = decltype(detail::float_bits(a));
  constexpr Bits quiet = Bits{1} << (sizeof(F) == 8 ? 51 : 22);
  const bool a_nan = a != a;
  const bool b_nan = b != b;
  F r = ((a < b) | b_nan) ? a : b;
  // Computed after r: g++ keeps the loop branch-free in this order only.
  const Bits q = (a_nan & b_nan) ? quiet : Bits{0};
  r = (a == b) ? detail::from_bits(detail::float_bits(a) | detail::float_bits(b)) : r;
  return detail::from_bits(static_cast<Bits>(detail::float_bits(r) | q));
}

#if defined(__x86_64__) && defined(__GNUC__)
// maximumNumber and minimumNumber of two numbers (no NaN) in AVX lanes:
// max(a, b) gives b and max(b, a) gives a on an equal pair, so their AND is
// the rule's AND of the bits (a value with itself, or two zeros); min and OR
// alike. Nothing raises a flag on numbers.
[[gnu::target("avx2")]] inline __m256d max_num_lanes(__m256d a, __m256d b) {
  return _mm256_and_pd(_mm256_max_pd(a, b), _mm256_max_pd(b, a));
}
[[gnu::target("avx2")]] inline __m256 max_num_lanes(__m256 a, __m256 b) {
  return _mm256_and_ps(_mm256_max_ps(a, b), _mm256_max_ps(b, a));
}
[[gnu::target("avx2")]] inline __m256d min_num_lanes(__m256d a, __m256d b) {
  return _mm256_or_pd(_mm256_min_pd(a, b), _mm256_min_pd(b, a));
}
[[gnu::target("avx2")]] inline __m256 min_num_lanes(__m256 a, __m256 b) {
  return _mm256_or_ps(_mm256_min_ps(a, b), _mm256_min_ps(b, a));
}
#endif

// Folds of one value into a running value a (the loops' reduce path).
float16 fmax_pair_float16(float16 a, float16 b);
float16 fmin_pair_float16(float16 a, float16 b);
inline std::int64_t fmax_pair_int64(std::int64_t a, std::int64_t b) { return b > a ? b : a; }
inline std::int64_t fmin_pair_int64(std::int64_t a, std::int64_t b) { return b < a ? b : a; }

// The rules as function objects, for the element kernels and the reductions.
struct MaxNum {
  template <class F>
  F operator()(F a, F b) const { return max_num(a, b); }
};
struct MinNum {
  template <class F>
  F operator()(F a, F b) const { return min_num(a, b); }
};
struct MaxInt {
  std::int64_t operator()(std::int64_t a, std::int64_t b) const { return fmax_pair_int64(a, b); }
};
struct MinInt {
  std::int64_t operator()(std::int64_t a, std::int64_t b) const { return fmin_pair_int64(a, b); }
};

// Element kernels; the flag is always true and the environment is not read.
bool fmax_kernel_int64(const void* environment, const SliceOrScalar<std::int64_t>* operands, std::size_t count,
                       OutputVector<std::int64_t>& out);
bool fmax_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                         OutputVector<float16>& out);
bool fmax_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                         OutputVector<float>& out);
bool fmax_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                         OutputVector<double>& out);
bool fmin_kernel_int64(const void* environment, const SliceOrScalar<std::int64_t>* operands, std::size_t count,
                       OutputVector<std::int64_t>& out);
bool fmin_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                         OutputVector<float16>& out);
bool fmin_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                         OutputVector<float>& out);
bool fmin_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                         OutputVector<double>& out);

namespace detail {

// Whether the float32 and float64 kernels take their AVX2 lanes on this
// processor, and those kernels as processors without AVX2 run them: for the
// tests that compare the two paths.
bool fmax_fmin_lanes_in_use();
void fmax_float32_portable(const SliceOrScalar<float>* operands, std::size_t count, OutputVector<float>& out);
void fmin_float32_portable(const SliceOrScalar<float>* operands, std::size_t count, OutputVector<float>& out);
void fmax_float64_portable(const SliceOrScalar<double>* operands, std::size_t count, OutputVector<double>& out);
void fmin_float64_portable(const SliceOrScalar<double>* operands, std::size_t count, OutputVector<double>& out);

}  // namespace detail

// float16 data widened to float32, the float32 kernel, rounded back (exact).
bool fmax_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                         const void* environment);
bool fmin_float16_driver(const SliceOrScalar<float16>* operands, std::size_t count, OutputVector<float16>& out,
                         const void* environment);

}  // namespace tembrolix
