// The tolerant comparisons. Each ufunc composes the ordered IEEE comparison
// with near = both finite and |x - y| <= ct max(|x|, |y|):
//
//   equal          x == y or near          not_equal      not (x == y or near)
//   less           x < y and not near      less_equal     x <= y or near
//   greater        x > y and not near      greater_equal  x >= y or near
//
// With ct == 0 near can only hold where x == y (differences of distinct
// finite values are never zero, subnormals being kept), so the exact path is
// the plain IEEE comparison. Every step is branch-free, so the compiler turns
// the position loops into compare masks; the float32 kernels round ct to
// float32 after the zero test.
#include "slice/tolerant_compare.hpp"

#include <cmath>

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
[[gnu::always_inline]] inline bool real_comparison(const void* environment, const SliceOrScalar<T>* operands,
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
  TEMBROLIX_VECTOR_CLONES __attribute__((flatten)) bool ufunc##_kernel_float64(                              \
      const void* environment, const SliceOrScalar<double>* operands, std::size_t count, OutputVector<bool>& out) { \
    return real_comparison<Comparison::ufunc, double>(environment, operands, count, out);                    \
  }                                                                                                           \
  TEMBROLIX_VECTOR_CLONES __attribute__((flatten)) bool ufunc##_kernel_float32(                              \
      const void* environment, const SliceOrScalar<float>* operands, std::size_t count, OutputVector<bool>& out) { \
    return real_comparison<Comparison::ufunc, float>(environment, operands, count, out);                     \
  }                                                                                                           \
  bool ufunc##_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count, \
                              OutputVector<bool>& out) {                                                      \
    return f16_via_f32<2, bool, ufunc##_kernel_float32>(environment, operands, count, out);                  \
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
