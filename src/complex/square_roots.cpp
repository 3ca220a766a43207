// Complex square roots and the kernels of sqrt, sqrt1mx2, sqrt1px2 and
// sqrtx2m1 over complex64 and complex128.
// The slice loop of sqrt vectorises only if the compiler may evaluate both
// arms of the modulus's compare-and-select steps; it may, since no kernel
// reads the floating-point flags.
// The products of two roots are not vectorised in straight-line code: g++
// 12 fuses their alternating a*b - c*d, a*b + c*d pair into vfmaddsub in the
// x86-64-v3 clones even with contraction off.
#pragma GCC optimize("no-trapping-math", "no-tree-slp-vectorize")
#include "complex/square_roots.hpp"

namespace tembrolix {

using complex_roots::principal_root;

ComplexParts<double> complex_sqrt(double a, double b) { return principal_root<double, true>(a, b); }
ComplexParts<float> complex_sqrt_float32(float a, float b) { return principal_root<float, true>(a, b); }

ComplexParts<double> complex_sqrt1mx2(double x, double y) { return complex_roots::sqrt1mx2_of(x, y); }
ComplexParts<double> complex_sqrt1px2(double x, double y) { return complex_roots::sqrt1px2_of(x, y); }
ComplexParts<double> complex_sqrtx2m1(double x, double y) { return complex_roots::sqrtx2m1_of(x, y); }
ComplexParts<float> complex_sqrt1mx2_float32(float x, float y) { return complex_roots::sqrt1mx2_of(x, y); }
ComplexParts<float> complex_sqrt1px2_float32(float x, float y) { return complex_roots::sqrt1px2_of(x, y); }
ComplexParts<float> complex_sqrtx2m1_float32(float x, float y) { return complex_roots::sqrtx2m1_of(x, y); }

namespace {

// What the slice loop saw: a NaN result, and a root of finite parts with an
// infinite part (its modulus overflowed; the element is redone).
constexpr unsigned saw_nan = 1;
constexpr unsigned saw_overflow = 2;

// The root of every element by the plain formula, branch-free so that the
// loop vectorises; both clones do the same IEEE operations per element. The
// elements are read and written as interleaved (re, im) parts, the layout
// std::complex guarantees.
template <class T>
[[gnu::always_inline]] inline unsigned root_slice(const std::complex<T>* x, std::complex<T>* r, std::size_t count) {
  const T* __restrict in = reinterpret_cast<const T*>(x);
  T* __restrict res = reinterpret_cast<T*>(r);
  unsigned nan_seen = 0;
  unsigned overflow_seen = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const T a = in[2 * i];
    const T b = in[2 * i + 1];
    const ComplexParts<T> c = principal_root<T, false>(a, b);
    res[2 * i] = c.re;
    res[2 * i + 1] = c.im;
    nan_seen |= static_cast<unsigned>(c.re != c.re) | static_cast<unsigned>(c.im != c.im);
    const bool finite_in = is_finite_bits(a) & is_finite_bits(b);
    const bool finite_out = is_finite_bits(c.re) & is_finite_bits(c.im);
    overflow_seen |= static_cast<unsigned>(finite_in & !finite_out);
  }
  return (nan_seen ? saw_nan : 0u) | (overflow_seen ? saw_overflow : 0u);
}

TEMBROLIX_VECTOR_CLONES unsigned root_slice_complex128(const complex128* x, complex128* r, std::size_t count) {
  return root_slice<double>(x, r, count);
}
TEMBROLIX_VECTOR_CLONES unsigned root_slice_complex64(const complex64* x, complex64* r, std::size_t count) {
  return root_slice<float>(x, r, count);
}

template <class T>
bool sqrt_kernel(const SliceOrScalar<std::complex<T>>* operands, std::size_t count, OutputVector<std::complex<T>>& out,
                 unsigned (*slice)(const std::complex<T>*, std::complex<T>*, std::size_t)) {
  const SliceOrScalar<std::complex<T>>& z = operands[0];
  if (z.is_scalar()) {
    const ComplexParts<T> c = principal_root<T, true>(z.value.real(), z.value.imag());
    const std::complex<T> v(c.re, c.im);
    std::complex<T>* r = out.append(count);
    for (std::size_t i = 0; i < count; ++i) r[i] = v;
    return count == 0 || !is_nan(v) || is_nan(z.value);
  }
  const std::complex<T>* x = z.first(count);
  std::complex<T>* r = out.append(count);
  const unsigned seen = slice(x, r, count);
  if (seen & saw_overflow) {
    for (std::size_t i = 0; i < count; ++i) {
      const T a = x[i].real();
      const T b = x[i].imag();
      if (std::isfinite(a) && std::isfinite(b) && !(std::isfinite(r[i].real()) && std::isfinite(r[i].imag()))) {
        const ComplexParts<T> c = principal_root<T, true>(a, b);
        r[i] = stored(c);
      }
    }
  }
  return !(seen & saw_nan) || nan_rule_rescan(r, operands, 1, count);
}

}  // namespace

bool sqrt_kernel_complex64(const void*, const SliceOrScalar<complex64>* operands, std::size_t count,
                           OutputVector<complex64>& out) {
  return sqrt_kernel<float>(operands, count, out, root_slice_complex64);
}
bool sqrt_kernel_complex128(const void*, const SliceOrScalar<complex128>* operands, std::size_t count,
                            OutputVector<complex128>& out) {
  return sqrt_kernel<double>(operands, count, out, root_slice_complex128);
}

using complex_kernels::once_plain;

TEMBROLIX_DEFINE_COMPLEX_KERNELS(sqrt1mx2, once_plain, complex_roots::sqrt1mx2_of)
TEMBROLIX_DEFINE_COMPLEX_KERNELS(sqrt1px2, once_plain, complex_roots::sqrt1px2_of)
TEMBROLIX_DEFINE_COMPLEX_KERNELS(sqrtx2m1, once_plain, complex_roots::sqrtx2m1_of)

}  // namespace tembrolix
