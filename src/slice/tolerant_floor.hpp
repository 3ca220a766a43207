// Tolerant floor and ceiling: the chunk kernels of floor and ceil over
// float16, float32, float64, complex64 and complex128, and the scalar rules
// tolerant_floor and complex_floor, which the remainder kernels use as well.
#pragma once

#include <cmath>

#include "slice/kernel_frame.hpp"
#include "slice/tolerant_common.hpp"

namespace tembrolix {

// The tolerant floor of x in the arithmetic of T (float64, or float32 with ct
// already rounded to float32), every operation rounded once:
//   u = floor(x) + 1; u when u - x <= ct max(|x|, |u|), else floor(x).
// So floor(x) + 1 is taken when that integer lies within the tolerance of x.
// Below 2^53 (float32: 2^24) the miss is formed as floor(x) + 0, which equals
// u + (-1) there and turns -0 into +0: the result is never -0. From 2^53 on
// x is an integer whose + 1 rounds (to x, or to x + 2 at a tie whose even
// neighbour is x + 2); a miss then gives x itself rather than u + (-1), which
// would round up to x + 2 as well. NaN gives NaN; +-inf gives +-inf.
template <class T>
inline T tolerant_floor(T x, T ct) {
  const T f = std::floor(x);
  const T u = f + T(1);
  const T d = u - x;
  const T t = ct * larger_magnitude(magnitude(x), magnitude(u));
  return d <= t ? u : T(f + T(0));
}

// The tolerant floor of a quotient q as the remainder rule forms it, from
// f = floor(q) and u = f + 1 already computed.
template <class T>
inline T tolerant_floor_from(T q, T f, T u, T ct) {
  const T t = ct * larger_magnitude(magnitude(q), magnitude(u));
  return T(u - q) <= t ? u : T(f + T(0));
}

template <class T>
struct ComplexFloor {
  T re;
  T im;
};

// The floor of re + im i: the floors a, b of the parts (tolerant with ct, or
// plain when Exact), then one step up where the fractions add up to the
// threshold (1 - ct, or 1): the imaginary part when fr <= fi, else the real
// part, which includes a NaN fraction. Exact keeps the signed zeros of floor.
template <bool Exact, class T>
inline ComplexFloor<T> complex_floor(T re, T im, T ct) {
  const T a = Exact ? std::floor(re) : tolerant_floor(re, ct);
  const T b = Exact ? std::floor(im) : tolerant_floor(im, ct);
  const T fr = re - a;
  const T fi = im - b;
  const T s = fr + fi;
  const T threshold = Exact ? T(1) : T(T(1) - ct);
  if (s < threshold) return {a, b};
  if (fr <= fi) return {a, T(b + T(1))};
  return {T(a + T(1)), b};
}

#define TEMBROLIX_DECLARE_UNARY(name, T) \
  bool name(const void* environment, const SliceOrScalar<T>* operands, std::size_t count, OutputVector<T>& out);

TEMBROLIX_DECLARE_UNARY(floor_kernel_float16, float16)
TEMBROLIX_DECLARE_UNARY(floor_kernel_float32, float)
TEMBROLIX_DECLARE_UNARY(floor_kernel_float64, double)
TEMBROLIX_DECLARE_UNARY(floor_kernel_complex64, complex64)
TEMBROLIX_DECLARE_UNARY(floor_kernel_complex128, complex128)
TEMBROLIX_DECLARE_UNARY(ceil_kernel_float16, float16)
TEMBROLIX_DECLARE_UNARY(ceil_kernel_float32, float)
TEMBROLIX_DECLARE_UNARY(ceil_kernel_float64, double)
TEMBROLIX_DECLARE_UNARY(ceil_kernel_complex64, complex64)
TEMBROLIX_DECLARE_UNARY(ceil_kernel_complex128, complex128)

#undef TEMBROLIX_DECLARE_UNARY

}  // namespace tembrolix
