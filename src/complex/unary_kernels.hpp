// The unary complex kernels of sqrt1mx2, sqrt1px2, sqrtx2m1, tan, tanh and
// the inverse trigonometric and hyperbolic functions: one element function
// per kernel in the unary frame (results appended, the NaN rule), with the
// kernel's loop built once for the baseline processor and once for
// x86-64-v3. There the fused multiply-adds are instructions instead of calls
// into the C library, with the same roundings. Everything a loop calls is
// inlined into it, since a function built for the baseline alone would not
// be inlined into the x86-64-v3 clone.
#pragma once

#include <complex>
#include <cstddef>

#include "slice/kernel_frame.hpp"

#define TEMBROLIX_DECLARE_COMPLEX_KERNELS(ufunc)                                                        \
  bool ufunc##_kernel_complex64(const void* environment, const SliceOrScalar<complex64>* operands,      \
                                std::size_t count, OutputVector<complex64>& out);                       \
  bool ufunc##_kernel_complex128(const void* environment, const SliceOrScalar<complex128>* operands,    \
                                 std::size_t count, OutputVector<complex128>& out);

// The kernels themselves, calling the loops ufunc_loop64 and ufunc_loop128.
#define TEMBROLIX_COMPLEX_KERNEL_ENTRIES(ufunc)                                                              \
  bool ufunc##_kernel_complex64(const void*, const SliceOrScalar<complex64>* operands, std::size_t count,   \
                                OutputVector<complex64>& out) {                                             \
    return ufunc##_loop64(operands, count, out);                                                             \
  }                                                                                                          \
  bool ufunc##_kernel_complex128(const void*, const SliceOrScalar<complex128>* operands, std::size_t count, \
                                 OutputVector<complex128>& out) {                                           \
    return ufunc##_loop128(operands, count, out);                                                            \
  }

// The kernels ufunc_kernel_complex64 and ufunc_kernel_complex128, whose loop
// is frame(operands, count, out, f) with f(re, im) = element(re, im).
#define TEMBROLIX_DEFINE_COMPLEX_KERNELS(ufunc, frame, element)                                              \
  namespace {                                                                                                \
  TEMBROLIX_VECTOR_CLONES bool ufunc##_loop64(const SliceOrScalar<complex64>* operands, std::size_t count,   \
                                              OutputVector<complex64>& out) {                               \
    return frame(operands, count, out,                                                                       \
                 [](float x, float y) __attribute__((always_inline)) { return element(x, y); });             \
  }                                                                                                          \
  TEMBROLIX_VECTOR_CLONES bool ufunc##_loop128(const SliceOrScalar<complex128>* operands, std::size_t count, \
                                               OutputVector<complex128>& out) {                             \
    return frame(operands, count, out,                                                                       \
                 [](double x, double y) __attribute__((always_inline)) { return element(x, y); });           \
  }                                                                                                          \
  }                                                                                                          \
  TEMBROLIX_COMPLEX_KERNEL_ENTRIES(ufunc)

// The same with a plain form of the function for slices (see plain_slices).
#define TEMBROLIX_DEFINE_COMPLEX_KERNELS_WITH_PLAIN_FORM(ufunc, frame, plain, element)                      \
  namespace {                                                                                                \
  TEMBROLIX_VECTOR_CLONES bool ufunc##_loop64(const SliceOrScalar<complex64>* operands, std::size_t count,   \
                                              OutputVector<complex64>& out) {                               \
    return frame(                                                                                            \
        operands, count, out, [](float x, float y) __attribute__((always_inline)) { return plain(x, y); },   \
        [](float x, float y) __attribute__((always_inline)) { return element(x, y); });                      \
  }                                                                                                          \
  TEMBROLIX_VECTOR_CLONES bool ufunc##_loop128(const SliceOrScalar<complex128>* operands, std::size_t count, \
                                               OutputVector<complex128>& out) {                             \
    return frame(                                                                                            \
        operands, count, out, [](double x, double y) __attribute__((always_inline)) { return plain(x, y); }, \
        [](double x, double y) __attribute__((always_inline)) { return element(x, y); });                    \
  }                                                                                                          \
  }                                                                                                          \
  TEMBROLIX_COMPLEX_KERNEL_ENTRIES(ufunc)

namespace tembrolix::complex_kernels {

// A broadcast value is computed once. With `Rotated`, f is applied to
// iz = -y + ix and its result u + iv stored as v - iu (arctan z =
// -i arctanh(iz), arcsinh z = -i arcsin(iz)); the NaN rule still looks at z.
template <bool Rotated, class T, class F>
[[gnu::always_inline]] inline bool once(const SliceOrScalar<std::complex<T>>* operands, std::size_t count,
                                        OutputVector<std::complex<T>>& out, F f) {
  const std::complex<T>* r = map_unary(operands, count, out, [f](std::complex<T> z) __attribute__((always_inline)) {
    if constexpr (Rotated) {
      const ComplexParts<T> c = f(-z.imag(), z.real());
      return stored(ComplexParts<T>{c.im, -c.re});
    } else {
      return stored(f(z.real(), z.imag()));
    }
  });
  return nan_rule(r, operands, 1, count);
}

template <class T, class F>
[[gnu::always_inline]] inline bool once_plain(const SliceOrScalar<std::complex<T>>* operands, std::size_t count,
                                              OutputVector<std::complex<T>>& out, F f) {
  return once<false>(operands, count, out, f);
}

template <class T, class F>
[[gnu::always_inline]] inline bool once_rotated(const SliceOrScalar<std::complex<T>>* operands, std::size_t count,
                                                OutputVector<std::complex<T>>& out, F f) {
  return once<true>(operands, count, out, f);
}

// Parts below which the plain form of arcsin, arccos and arccosh (no
// overflow routes) gives the bits of the full one: for |z| < 2^1020.5
// (float32 2^124.5) no root, product of roots or combination of their parts
// comes near the largest finite value.
template <class T>
struct PlainLimit;
template <>
struct PlainLimit<double> {
  static constexpr double value = 0x1p1020;
};
template <>
struct PlainLimit<float> {
  static constexpr float value = 0x1p124f;
};

// A slice runs the plain form, branch-free, over every element, so that the
// loop vectorises; elements with a part at or beyond the limit, infinite or
// NaN, are then redone by the full form, and so is the NaN rule's rescan
// where any was. A broadcast value takes the full form once.
template <bool Rotated, class T, class Plain, class Full>
[[gnu::always_inline]] inline bool plain_slices_of(const SliceOrScalar<std::complex<T>>* operands, std::size_t count,
                                                   OutputVector<std::complex<T>>& out, Plain plain, Full full) {
  const SliceOrScalar<std::complex<T>>& z = operands[0];
  if (z.is_scalar()) return once<Rotated>(operands, count, out, full);
  const std::complex<T>* x = z.first(count);
  std::complex<T>* r = out.append(count);
  const T* __restrict in = reinterpret_cast<const T*>(x);
  T* __restrict res = reinterpret_cast<T*>(r);
  constexpr T limit = PlainLimit<T>::value;
  unsigned nan_seen = 0;
  unsigned beyond = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const T a = in[2 * i];
    const T b = in[2 * i + 1];
    ComplexParts<T> c;
    if constexpr (Rotated) {
      const ComplexParts<T> u = plain(-b, a);
      c = {u.im, -u.re};
    } else {
      c = plain(a, b);
    }
    res[2 * i] = c.re;
    res[2 * i + 1] = c.im;
    nan_seen |= static_cast<unsigned>(c.re != c.re) | static_cast<unsigned>(c.im != c.im);
    beyond |= static_cast<unsigned>(!(std::fabs(a) < limit)) | static_cast<unsigned>(!(std::fabs(b) < limit));
  }
  if (beyond) {
    for (std::size_t i = 0; i < count; ++i) {
      const T a = x[i].real();
      const T b = x[i].imag();
      if (std::fabs(a) < limit && std::fabs(b) < limit) continue;
      if constexpr (Rotated) {
        const ComplexParts<T> u = full(-b, a);
        r[i] = stored(ComplexParts<T>{u.im, -u.re});
      } else {
        r[i] = stored(full(a, b));
      }
    }
  }
  return !(nan_seen | beyond) || nan_rule_rescan(r, operands, 1, count);
}

template <class T, class Plain, class Full>
[[gnu::always_inline]] inline bool plain_slices(const SliceOrScalar<std::complex<T>>* operands, std::size_t count,
                                                OutputVector<std::complex<T>>& out, Plain plain, Full full) {
  return plain_slices_of<false>(operands, count, out, plain, full);
}

template <class T, class Plain, class Full>
[[gnu::always_inline]] inline bool plain_slices_rotated(const SliceOrScalar<std::complex<T>>* operands,
                                                        std::size_t count, OutputVector<std::complex<T>>& out,
                                                        Plain plain, Full full) {
  return plain_slices_of<true>(operands, count, out, plain, full);
}

// The function is applied at every position, a broadcast value included.
template <class T, class F>
[[gnu::always_inline]] inline bool every_position(const SliceOrScalar<std::complex<T>>* operands, std::size_t count,
                                                  OutputVector<std::complex<T>>& out, F f) {
  const SliceOrScalar<std::complex<T>>& z = operands[0];
  const std::complex<T>* x = z.is_scalar() ? nullptr : z.first(count);
  std::complex<T>* r = out.append(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::complex<T> v = x ? x[i] : z.value;
    r[i] = stored(f(v.real(), v.imag()));
  }
  return nan_rule(r, operands, 1, count);
}

}  // namespace tembrolix::complex_kernels
