// The tolerant comparisons. Each ufunc composes the ordered IEEE comparison
// with near = both finite and |x - y| <= ct max(|x|, |y|):
//
//   equal          x == y or near          not_equal      not (x == y or near)
//   less           x < y and not near      less_equal     x <= y or near
//   greater        x > y and not near      greater_equal  x >= y or near
//
// With ct == 0 near can only hold where x == y (differences of distinct
// finite values are never zero, subnormals being kept), so the exact path is
// the plain IEEE comparison. Every step is branch-free; the float32 kernels
// round ct to float32 after the zero test.
//
// On processors with AVX2 the float32 and float64 slices run through
// hand-written lanes: the same operations (vmaxpd and vminpd select exactly
// as the scalar `a > b ? a : b` and `a < b ? a : b` do, NaNs included), with
// the lane masks turned into result bytes by movemask and a table instead of
// the compiler's chain of packs and permutes. Elsewhere the compiler
// vectorises the scalar rule itself.
// The kernels never read the floating-point flags, so the compiler may evaluate
// both arms of a select and use the vector rounding instructions for floor.
#pragma GCC optimize("no-trapping-math")
#include "slice/tolerant_compare.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TEMBROLIX_COMPARISON_LANES 1
#endif

#include "slice/float16_path.hpp"
#include "slice/tolerant_common.hpp"

namespace tembrolix {

namespace {

enum class Comparison { equal, not_equal, less, less_equal, greater, greater_equal };

template <Comparison C, class T>
inline bool exact_rule(T x, T y) {
  if constexpr (C == Comparison::equal) return x == y;
  if constexpr (C == Comparison::not_equal) return !(x == y);
  if constexpr (C == Comparison::less) return x < y;
  if constexpr (C == Comparison::less_equal) return x <= y;
  if constexpr (C == Comparison::greater) return x > y;
  if constexpr (C == Comparison::greater_equal) return x >= y;
}

template <Comparison C, class T>
inline bool tolerant_rule(T x, T y, T ct) {
  const bool near = tolerant_near(x, y, ct);
  if constexpr (C == Comparison::equal) return (x == y) | near;
  if constexpr (C == Comparison::not_equal) return !((x == y) | near);
  if constexpr (C == Comparison::less) return (x < y) & !near;
  if constexpr (C == Comparison::less_equal) return (x <= y) | near;
  if constexpr (C == Comparison::greater) return (x > y) & !near;
  if constexpr (C == Comparison::greater_equal) return (x >= y) | near;
}

template <Comparison C, class T>
[[gnu::always_inline]] inline bool generic_comparison(const void* environment, const SliceOrScalar<T>* operands,
                                                      std::size_t count, OutputVector<bool>& out) {
  const double ct = tolerance_of(environment);
  out.reserve(out.size() + count);
  if (ct == 0) {
    map_binary(operands, count, out, [](T x, T y) { return exact_rule<C>(x, y); });
  } else {
    const T c = tolerance_as<T>(ct);
    map_binary(operands, count, out, [c](T x, T y) { return tolerant_rule<C>(x, y, c); });
  }
  return true;
}

#ifdef TEMBROLIX_COMPARISON_LANES

// Result bytes (0 or 1, first lane lowest) of every 4-bit lane mask.
constexpr std::array<std::uint32_t, 16> mask_bytes_4 = [] {
  std::array<std::uint32_t, 16> table{};
  for (unsigned m = 0; m < 16; ++m)
    for (unsigned lane = 0; lane < 4; ++lane) table[m] |= ((m >> lane) & 1u) << (8 * lane);
  return table;
}();

// The AVX comparison predicate of the exact ordered test of C.
template <Comparison C>
constexpr int ordered_predicate = C == Comparison::equal || C == Comparison::not_equal ? _CMP_EQ_OQ
                                  : C == Comparison::less                            ? _CMP_LT_OQ
                                  : C == Comparison::less_equal                      ? _CMP_LE_OQ
                                  : C == Comparison::greater                         ? _CMP_GT_OQ
                                                                                     : _CMP_GE_OQ;

template <Comparison C, bool Tolerant>
__attribute__((target("avx2"))) inline __m256d lanes_float64(__m256d x, __m256d y, __m256d ct) {
  constexpr int ordered = ordered_predicate<C>;
  const __m256d plain = _mm256_cmp_pd(x, y, ordered);
  if constexpr (!Tolerant) {
    return C == Comparison::not_equal ? _mm256_cmp_pd(x, y, _CMP_NEQ_UQ) : plain;
  } else {
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d largest = _mm256_set1_pd(std::numeric_limits<double>::max());
    const __m256d d = _mm256_andnot_pd(sign, _mm256_sub_pd(x, y));
    const __m256d m = _mm256_max_pd(_mm256_andnot_pd(sign, x), _mm256_andnot_pd(sign, y));
    const __m256d t = _mm256_min_pd(_mm256_mul_pd(ct, m), largest);
    const __m256d near = _mm256_cmp_pd(d, t, _CMP_LE_OQ);
    if constexpr (C == Comparison::less || C == Comparison::greater) return _mm256_andnot_pd(near, plain);
    if constexpr (C == Comparison::not_equal) return _mm256_andnot_pd(_mm256_or_pd(plain, near), _mm256_castsi256_pd(_mm256_set1_epi64x(-1)));
    return _mm256_or_pd(plain, near);
  }
}

template <Comparison C, bool Tolerant>
__attribute__((target("avx2"))) inline __m256 lanes_float32(__m256 x, __m256 y, __m256 ct) {
  constexpr int ordered = ordered_predicate<C>;
  const __m256 plain = _mm256_cmp_ps(x, y, ordered);
  if constexpr (!Tolerant) {
    return C == Comparison::not_equal ? _mm256_cmp_ps(x, y, _CMP_NEQ_UQ) : plain;
  } else {
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 largest = _mm256_set1_ps(std::numeric_limits<float>::max());
    const __m256 d = _mm256_andnot_ps(sign, _mm256_sub_ps(x, y));
    const __m256 m = _mm256_max_ps(_mm256_andnot_ps(sign, x), _mm256_andnot_ps(sign, y));
    const __m256 t = _mm256_min_ps(_mm256_mul_ps(ct, m), largest);
    const __m256 near = _mm256_cmp_ps(d, t, _CMP_LE_OQ);
    if constexpr (C == Comparison::less || C == Comparison::greater) return _mm256_andnot_ps(near, plain);
    if constexpr (C == Comparison::not_equal) return _mm256_andnot_ps(_mm256_or_ps(plain, near), _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
    return _mm256_or_ps(plain, near);
  }
}

// Positions [0, count - count % width) in lanes, each operand a slice or
// broadcast; returns how many positions were done. The caller finishes the
// tail with the scalar rule.
template <Comparison C, bool Tolerant, bool XSlice, bool YSlice>
__attribute__((target("avx2"))) std::size_t lanes64(const double* x, const double* y, double xv, double yv, double ct,
                                                    std::size_t count, bool* r) {
  const __m256d c = _mm256_set1_pd(ct);
  const __m256d xb = _mm256_set1_pd(xv), yb = _mm256_set1_pd(yv);
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d a = XSlice ? _mm256_loadu_pd(x + i) : xb;
    const __m256d b = YSlice ? _mm256_loadu_pd(y + i) : yb;
    const std::uint32_t bytes = mask_bytes_4[_mm256_movemask_pd(lanes_float64<C, Tolerant>(a, b, c))];
    std::memcpy(r + i, &bytes, 4);
  }
  return i;
}

template <Comparison C, bool Tolerant, bool XSlice, bool YSlice>
__attribute__((target("avx2"))) std::size_t lanes32(const float* x, const float* y, float xv, float yv, float ct,
                                                    std::size_t count, bool* r) {
  const __m256 c = _mm256_set1_ps(ct);
  const __m256 xb = _mm256_set1_ps(xv), yb = _mm256_set1_ps(yv);
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256 a = XSlice ? _mm256_loadu_ps(x + i) : xb;
    const __m256 b = YSlice ? _mm256_loadu_ps(y + i) : yb;
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_ps(lanes_float32<C, Tolerant>(a, b, c)));
    const std::uint64_t bytes = mask_bytes_4[mask & 15u] | std::uint64_t(mask_bytes_4[mask >> 4]) << 32;
    std::memcpy(r + i, &bytes, 8);
  }
  return i;
}

template <Comparison C, bool Tolerant, class T>
std::size_t run_lanes(const T* x, const T* y, T xv, T yv, T ct, std::size_t count, bool* r) {
  auto pick = [&](auto lanes_tt, auto lanes_ts, auto lanes_st) {
    if (x && y) return lanes_tt(x, y, xv, yv, ct, count, r);
    if (x) return lanes_ts(x, y, xv, yv, ct, count, r);
    return lanes_st(x, y, xv, yv, ct, count, r);
  };
  if constexpr (std::is_same_v<T, double>)
    return pick(lanes64<C, Tolerant, true, true>, lanes64<C, Tolerant, true, false>, lanes64<C, Tolerant, false, true>);
  else
    return pick(lanes32<C, Tolerant, true, true>, lanes32<C, Tolerant, true, false>, lanes32<C, Tolerant, false, true>);
}

bool has_avx2() {
  static const bool present = __builtin_cpu_supports("avx2");
  return present;
}

#endif

template <Comparison C, class T>
bool real_comparison(const void* environment, const SliceOrScalar<T>* operands, std::size_t count,
                     OutputVector<bool>& out) {
#ifdef TEMBROLIX_COMPARISON_LANES
  const SliceOrScalar<T>& a = operands[0];
  const SliceOrScalar<T>& b = operands[1];
  if (has_avx2() && !(a.is_scalar() && b.is_scalar())) {
    const T* x = a.is_scalar() ? nullptr : a.first(count);
    const T* y = b.is_scalar() ? nullptr : b.first(count);
    const double ct = tolerance_of(environment);
    const T c = tolerance_as<T>(ct);
    bool* r = out.append(count);
    const std::size_t done = ct == 0 ? run_lanes<C, false>(x, y, a.value, b.value, c, count, r)
                                     : run_lanes<C, true>(x, y, a.value, b.value, c, count, r);
    for (std::size_t i = done; i < count; ++i) {
      const T xi = x ? x[i] : a.value, yi = y ? y[i] : b.value;
      r[i] = ct == 0 ? exact_rule<C>(xi, yi) : tolerant_rule<C>(xi, yi, c);
    }
    return true;
  }
#endif
  return generic_comparison<C, T>(environment, operands, count, out);
}

template <class T>
inline T modulus(T re, T im) {
  return std::hypot(re, im);  // hypot or hypotf
}

template <class T>
inline bool complex_eq(T ar, T ai, T br, T bi, T ct) {
  if (ai == 0 && bi == 0) return tolerant_eq(ar, br, ct);
  if (is_finite_bits(ar) && is_finite_bits(ai) && is_finite_bits(br) && is_finite_bits(bi)) {
    const T distance = modulus(T(ar - br), T(ai - bi));
    const T ta = modulus(T(ct * ar), T(ct * ai));
    const T tb = modulus(T(ct * br), T(ct * bi));
    return distance <= (ta > tb ? ta : tb);  // neither can be NaN here
  }
  return ar == br && ai == bi;
}

template <bool Equal, class C>
bool complex_comparison(const void* environment, const SliceOrScalar<C>* operands, std::size_t count,
                        OutputVector<bool>& out) {
  using T = typename C::value_type;
  const double ct = tolerance_of(environment);
  out.reserve(out.size() + count);
  if (ct == 0) {
    map_binary(operands, count, out,
               [](C a, C b) { return (a.real() == b.real() && a.imag() == b.imag()) == Equal; });
  } else {
    const T c = tolerance_as<T>(ct);
    map_binary(operands, count, out,
               [c](C a, C b) { return complex_eq(a.real(), a.imag(), b.real(), b.imag(), c) == Equal; });
  }
  return true;
}

}  // namespace

bool complex_tolerant_eq(double ar, double ai, double br, double bi, double ct) {
  return complex_eq(ar, ai, br, bi, ct);
}

bool complex_tolerant_eq(float ar, float ai, float br, float bi, float ct) { return complex_eq(ar, ai, br, bi, ct); }

#define TEMBROLIX_DEFINE_REAL_COMPARISON(ufunc)                                                               \
  bool ufunc##_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,  \
                              OutputVector<bool>& out) {                                                         \
    return real_comparison<Comparison::ufunc, double>(environment, operands, count, out);                      \
  }                                                                                                             \
  bool ufunc##_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,   \
                              OutputVector<bool>& out) {                                                         \
    return real_comparison<Comparison::ufunc, float>(environment, operands, count, out);                       \
  }                                                                                                             \
  bool ufunc##_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count, \
                              OutputVector<bool>& out) {                                                         \
    return f16_via_f32<2, bool, ufunc##_kernel_float32>(environment, operands, count, out);                    \
  }

TEMBROLIX_DEFINE_REAL_COMPARISON(equal)
TEMBROLIX_DEFINE_REAL_COMPARISON(not_equal)
TEMBROLIX_DEFINE_REAL_COMPARISON(less)
TEMBROLIX_DEFINE_REAL_COMPARISON(less_equal)
TEMBROLIX_DEFINE_REAL_COMPARISON(greater)
TEMBROLIX_DEFINE_REAL_COMPARISON(greater_equal)

#undef TEMBROLIX_DEFINE_REAL_COMPARISON

bool equal_kernel_complex64(const void* environment, const SliceOrScalar<complex64>* operands, std::size_t count,
                            OutputVector<bool>& out) {
  return complex_comparison<true>(environment, operands, count, out);
}
bool equal_kernel_complex128(const void* environment, const SliceOrScalar<complex128>* operands, std::size_t count,
                             OutputVector<bool>& out) {
  return complex_comparison<true>(environment, operands, count, out);
}
bool not_equal_kernel_complex64(const void* environment, const SliceOrScalar<complex64>* operands, std::size_t count,
                                OutputVector<bool>& out) {
  return complex_comparison<false>(environment, operands, count, out);
}
bool not_equal_kernel_complex128(const void* environment, const SliceOrScalar<complex128>* operands,
                                 std::size_t count, OutputVector<bool>& out) {
  return complex_comparison<false>(environment, operands, count, out);
}

}  // namespace tembrolix
