// Complex power z^w = exp(w log z), principal branch, by split parts: the log
// core over the bases, the products with the exponents slice-wise, the exp
// core over the products. Elements where that route is unusable or not exact
// are recomputed one at a time: a zero exponent, a zero base, a real base
// with a real exponent whose power is real, a tiny base, and any result with
// an infinite or NaN part.
#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

#include "complex/complex_core.hpp"
#include "complex/split_driver.hpp"
#include "complex/split_parts.hpp"
#include "slice/power.hpp"

namespace tembrolix {

namespace {

double real_power(double x, double u) { return power_element_float64(x, u); }
float real_power(float x, float u) { return power_element_float32(x, u); }

template <class T>
constexpr T power_tiny = sizeof(T) == 8 ? T(0x1p-970) : T(0x1p-103f);

template <class T>
bool finite(T x) {
  return std::fabs(x) <= std::numeric_limits<T>::max();
}

// Which recomputation an element needs, in the order the rules take effect.
enum class Redo { none, zero_exponent, zero_base, real, scalar };

// Tests are IEEE comparisons: == 0 holds for both zeros; x >= 0 for -0;
// u == trunc(u) for every integer and for +-inf, not for NaN; u > 0 fails
// for NaN.
template <class T>
Redo redo_rule(T x, T y, T u, T v, T er, T ei) {
  const bool zero_exponent = (u == T(0)) & (v == T(0));
  const bool zero_base = (x == T(0)) & (y == T(0)) & (u > T(0));
  const bool real = (y == T(0)) & (v == T(0)) & ((x >= T(0)) | (u == std::trunc(u)));
  const bool tiny = std::fmax(std::fabs(x), std::fabs(y)) < power_tiny<T>;
  const bool not_finite = !(finite(er) & finite(ei));
  if (zero_exponent) return Redo::zero_exponent;
  if (zero_base) return Redo::zero_base;
  if (real) return Redo::real;
  if (tiny | not_finite) return Redo::scalar;
  return Redo::none;
}

template <class T>
ComplexParts<T> power_scalar_route(T x, T y, T u, T v) {
  switch (redo_rule(x, y, u, v, T(0), T(0))) {
    case Redo::zero_exponent:
      return {T(1), T(0)};
    case Redo::zero_base:
      return {T(0), T(0)};
    case Redo::real:
      return {real_power(x, u), T(0)};
    default:
      break;
  }
  const ComplexParts<T> l = complex_log(x, y);
  return complex_exp(u * l.re - v * l.im, u * l.im + v * l.re);
}

// The products t = w log z, each product rounded, then one rounded sum.
// Kept out of the vector clones: g++ would fuse the pair into vfmaddsub.
template <class T>
void exponent_products(const T* wr, const T* wi, const T* lr, const T* li, std::size_t n, T* tr, T* ti) {
  for (std::size_t j = 0; j < n; ++j) {
    tr[j] = wr[j] * lr[j] - wi[j] * li[j];
    ti[j] = wr[j] * li[j] + wi[j] * lr[j];
  }
}

template <class T>
bool power_driver(const SliceOrScalar<std::complex<T>>* operands, std::size_t count,
                  OutputVector<std::complex<T>>& out) {
  const std::size_t start = out.size();
  out.reserve(start + count);
  OutputVector<T> zr, zi, wr, wi, lr, li, tr, ti, er, ei;
  PartsScratch<T> scratch;
  for (std::size_t k = 0; k < count; k += chunk_size) {
    const std::size_t m = std::min(chunk_size, count - k);
    split_driver::split(operands[0], k, m, zr, zi);
    split_driver::split(operands[1], k, m, wr, wi);
    lr.clear();
    li.clear();
    complex_log_parts(zr.data(), zi.data(), m, lr, li, scratch);
    tr.clear();
    ti.clear();
    exponent_products(wr.data(), wi.data(), lr.data(), li.data(), m, tr.append(m), ti.append(m));
    er.clear();
    ei.clear();
    complex_exp_parts(tr.data(), ti.data(), m, er, ei, scratch);
    std::complex<T>* r = out.append(m);
    unsigned any = 0;
    for (std::size_t j = 0; j < m; ++j) {
      r[j] = stored(ComplexParts<T>{er[j], ei[j]});
      any |= static_cast<unsigned>(redo_rule(zr[j], zi[j], wr[j], wi[j], er[j], ei[j]) != Redo::none);
    }
    if (any == 0) continue;
    for (std::size_t j = 0; j < m; ++j)
      if (redo_rule(zr[j], zi[j], wr[j], wi[j], er[j], ei[j]) != Redo::none)
        r[j] = stored(power_scalar_route(zr[j], zi[j], wr[j], wi[j]));
  }
  return nan_rule(out.data() + start, operands, 2, count);
}

}  // namespace

bool power_complex_driver_complex128(const SliceOrScalar<complex128>* operands, std::size_t count,
                                     OutputVector<complex128>& out) {
  return power_driver<double>(operands, count, out);
}

bool power_complex_driver_complex64(const SliceOrScalar<complex64>* operands, std::size_t count,
                                    OutputVector<complex64>& out) {
  return power_driver<float>(operands, count, out);
}

bool power_kernel_complex128(const void* environment, const SliceOrScalar<complex128>* operands,
                             std::size_t count, OutputVector<complex128>& out) {
  return forward_to_driver<complex128, 2, power_complex_driver_complex128>(environment, operands, count, out);
}

bool power_kernel_complex64(const void* environment, const SliceOrScalar<complex64>* operands, std::size_t count,
                            OutputVector<complex64>& out) {
  return forward_to_driver<complex64, 2, power_complex_driver_complex64>(environment, operands, count, out);
}

}  // namespace tembrolix
