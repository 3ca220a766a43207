// floor and ceil kernels. The real kernels are one branch-free formula per
// path, which the compiler vectorises (floor is one rounding instruction on
// x86-64-v3). No input without a NaN gives a NaN (infinities pass through, a
// NaN fraction of the complex floor steps the real part), so the NaN rule's
// flag is true for every input and the kernels return it without a rescan.
// The kernels never read the floating-point flags, so the compiler may evaluate
// both arms of a select and use the vector rounding instructions for floor.
#pragma GCC optimize("no-trapping-math")
#include "slice/tolerant_floor.hpp"

#include "slice/float16_path.hpp"

namespace tembrolix {

namespace {

template <class T>
[[gnu::always_inline]] inline bool real_floor(const void* environment, const SliceOrScalar<T>* operands,
                                              std::size_t count, OutputVector<T>& out) {
  const double ct = tolerance_of(environment);
  out.reserve(out.size() + count);
  if (ct == 0) {
    map_unary(operands, count, out, [](T x) { return std::floor(x); });
  } else {
    const T c = tolerance_as<T>(ct);
    map_unary(operands, count, out, [c](T x) { return tolerant_floor(x, c); });
  }
  return true;
}

// ceil(x) = -floor(-x) on both paths; the tolerant path's zero results are -0.
template <class T>
[[gnu::always_inline]] inline bool real_ceil(const void* environment, const SliceOrScalar<T>* operands,
                                             std::size_t count, OutputVector<T>& out) {
  const double ct = tolerance_of(environment);
  out.reserve(out.size() + count);
  if (ct == 0) {
    map_unary(operands, count, out, [](T x) { return -std::floor(-x); });
  } else {
    const T c = tolerance_as<T>(ct);
    map_unary(operands, count, out, [c](T x) { return -tolerant_floor(-x, c); });
  }
  return true;
}

template <bool Ceil, class C>
bool complex_floor_kernel(const void* environment, const SliceOrScalar<C>* operands, std::size_t count,
                          OutputVector<C>& out) {
  using T = typename C::value_type;
  const double ct = tolerance_of(environment);
  out.reserve(out.size() + count);
  const T sign = Ceil ? T(-1) : T(1);  // exact sign flips: -x is (-1) x
  auto apply = [sign](auto floor_of, C z) {
    const ComplexFloor<T> f = floor_of(sign * z.real(), sign * z.imag());
    return C(sign * f.re, sign * f.im);
  };
  if (ct == 0) {
    map_unary(operands, count, out,
              [apply](C z) { return apply([](T re, T im) { return complex_floor<true>(re, im, T(0)); }, z); });
  } else {
    const T c = tolerance_as<T>(ct);
    map_unary(operands, count, out,
              [apply, c](C z) { return apply([c](T re, T im) { return complex_floor<false>(re, im, c); }, z); });
  }
  return true;
}

}  // namespace

TEMBROLIX_VECTOR_CLONES __attribute__((flatten)) bool floor_kernel_float64(const void* environment,
                                                                           const SliceOrScalar<double>* operands,
                                                                           std::size_t count,
                                                                           OutputVector<double>& out) {
  return real_floor(environment, operands, count, out);
}

TEMBROLIX_VECTOR_CLONES __attribute__((flatten)) bool floor_kernel_float32(const void* environment,
                                                                           const SliceOrScalar<float>* operands,
                                                                           std::size_t count, OutputVector<float>& out) {
  return real_floor(environment, operands, count, out);
}

TEMBROLIX_VECTOR_CLONES __attribute__((flatten)) bool ceil_kernel_float64(const void* environment,
                                                                          const SliceOrScalar<double>* operands,
                                                                          std::size_t count, OutputVector<double>& out) {
  return real_ceil(environment, operands, count, out);
}

TEMBROLIX_VECTOR_CLONES __attribute__((flatten)) bool ceil_kernel_float32(const void* environment,
                                                                          const SliceOrScalar<float>* operands,
                                                                          std::size_t count, OutputVector<float>& out) {
  return real_ceil(environment, operands, count, out);
}

bool floor_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                          OutputVector<float16>& out) {
  return f16_via_f32<1, float, floor_kernel_float32>(environment, operands, count, out);
}

bool ceil_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                         OutputVector<float16>& out) {
  return f16_via_f32<1, float, ceil_kernel_float32>(environment, operands, count, out);
}

bool floor_kernel_complex64(const void* environment, const SliceOrScalar<complex64>* operands, std::size_t count,
                            OutputVector<complex64>& out) {
  return complex_floor_kernel<false>(environment, operands, count, out);
}

bool floor_kernel_complex128(const void* environment, const SliceOrScalar<complex128>* operands, std::size_t count,
                             OutputVector<complex128>& out) {
  return complex_floor_kernel<false>(environment, operands, count, out);
}

bool ceil_kernel_complex64(const void* environment, const SliceOrScalar<complex64>* operands, std::size_t count,
                           OutputVector<complex64>& out) {
  return complex_floor_kernel<true>(environment, operands, count, out);
}

bool ceil_kernel_complex128(const void* environment, const SliceOrScalar<complex128>* operands, std::size_t count,
                            OutputVector<complex128>& out) {
  return complex_floor_kernel<true>(environment, operands, count, out);
}

}  // namespace tembrolix
