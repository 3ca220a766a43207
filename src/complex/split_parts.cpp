// The split-parts drivers of complex sin, cos, sinh, cosh, log and exp and
// the cores they share with the power driver.
#include "complex/split_parts.hpp"

#include <cmath>
#include <complex>
#include <limits>

#include "complex/complex_core.hpp"
#include "complex/split_driver.hpp"
#include "slice/exp_log.hpp"
#include "slice/hyperbolic.hpp"
#include "slice/inverse_trig.hpp"
#include "slice/roots.hpp"
#include "slice/trig.hpp"

namespace tembrolix {

namespace {

template <class T>
struct RealKernels;

template <>
struct RealKernels<double> {
  static constexpr ElementKernel<double> sinh = sinh_kernel_float64;
  static constexpr ElementKernel<double> cosh = cosh_kernel_float64;
  static constexpr ElementKernel<double> sin = sin_kernel_float64;
  static constexpr ElementKernel<double> cos = cos_kernel_float64;
  static constexpr ElementKernel<double> exp = exp_kernel_float64;
  static constexpr ElementKernel<double> log = log_kernel_float64;
  static constexpr ElementKernel<double> log1p = log1p_kernel_float64;
  static constexpr ElementKernel<double> hypot = hypot_kernel_float64;
  static constexpr ElementKernel<double> arctan2 = arctan2_kernel_float64;
};

template <>
struct RealKernels<float> {
  static constexpr ElementKernel<float> sinh = sinh_kernel_float32;
  static constexpr ElementKernel<float> cosh = cosh_kernel_float32;
  static constexpr ElementKernel<float> sin = sin_kernel_float32;
  static constexpr ElementKernel<float> cos = cos_kernel_float32;
  static constexpr ElementKernel<float> exp = exp_kernel_float32;
  static constexpr ElementKernel<float> log = log_kernel_float32;
  static constexpr ElementKernel<float> log1p = log1p_kernel_float32;
  static constexpr ElementKernel<float> hypot = hypot_kernel_float32;
  static constexpr ElementKernel<float> arctan2 = arctan2_kernel_float32;
};

// One real kernel over a slice (or two back to back), into an emptied
// vector; its flag is not needed.
template <class T>
const T* run(ElementKernel<T> kernel, const T* x, std::size_t n, OutputVector<T>& out) {
  out.clear();
  const SliceOrScalar<T> operand = SliceOrScalar<T>::slice(x, n);
  kernel(nullptr, &operand, n, out);
  return out.data();
}

template <class T>
const T* run(ElementKernel<T> kernel, const T* x, const T* y, std::size_t n, OutputVector<T>& out) {
  out.clear();
  const SliceOrScalar<T> operands[2] = {SliceOrScalar<T>::slice(x, n), SliceOrScalar<T>::slice(y, n)};
  kernel(nullptr, operands, n, out);
  return out.data();
}

template <class T>
bool finite(T x) {
  return std::fabs(x) <= std::numeric_limits<T>::max();
}

// The tiny bound below which complex_log rescales its argument.
template <class T>
constexpr T log_tiny = sizeof(T) == 8 ? T(0x1p-970) : T(0x1p-103f);

}  // namespace

// ---------------------------------------------------------------------------
// Cores.

template <class T>
void complex_trig_parts(const T* a, const T* b, std::size_t n, HyperbolicForm mode, OutputVector<T>& first,
                        OutputVector<T>& second, PartsScratch<T>& scratch) {
  using K = RealKernels<T>;
  const T* sh = run(K::sinh, a, n, scratch.k1);
  const T* ch = run(K::cosh, a, n, scratch.k2);
  const T* sn = run(K::sin, b, n, scratch.k3);
  const T* cs = run(K::cos, b, n, scratch.k4);
  T* f = first.append(n);
  T* s = second.append(n);
  // The zero rules keep exact signed zeros where a product would give NaN
  // (0 times an infinite or NaN partner) or lose the sign.
  if (mode == HyperbolicForm::sine) {
    for (std::size_t i = 0; i < n; ++i) {
      f[i] = a[i] == T(0) ? a[i] : sh[i] * cs[i];
      s[i] = b[i] == T(0) ? b[i] : ch[i] * sn[i];
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      f[i] = ch[i] * cs[i];
      const T zero = std::copysign(T(0), a[i]) * std::copysign(T(0), b[i]);
      s[i] = (a[i] == T(0)) | (b[i] == T(0)) ? zero : sh[i] * sn[i];
    }
  }
  // sinh a and cosh a overflow beyond |a| = 710.48 (float32 89.4) while
  // their products with cos b and sin b can still be finite: such parts are
  // formed again as (e^|a|/2) t with the factor t multiplied in before the
  // last power of two. At that size e^-|a| is far below the last bit, so
  // cosh a and |sinh a| are e^|a|/2. Parts that were finite keep their bits.
  unsigned redo = 0;
  for (std::size_t i = 0; i < n; ++i)
    redo |= static_cast<unsigned>(!(finite(f[i]) & finite(s[i])) & finite(a[i]) & finite(b[i]));
  if (redo == 0) return;
  const bool sine = mode == HyperbolicForm::sine;
  for (std::size_t i = 0; i < n; ++i) {
    const T m = std::fabs(a[i]);
    if (!finite(m) || !finite(b[i])) continue;
    const T sign = std::copysign(T(1), a[i]);
    if (!finite(f[i])) f[i] = (sine ? sign : T(1)) * half_exp_times(m, cs[i]);
    if (!finite(s[i])) s[i] = (sine ? T(1) : sign) * half_exp_times(m, sn[i]);
  }
}

template <class T>
void complex_log_parts(const T* re, const T* im, std::size_t n, OutputVector<T>& out_re, OutputVector<T>& out_im,
                       PartsScratch<T>& scratch) {
  using K = RealKernels<T>;
  const T* h = run(K::hypot, re, im, n, scratch.k1);
  const T* l = run(K::log, h, n, scratch.k2);
  scratch.k3.clear();
  T* w = scratch.k3.append(n);
  for (std::size_t i = 0; i < n; ++i) w[i] = std::fma(re[i] - T(1), re[i] + T(1), im[i] * im[i]);
  const T* p = run(K::log1p, w, n, scratch.k4);
  T* r = out_re.append(n);
  // Near the unit circle ln|z| = (1/2) log1p(x^2 + y^2 - 1), with the residue
  // formed by one fused step, keeps the digits that ln hypot would lose.
  for (std::size_t i = 0; i < n; ++i) r[i] = (h[i] > T(0.5)) & (h[i] < T(2)) ? T(0.5) * p[i] : l[i];
  const SliceOrScalar<T> pair[2] = {SliceOrScalar<T>::slice(im, n), SliceOrScalar<T>::slice(re, n)};
  K::arctan2(nullptr, pair, n, out_im);
}

template <class T>
void complex_exp_parts(const T* re, const T* im, std::size_t n, OutputVector<T>& out_re, OutputVector<T>& out_im,
                       PartsScratch<T>& scratch) {
  using K = RealKernels<T>;
  const T* e = run(K::exp, re, n, scratch.k1);
  const T* c = run(K::cos, im, n, scratch.k2);
  const T* s = run(K::sin, im, n, scratch.k3);
  T* r = out_re.append(n);
  T* q = out_im.append(n);
  for (std::size_t i = 0; i < n; ++i) {
    r[i] = e[i] * c[i];
    q[i] = im[i] == T(0) ? im[i] : e[i] * s[i];
  }
}

template void complex_trig_parts<double>(const double*, const double*, std::size_t, HyperbolicForm,
                                         OutputVector<double>&, OutputVector<double>&, PartsScratch<double>&);
template void complex_trig_parts<float>(const float*, const float*, std::size_t, HyperbolicForm,
                                        OutputVector<float>&, OutputVector<float>&, PartsScratch<float>&);
template void complex_log_parts<double>(const double*, const double*, std::size_t, OutputVector<double>&,
                                        OutputVector<double>&, PartsScratch<double>&);
template void complex_log_parts<float>(const float*, const float*, std::size_t, OutputVector<float>&,
                                       OutputVector<float>&, PartsScratch<float>&);
template void complex_exp_parts<double>(const double*, const double*, std::size_t, OutputVector<double>&,
                                        OutputVector<double>&, PartsScratch<double>&);
template void complex_exp_parts<float>(const float*, const float*, std::size_t, OutputVector<float>&,
                                       OutputVector<float>&, PartsScratch<float>&);

// ---------------------------------------------------------------------------
// Drivers.

namespace {

using split_driver::Chunk;

// sinh z and cosh z with (a, b) = (x, y); sin z = -i sinh(iz) and
// cos z = cosh(iz) with (a, b) = (-y, x), iz = -y + ix.
template <class T, HyperbolicForm Mode, bool Rotated>
void trig_chunk(Chunk<T>& c) {
  const T* a = c.re.data();
  const T* b = c.im.data();
  if constexpr (Rotated) {
    c.negated.clear();
    T* neg = c.negated.append(c.m);
    for (std::size_t i = 0; i < c.m; ++i) neg[i] = -c.im[i];
    a = neg;
    b = c.re.data();
  }
  complex_trig_parts(a, b, c.m, Mode, c.first, c.second, c.scratch);
  std::complex<T>* r = c.out.append(c.m);
  for (std::size_t j = 0; j < c.m; ++j) {
    if constexpr (Rotated && Mode == HyperbolicForm::sine) {
      r[j] = stored(ComplexParts<T>{c.second[j], -c.first[j]});
    } else {
      r[j] = stored(ComplexParts<T>{c.first[j], c.second[j]});
    }
  }
}

template <class T>
void log_chunk(Chunk<T>& c) {
  complex_log_parts(c.re.data(), c.im.data(), c.m, c.first, c.second, c.scratch);
  std::complex<T>* r = c.out.append(c.m);
  unsigned redo = 0;
  for (std::size_t j = 0; j < c.m; ++j) {
    r[j] = stored(ComplexParts<T>{c.first[j], c.second[j]});
    const T big = std::fmax(std::fabs(c.re[j]), std::fabs(c.im[j]));
    redo |= static_cast<unsigned>((big < log_tiny<T>) | !(finite(c.first[j]) & finite(c.second[j])));
  }
  if (redo == 0) return;
  for (std::size_t j = 0; j < c.m; ++j) {
    const T big = std::fmax(std::fabs(c.re[j]), std::fabs(c.im[j]));
    if (big < log_tiny<T> || !finite(c.first[j]) || !finite(c.second[j]))
      r[j] = stored(complex_log(c.re[j], c.im[j]));
  }
}

template <class T>
void exp_chunk(Chunk<T>& c) {
  complex_exp_parts(c.re.data(), c.im.data(), c.m, c.first, c.second, c.scratch);
  std::complex<T>* r = c.out.append(c.m);
  unsigned redo = 0;
  for (std::size_t j = 0; j < c.m; ++j) {
    r[j] = stored(ComplexParts<T>{c.first[j], c.second[j]});
    redo |= static_cast<unsigned>(!(finite(c.first[j]) & finite(c.second[j])));
  }
  if (redo == 0) return;
  for (std::size_t j = 0; j < c.m; ++j)
    if (!finite(c.first[j]) || !finite(c.second[j])) r[j] = stored(complex_exp(c.re[j], c.im[j]));
}

}  // namespace

#define TEMBROLIX_SPLIT_DRIVERS(ufunc, chunk128, chunk64)                                                      \
  bool ufunc##_complex_driver_complex128(const SliceOrScalar<complex128>* operands, std::size_t count,        \
                                         OutputVector<complex128>& out) {                                       \
    return split_driver::run_unary<double>(operands, count, out, chunk128);                                    \
  }                                                                                                            \
  bool ufunc##_complex_driver_complex64(const SliceOrScalar<complex64>* operands, std::size_t count,          \
                                        OutputVector<complex64>& out) {                                         \
    return split_driver::run_unary<float>(operands, count, out, chunk64);                                      \
  }                                                                                                            \
  bool ufunc##_kernel_complex128(const void* environment, const SliceOrScalar<complex128>* operands,         \
                                 std::size_t count, OutputVector<complex128>& out) {                            \
    return forward_to_driver<complex128, 1, ufunc##_complex_driver_complex128>(environment, operands, count,   \
                                                                               out);                           \
  }                                                                                                            \
  bool ufunc##_kernel_complex64(const void* environment, const SliceOrScalar<complex64>* operands,           \
                                std::size_t count, OutputVector<complex64>& out) {                              \
    return forward_to_driver<complex64, 1, ufunc##_complex_driver_complex64>(environment, operands, count, out); \
  }

TEMBROLIX_SPLIT_DRIVERS(sinh, (trig_chunk<double, HyperbolicForm::sine, false>),
                        (trig_chunk<float, HyperbolicForm::sine, false>))
TEMBROLIX_SPLIT_DRIVERS(cosh, (trig_chunk<double, HyperbolicForm::cosine, false>),
                        (trig_chunk<float, HyperbolicForm::cosine, false>))
TEMBROLIX_SPLIT_DRIVERS(sin, (trig_chunk<double, HyperbolicForm::sine, true>),
                        (trig_chunk<float, HyperbolicForm::sine, true>))
TEMBROLIX_SPLIT_DRIVERS(cos, (trig_chunk<double, HyperbolicForm::cosine, true>),
                        (trig_chunk<float, HyperbolicForm::cosine, true>))
TEMBROLIX_SPLIT_DRIVERS(log, log_chunk<double>, log_chunk<float>)
TEMBROLIX_SPLIT_DRIVERS(exp, exp_chunk<double>, exp_chunk<float>)

#undef TEMBROLIX_SPLIT_DRIVERS

}  // namespace tembrolix
