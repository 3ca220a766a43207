// Complex tanh and tan and their kernels over complex64 and complex128.
// No straight-line vectorising: g++ 12 fuses an alternating a*b - c*d,
// a*b + c*d pair into vfmaddsub in the x86-64-v3 clones, contraction off or
// not.
#pragma GCC optimize("no-tree-slp-vectorize")
#include "complex/tangents.hpp"

#include <cmath>
#include <limits>

#include "slice/exp_log.hpp"
#include "slice/hyperbolic.hpp"

namespace tembrolix {

namespace {

template <class T>
struct TanhConstants;

template <>
struct TanhConstants<double> {
  // tanh x rounds to 1 beyond 22, and 4 e^-44 is far below the real part's ulp.
  static constexpr double limit = 22;
};

template <>
struct TanhConstants<float> {
  static constexpr float limit = 10;
};

template <class T>
[[gnu::always_inline]] inline ComplexParts<T> tanh_of(T x, T y) {
  const SinCos<T> sc = sin_cos_scalar(y);
  const T sy = sc.sin;
  const T cy = sc.cos;
  const T t = sy / cy;
  const T beta = std::fma(t, t, T(1));
  const T s = sinh_of(x);
  const T rho = std::sqrt(std::fma(s, s, T(1)));
  const T sb = s * beta;
  const T d = std::fma(sb, s, T(1));
  ComplexParts<T> r{(rho * sb) / d, t / d};
  if (std::fabs(x) > TanhConstants<T>::limit) {
    // 1 - tanh x is below half an ulp; the imaginary part is
    // sin y cos y / (sinh^2 x + cos^2 y) ~ 4 e^-2|x| sin y cos y, the
    // factor 4 folded into the power of two of the exponential.
    r.re = std::copysign(T(1), x);
    r.im = exp_core(T(-2) * std::fabs(x), 2) * (sy * cy);
  }
  if (!std::isfinite(y) && std::isinf(x)) r.im = std::copysign(T(0), y);
  return r;
}

// tan z = -i tanh(iz): (u, v) = tanh(-y + ix) gives tan z = v - iu.
template <class T>
[[gnu::always_inline]] inline ComplexParts<T> tan_of(T x, T y) {
  const ComplexParts<T> h = tanh_of(-y, x);
  return {h.im, -h.re};
}

}  // namespace

double sinh_core(double x) { return sinh_of(x); }
float sinh_core_float32(float x) { return sinh_of(x); }

ComplexParts<double> complex_tanh(double x, double y) { return tanh_of(x, y); }
ComplexParts<float> complex_tanh_float32(float x, float y) { return tanh_of(x, y); }
ComplexParts<double> complex_tan_scalar(double x, double y) { return tan_of(x, y); }
ComplexParts<float> complex_tan_scalar_float32(float x, float y) { return tan_of(x, y); }

// tan and tanh are computed at every position, a broadcast value included.
using complex_kernels::every_position;

TEMBROLIX_DEFINE_COMPLEX_KERNELS(tan, every_position, tan_of)
TEMBROLIX_DEFINE_COMPLEX_KERNELS(tanh, every_position, tanh_of)

}  // namespace tembrolix
