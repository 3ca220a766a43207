// Complex arcsin, arccos, arccosh and arctanh, and the kernels of arcsin,
// arccos, arctan, arcsinh, arccosh and arctanh over complex64 and complex128.
// No straight-line vectorising here: g++ 12 fuses an alternating pair
// a*b - c*d, a*b + c*d into vfmaddsub in the x86-64-v3 clones even with
// contraction off. The slice loops vectorise (no such pair in them), which
// needs the compiler to evaluate both arms of the compare-and-select steps;
// it may, since no kernel reads the floating-point flags.
#pragma GCC optimize("no-trapping-math", "no-tree-slp-vectorize")
#include "complex/inverse_functions.hpp"

#include <cmath>
#include <limits>

#include "complex/square_roots.hpp"
#include "complex/unary_kernels.hpp"
#include "slice/exp_log.hpp"
#include "slice/hyperbolic.hpp"

namespace tembrolix {

namespace {

using complex_roots::principal_root;

template <class T>
[[gnu::always_inline]] inline bool all_finite(ComplexParts<T> p, ComplexParts<T> q) {
  return std::isfinite(p.re) && std::isfinite(p.im) && std::isfinite(q.re) && std::isfinite(q.im);
}

// arcsinh(4v) for |v| beyond 2^52: the large-argument branch of the real
// arcsinh, ln(2 |4v|), with the 4 added to the exponent.
template <class T>
[[gnu::always_inline]] inline T arcsinh_of_quadruple(T v) {
  const LogSplit<T> split = log_split_unscaled(std::fabs(v));
  const T series = log_series((split.m - T(1)) / (split.m + T(1)));
  return std::copysign(log_combine_e(split.k + T(3), series), v);
}

// fma(a, b, -+ c d), the combination of the parts of the two roots p and q
// that feeds an arcsinh or an arctangent. For |z| beyond the largest finite
// value it can overflow while the roots are finite; `Mended` then takes it
// with every factor halved, a quarter of the value, exactly. Without
// `Mended` (the plain form, for arguments that cannot overflow) it is the
// formula alone.
template <class T>
struct Combination {
  T value;
  T quarter;
  bool overflowed;
};

template <bool Mended, bool Subtract, class T>
[[gnu::always_inline]] inline Combination<T> combine(T a, T b, T c, T d, ComplexParts<T> p, ComplexParts<T> q) {
  const T cd = c * d;
  const T value = std::fma(a, b, Subtract ? -cd : cd);
  if constexpr (Mended) {
    if (!std::isfinite(value) && all_finite(p, q)) {
      const T h = T(0.5);
      const T cd4 = (c * h) * (d * h);
      return {value, std::fma(a * h, b * h, Subtract ? -cd4 : cd4), true};
    }
  }
  return {value, value, false};
}

template <class T>
[[gnu::always_inline]] inline T arcsinh_of_combination(const Combination<T>& c) {
  return c.overflowed ? arcsinh_of_quadruple(c.quarter) : arcsinh_of(c.value);
}

template <class T, bool Mended = true>
[[gnu::always_inline]] inline ComplexParts<T> arcsin_of(T x, T y) {
  const ComplexParts<T> p = principal_root<T, Mended>(T(1) - x, -y);
  const ComplexParts<T> q = principal_root<T, Mended>(T(1) + x, y);
  const Combination<T> u = combine<Mended, true>(p.re, q.re, p.im, q.im, p, q);
  const Combination<T> w = combine<Mended, true>(p.re, q.im, q.re, p.im, p, q);
  const T re = u.overflowed ? atan2_core(x * T(0.25), u.quarter) : atan2_core(x, u.value);
  return {re, arcsinh_of_combination(w)};
}

template <class T, bool Mended = true>
[[gnu::always_inline]] inline ComplexParts<T> arccos_of(T x, T y) {
  const ComplexParts<T> p = principal_root<T, Mended>(T(1) - x, -y);
  const ComplexParts<T> q = principal_root<T, Mended>(T(1) + x, y);
  const T a = atan2_core(p.re, q.re);
  const Combination<T> w = combine<Mended, true>(q.re, p.im, p.re, q.im, p, q);
  return {a + a, arcsinh_of_combination(w)};
}

template <class T, bool Mended = true>
[[gnu::always_inline]] inline ComplexParts<T> arccosh_of(T x, T y) {
  const ComplexParts<T> p = principal_root<T, Mended>(x - T(1), y);
  const ComplexParts<T> q = principal_root<T, Mended>(x + T(1), y);
  const Combination<T> w = combine<Mended, false>(p.re, q.re, p.im, q.im, p, q);
  const T a = atan2_core(p.im, q.re);
  return {arcsinh_of_combination(w), a + a};
}

// The plain forms, for the vectorised slice loops.
template <class T>
[[gnu::always_inline]] inline ComplexParts<T> arcsin_plain(T x, T y) {
  return arcsin_of<T, false>(x, y);
}
template <class T>
[[gnu::always_inline]] inline ComplexParts<T> arccos_plain(T x, T y) {
  return arccos_of<T, false>(x, y);
}
template <class T>
[[gnu::always_inline]] inline ComplexParts<T> arccosh_plain(T x, T y) {
  return arccosh_of<T, false>(x, y);
}

template <class T>
struct ArctanhConstants;

template <>
struct ArctanhConstants<double> {
  static constexpr double large = 1e150;
  static constexpr double half_pi = 0x1.921fb54442d18p+0;
  static constexpr double ln2 = 0x1.62e42fefa39efp-1;
};

template <>
struct ArctanhConstants<float> {
  // About 1e18 (just below the midpoint of the two float32 values next to
  // it), compared with the float64 modulus.
  static constexpr double large = 0x1.bc16d6fffffffp+59;
  static constexpr float half_pi = 0x1.921fb6p+0f;
  static constexpr float ln2 = 0x1.62e430p-1f;
};

// Worked on a = |x| and s y, the sign of x put back at the end. Beyond the
// large modulus the real part is taken as (a/r)/r, so that 1/|z|^2 does not
// underflow before the multiplication by a.
template <class T>
[[gnu::always_inline]] inline ComplexParts<T> arctanh_of(T x, T y) {
  using C = ArctanhConstants<T>;
  const T s = std::copysign(T(1), x);
  const T a = std::fabs(x);
  const T yp = s * y;
  const T one_minus = T(1) - a;
  const T yy = yp * yp;
  const T den = std::fma(one_minus, one_minus, yy);
  T re = T(0.25) * log1p_core((T(4) * a) / den);
  if (den < std::numeric_limits<T>::min() && yp != T(0)) {
    // Only for a = 1 and a tiny y, whose square underflows: the quotient
    // would be infinite or lose its digits, while the real part is
    // (1/4) ln(1 + 4/y^2) = (ln 2 - ln |y|)/2 to working precision.
    re = T(0.5) * (C::ln2 - log_core(std::fabs(yp)));
  }
  const T d = std::fma(one_minus, T(1) + a, -yy);
  const T t = atan2_core(T(2) * yp, d);
  const T edge = std::copysign(C::half_pi, yp);
  if (std::isinf(x) || std::isinf(yp)) return {s * T(0), s * edge};
  // Beyond the largest finite value the modulus overflows while x/|z|^2 is
  // a subnormal: there it is taken from |z|/4 (float32: in float64 and
  // rounded once).
  if constexpr (std::is_same_v<T, double>) {
    const double r = scaled_hypot(a, yp);
    if (r > C::large) {
      if (r == std::numeric_limits<double>::infinity()) {
        const double q = scaled_hypot_quarter(a, yp);
        return {s * (((a / q) / q) * 0.0625), s * edge};
      }
      return {s * ((a / r) / r), s * edge};
    }
  } else {
    const double wa = a;
    const double wy = yp;
    const double r = std::sqrt(wa * wa + wy * wy);
    if (r > C::large) {
      const float rf = static_cast<float>(r);
      if (rf == std::numeric_limits<float>::infinity()) return {s * static_cast<float>((wa / r) / r), s * edge};
      return {s * ((a / rf) / rf), s * edge};
    }
  }
  return {s * re, s * (T(0.5) * t)};
}

}  // namespace

double asinh_core(double v) { return arcsinh_of(v); }
float asinh_core_float32(float v) { return arcsinh_of(v); }

ComplexParts<double> complex_arcsin(double x, double y) { return arcsin_of(x, y); }
ComplexParts<double> complex_arccos(double x, double y) { return arccos_of(x, y); }
ComplexParts<double> complex_arccosh(double x, double y) { return arccosh_of(x, y); }
ComplexParts<double> complex_arctanh(double x, double y) { return arctanh_of(x, y); }
ComplexParts<float> complex_arcsin_float32(float x, float y) { return arcsin_of(x, y); }
ComplexParts<float> complex_arccos_float32(float x, float y) { return arccos_of(x, y); }
ComplexParts<float> complex_arccosh_float32(float x, float y) { return arccosh_of(x, y); }
ComplexParts<float> complex_arctanh_float32(float x, float y) { return arctanh_of(x, y); }

using complex_kernels::once_plain;
using complex_kernels::once_rotated;
using complex_kernels::plain_slices;
using complex_kernels::plain_slices_rotated;

// arcsin, arccos, arccosh and arcsinh run the plain forms over slices
// (vectorised) and redo the few elements whose parts are too large for them.
TEMBROLIX_DEFINE_COMPLEX_KERNELS_WITH_PLAIN_FORM(arcsin, plain_slices, arcsin_plain, arcsin_of)
TEMBROLIX_DEFINE_COMPLEX_KERNELS_WITH_PLAIN_FORM(arccos, plain_slices, arccos_plain, arccos_of)
TEMBROLIX_DEFINE_COMPLEX_KERNELS(arctan, once_rotated, arctanh_of)
TEMBROLIX_DEFINE_COMPLEX_KERNELS_WITH_PLAIN_FORM(arcsinh, plain_slices_rotated, arcsin_plain, arcsin_of)
TEMBROLIX_DEFINE_COMPLEX_KERNELS_WITH_PLAIN_FORM(arccosh, plain_slices, arccosh_plain, arccosh_of)
TEMBROLIX_DEFINE_COMPLEX_KERNELS(arctanh, once_plain, arctanh_of)

}  // namespace tembrolix
