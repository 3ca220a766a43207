// polyfromroots: multiply out (x - r) for each root in turn.
//
// With c the coefficients so far and a zero appended on top, one root makes
// c[k] = c[k-1] - r c[k] for k = n down to 1 and c[0] = 0 - r c[0]. Every
// product and difference is rounded on its own (no fused multiply-add), and
// the top coefficient is computed like the others, so it is exactly 1 while
// every root is finite and NaN after an infinite or NaN root. The subtraction
// from +0 makes c[0] = +0.0 where the product is zero.
#include "polynomial/half_arithmetic.hpp"
#include "polynomial/polynomial.hpp"

namespace tembrolix {
namespace {

// The downward loop reads c[k-1] before the step k-1 overwrites it, so every
// step sees the old values and the compiler may vectorise over k.
template <class T>
[[gnu::always_inline]] inline std::vector<T> polyfromroots_real(std::span<const T> roots) {
  std::vector<T> c(roots.size() + 1, T(0));
  c[0] = T(1);
  for (std::size_t n = 1; n <= roots.size(); ++n) {
    const T r = roots[n - 1];
    T* p = c.data();
    for (std::size_t k = n; k >= 1; --k) p[k] = p[k - 1] - r * p[k];
    p[0] = T(0) - r * p[0];
  }
  return c;
}

}  // namespace

std::vector<float16> polyfromroots_kernel_float16(std::span<const float16> roots) {
  std::vector<float16> c(roots.size() + 1, float16(0));
  c[0] = float16(1);
  for (std::size_t n = 1; n <= roots.size(); ++n) {
    const float16 r = roots[n - 1];
    for (std::size_t k = n; k >= 1; --k) c[k] = half::sub(c[k - 1], half::mul(r, c[k]));
    c[0] = half::sub(float16(0), half::mul(r, c[0]));
  }
  return c;
}

[[gnu::target_clones("default", "arch=x86-64-v3")]] std::vector<float> polyfromroots_kernel_float32(
    std::span<const float> roots) {
  return polyfromroots_real(roots);
}

[[gnu::target_clones("default", "arch=x86-64-v3")]] std::vector<double> polyfromroots_kernel_float64(
    std::span<const double> roots) {
  return polyfromroots_real(roots);
}

// Complex products as (a.re b.re - a.im b.im, a.im b.re + a.re b.im), each of
// the four products rounded separately.
std::vector<complex128> polyfromroots_kernel_complex128(std::span<const complex128> roots) {
  std::vector<complex128> c(roots.size() + 1, complex128(0.0, 0.0));
  c[0] = complex128(1.0, 0.0);
  auto minus_product = [](complex128 above, complex128 r, complex128 ck) {
    const double p_re = r.real() * ck.real() - r.imag() * ck.imag();
    const double p_im = r.imag() * ck.real() + r.real() * ck.imag();
    return complex128(above.real() - p_re, above.imag() - p_im);
  };
  for (std::size_t n = 1; n <= roots.size(); ++n) {
    const complex128 r = roots[n - 1];
    for (std::size_t k = n; k >= 1; --k) c[k] = minus_product(c[k - 1], r, c[k]);
    c[0] = minus_product(complex128(0.0, 0.0), r, c[0]);
  }
  return c;
}

}  // namespace tembrolix
