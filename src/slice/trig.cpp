// sin, cos and tan kernels: a branch-free fast formula per position, and the
// exact reduction of trig_scalar for the positions it marks.
#include "slice/trig.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "slice/float16_path.hpp"
#include "slice/lane_bits.hpp"
#include "trig/trig_polynomials.hpp"
#include "trig/trig_scalar.hpp"

namespace tembrolix {

namespace {

template <class T>
struct FastConstants;

template <>
struct FastConstants<double> {
  static constexpr double inv_pi = trig::inv_pi;
  static constexpr double two_over_pi = trig::two_over_pi;
  static constexpr double shifter = trig::shifter;
  static constexpr double pi1 = trig::pi1;
  static constexpr double pi2 = trig::pi2;
  static constexpr double pi3 = trig::pi3;
  static constexpr double bound = trig::bound;
  static constexpr const auto& sine = trig::sine_coefficients;
  static constexpr const auto& tangent = trig::tangent_coefficients;
};

template <>
struct FastConstants<float> {
  static constexpr float inv_pi = trig::inv_pi_f;
  static constexpr float two_over_pi = trig::two_over_pi_f;
  static constexpr float shifter = trig::shifter_f;
  static constexpr float pi1 = trig::pi1_f;
  static constexpr float pi2 = trig::pi2_f;
  static constexpr float pi3 = trig::pi3_f;
  static constexpr float bound = trig::bound_f;
  static constexpr const auto& sine = trig::sine_coefficients_f;
  static constexpr const auto& tangent = trig::tangent_coefficients_f;
};

template <class T>
using UInt = typename LaneBits<T>::type;

// The lowest bit of the shifted value is the parity of the integer it holds;
// moved to the sign position it negates a result by one XOR.
template <class T>
[[gnu::always_inline]] inline UInt<T> parity_sign(T shifted) {
  return std::bit_cast<UInt<T>>(shifted) << (8 * sizeof(T) - 1);
}

template <class T>
[[gnu::always_inline]] inline T flip_sign(T v, UInt<T> sign) {
  return std::bit_cast<T>(std::bit_cast<UInt<T>>(v) ^ sign);
}

// A finite argument beyond the bound is marked with NaN for the second pass.
// Infinities and NaN are not tested: the arithmetic gives NaN for them.
template <class T>
[[gnu::always_inline]] inline T mark_large(T x, T w) {
  const T ax = std::fabs(x);
  // & rather than &&: both comparisons are evaluated, so lanes need no branch.
  const bool large = (ax > FastConstants<T>::bound) & (ax < std::numeric_limits<T>::infinity());
  return select(large, std::numeric_limits<T>::quiet_NaN(), w);
}

// x - n pi in three fused steps (Cody and Waite).
template <class T>
[[gnu::always_inline]] inline T reduce_by_pi(T n, T x) {
  using C = FastConstants<T>;
  T r = std::fma(n, -C::pi1, x);
  r = std::fma(n, -C::pi2, r);
  return std::fma(n, -C::pi3, r);
}

// sin x = (-1)^n sin(x - n pi), n the nearest integer to x/pi.
template <class T>
[[gnu::always_inline]] inline T sin_fast(T x) {
  using C = FastConstants<T>;
  const T h = std::fma(x, C::inv_pi, C::shifter);
  const T n = h - C::shifter;
  const T r = reduce_by_pi(n, x);
  const T w = flip_sign(trig::sine_polynomial(C::sine, r), parity_sign(h));
  const T v = mark_large(x, w);
  return select(x == 0, x, v);
}

// cos x = (-1)^m sin(x - (m - 1/2) pi), m the nearest integer to x/pi + 1/2;
// m - 1/2 is formed exactly from the shifted value.
template <class T>
[[gnu::always_inline]] inline T cos_fast(T x) {
  using C = FastConstants<T>;
  T h = std::fma(x, C::inv_pi, T(0.5));
  h = h + C::shifter;
  const T m = h - C::shifter;
  const T c = m - T(0.5);
  const T r = reduce_by_pi(c, x);
  const T w = flip_sign(trig::sine_polynomial(C::sine, r), parity_sign(h));
  const T v = mark_large(x, w);
  return select(x == 0, T(1), v);
}

// tan x = tan r or -cot r with r = x - n pi/2 by the parity of n.
template <class T>
[[gnu::always_inline]] inline T tan_fast(T x) {
  using C = FastConstants<T>;
  const T h = std::fma(x, C::two_over_pi, C::shifter);
  const T n = h - C::shifter;
  const T q = n * T(0.5);
  const T r = reduce_by_pi(q, x);
  const bool odd = (std::bit_cast<UInt<T>>(h) & 1) != 0;
  const T w = trig::tangent_from_half(C::tangent, r, odd);
  return mark_large(x, w);
}

struct Sin {
  static constexpr TrigMode mode = trig_sine;
  template <class T>
  static T fast(T x) {
    return sin_fast(x);
  }
};
struct Cos {
  static constexpr TrigMode mode = trig_cosine;
  template <class T>
  static T fast(T x) {
    return cos_fast(x);
  }
};
struct Tan {
  static constexpr TrigMode mode = trig_tangent;
  template <class T>
  static T fast(T x) {
    return tan_fast(x);
  }
};

// First pass over a slice; true when no result is NaN. Lanes and tail run
// the same formula.
template <class F, class T>
[[gnu::always_inline]] inline bool first_pass(const T* x, std::size_t n, T* r) {
  // An unsigned OR, not a bool AND, so that the loop vectorises.
  unsigned nan_seen = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const T w = F::fast(x[i]);
    r[i] = w;
    nan_seen |= static_cast<unsigned>(w != w);
  }
  return nan_seen == 0;
}

#define TEMBROLIX_TRIG_PASS(name, F, T) \
  TEMBROLIX_VECTOR_CLONES bool name(const T* x, std::size_t n, T* r) { return first_pass<F>(x, n, r); }

TEMBROLIX_TRIG_PASS(sin_pass_float64, Sin, double)
TEMBROLIX_TRIG_PASS(cos_pass_float64, Cos, double)
TEMBROLIX_TRIG_PASS(tan_pass_float64, Tan, double)
TEMBROLIX_TRIG_PASS(sin_pass_float32, Sin, float)
TEMBROLIX_TRIG_PASS(cos_pass_float32, Cos, float)
TEMBROLIX_TRIG_PASS(tan_pass_float32, Tan, float)

#undef TEMBROLIX_TRIG_PASS

// The general routine of the second pass: the fast formula where it holds
// (which gives NaN again for infinities and NaN), exact reduction beyond it.
template <class F>
double recompute(double v) {
  if (std::fabs(v) <= trig::bound || !std::isfinite(v)) return F::fast(v);
  return trig_scalar(F::mode, v);
}

template <class F>
float recompute(float v) {
  if (std::fabs(v) <= trig::bound_f || !std::isfinite(v)) return F::fast(v);
  return trig_scalar_float32(F::mode, v);
}

template <class F, class T>
bool trig_kernel(const SliceOrScalar<T>* operands, std::size_t count, OutputVector<T>& out,
                 bool (*pass)(const T*, std::size_t, T*)) {
  const SliceOrScalar<T>& a = operands[0];
  const T* x = a.is_scalar() ? nullptr : a.first(count);
  T* r = out.append(count);
  if (!x) {
    // The one value is computed once, recomputed once if marked, and filled:
    // the same results as computing every position.
    T w = F::fast(a.value);
    bool valid = true;
    if (w != w) {
      w = recompute<F>(a.value);
      valid = !(w != w) || a.value != a.value;
    }
    for (std::size_t i = 0; i < count; ++i) r[i] = w;
    return valid || count == 0;
  }
  if (pass(x, count, r)) return true;
  bool valid = true;
  for (std::size_t i = 0; i < count; ++i) {
    if (r[i] == r[i]) continue;
    const T v = x[i];
    const T w = recompute<F>(v);
    r[i] = w;
    if (w != w && v == v) valid = false;
  }
  return valid;
}

}  // namespace

bool sin_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                        OutputVector<double>& out) {
  return trig_kernel<Sin>(operands, count, out, sin_pass_float64);
}
bool cos_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                        OutputVector<double>& out) {
  return trig_kernel<Cos>(operands, count, out, cos_pass_float64);
}
bool tan_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                        OutputVector<double>& out) {
  return trig_kernel<Tan>(operands, count, out, tan_pass_float64);
}

bool sin_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                        OutputVector<float>& out) {
  return trig_kernel<Sin>(operands, count, out, sin_pass_float32);
}
bool cos_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                        OutputVector<float>& out) {
  return trig_kernel<Cos>(operands, count, out, cos_pass_float32);
}
bool tan_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                        OutputVector<float>& out) {
  return trig_kernel<Tan>(operands, count, out, tan_pass_float32);
}

// float16: the float16 path over the float32 kernels.
TEMBROLIX_FLOAT16_VIA_FLOAT32(sin, 1)
TEMBROLIX_FLOAT16_VIA_FLOAT32(cos, 1)
TEMBROLIX_FLOAT16_VIA_FLOAT32(tan, 1)

}  // namespace tembrolix
