// sin, cos and tan kernels: a branch-free fast formula per position, and the
// exact reduction of trig_scalar for the positions it marks.
#include "slice/trig.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "slice/float16_path.hpp"
#include "slice/lane_bits.hpp"
#include "slice/trig_fast.hpp"
#include "trig/trig_polynomials.hpp"
#include "trig/trig_scalar.hpp"

namespace tembrolix {

namespace {

using namespace trig_fast;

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
    // the same results as computing every position. It goes through the
    // pass, whose build for the processor has fma as one instruction.
    T w;
    pass(&a.value, 1, &w);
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
