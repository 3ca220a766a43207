// Complex log-gamma, gamma and binomial coefficient: the scalar entry points
// and the gamma and binom kernels; the steps are in complex_gamma_core.hpp,
// the loggamma kernels in complex_loggamma_kernels.cpp.

// The kernels are built for the baseline processor and for x86-64-v3 (where
// fma is an instruction, not a library call), each with every routine
// inlined; both give the same bits. No SLP vectorisation: g++ would pair the
// products of a complex multiplication into vfmaddsub, contraction off or not.
#pragma GCC optimize("no-tree-slp-vectorize")
#include "complex/complex_gamma.hpp"

#include <cmath>
#include <limits>

#include "complex/complex_core.hpp"
#include "complex/complex_gamma_core.hpp"

namespace tembrolix {

using namespace loggamma_detail;

ComplexParts<double> complex_loggamma(double x, double y) { return loggamma_of(x, y); }
ComplexParts<float> complex_loggamma(float x, float y) { return loggamma_of(x, y); }
ComplexParts<double> loggamma_stirling(double x, double y) { return stirling_of(x, y); }
ComplexParts<float> loggamma_stirling(float x, float y) { return stirling_of(x, y); }

namespace {

template <class T>
bool is_complex_pole(ComplexParts<T> z) {
  return z.re <= T(0) && z.re == std::trunc(z.re) && z.im == T(0);
}

template <class T>
std::complex<T> gamma_element(std::complex<T> z) {
  const ComplexParts<T> l = loggamma_of(z.real(), z.imag());
  return stored(complex_exp(l.re, l.im));
}

// e^(ln Γ(n + 1) - ln Γ(k + 1) - ln Γ(n - k + 1)); +0 where k + 1 or
// n - k + 1 is a pole and n + 1 is not.
template <class T>
std::complex<T> binom_element(std::complex<T> n, std::complex<T> k) {
  const ComplexParts<T> a{n.real() + T(1), n.imag() + T(0)};
  const ComplexParts<T> b{k.real() + T(1), k.imag() + T(0)};
  const ComplexParts<T> c{(n.real() - k.real()) + T(1), (n.imag() - k.imag()) + T(0)};
  const ComplexParts<T> la = loggamma_of(a.re, a.im);
  const ComplexParts<T> lb = loggamma_of(b.re, b.im);
  const ComplexParts<T> lc = loggamma_of(c.re, c.im);
  const ComplexParts<T> r = complex_exp((la.re - lb.re) - lc.re, (la.im - lb.im) - lc.im);
  if (!is_complex_pole(a) && (is_complex_pole(b) || is_complex_pole(c))) return {T(0), T(0)};
  return stored(r);
}

}  // namespace

[[gnu::flatten]] TEMBROLIX_VECTOR_CLONES bool gamma_kernel_complex64(const void*, const SliceOrScalar<complex64>* operands, std::size_t count,
                            OutputVector<complex64>& out) {
  return unary_frame(operands, count, out, gamma_element<float>);
}
[[gnu::flatten]] TEMBROLIX_VECTOR_CLONES bool gamma_kernel_complex128(const void*, const SliceOrScalar<complex128>* operands, std::size_t count,
                             OutputVector<complex128>& out) {
  return unary_frame(operands, count, out, gamma_element<double>);
}
[[gnu::flatten]] TEMBROLIX_VECTOR_CLONES bool binom_kernel_complex64(const void*, const SliceOrScalar<complex64>* operands, std::size_t count,
                            OutputVector<complex64>& out) {
  return binary_frame(operands, count, out, binom_element<float>);
}
[[gnu::flatten]] TEMBROLIX_VECTOR_CLONES bool binom_kernel_complex128(const void*, const SliceOrScalar<complex128>* operands, std::size_t count,
                             OutputVector<complex128>& out) {
  return binary_frame(operands, count, out, binom_element<double>);
}

}  // namespace tembrolix
