// remainder kernels.
//
// Real rule, divisor y and dividend x, every operation rounded to T and no
// fused multiply-add:
//   y == 0 gives x;
//   q = x / y, f = floor(q), u = f + 1, n = the integer nearest q (a half
//   rounds down), p = n y;
//   tolerant: +0 when p and x are tolerantly equal, else x - t y with t the
//   tolerant floor of q formed from the same u;
//   exact: +0 when p == x, else x - f y.
// The formula is branch-free and vectorises. It leaves an infinity from
// finite x and finite non-zero y only where x / y or a product with y
// overflows (remainder(1e300, 1e-300)); those positions are mended in a
// second pass, found by the same scan that decides the NaN rule: the tolerant
// path gives +0 there (x is then within the tolerance a multiple of y), the
// exact path the floored remainder, fmod moved into the sign of y.
//
// int64: the floored modulo, x for y == 0 and 0 for y == -1. A broadcast
// divisor is reduced once per call to a mask or a multiplier, so that each
// element costs a multiplication rather than a division.
// The kernels never read the floating-point flags, so the compiler may evaluate
// both arms of a select and use the vector rounding instructions for floor.
#pragma GCC optimize("no-trapping-math")
#include "slice/tolerant_remainder.hpp"

#include <cmath>

#include "integer/fast_division.hpp"
#include "slice/float16_path.hpp"
#include "slice/tolerant_common.hpp"
#include "slice/tolerant_floor.hpp"
#include "tolerant/remainder_complex.hpp"

namespace tembrolix {

namespace {

template <bool Exact, class T>
inline T real_remainder(T y, T x, T ct) {
  const T q = x / y;
  const T f = std::floor(q);
  const T u = f + T(1);
  const T n = T(q - f) > T(0.5) ? u : f;
  const T p = n * y;
  T r;
  if constexpr (Exact) {
    r = p == x ? T(0) : T(x - T(f * y));
  } else {
    const T t = tolerant_floor_from(q, f, u, ct);
    r = tolerant_eq(p, x, ct) ? T(0) : T(x - T(t * y));
  }
  return y == T(0) ? x : r;
}

// fmod is exact; moving it into the sign of y rounds once.
template <class T>
T floored_fmod(T x, T y) {
  T r = std::fmod(x, y);
  if (r != 0 && ((r < 0) != (y < 0))) r = r + y;
  return r == 0 ? T(0) : r;
}

// The second pass over results that are not all finite: the NaN rule's
// rescan, and the mend of infinities from finite operands.
template <bool Exact, class T>
bool settle_non_finite(T* results, const SliceOrScalar<T>* operands, std::size_t count) {
  bool valid = true;
  for (std::size_t i = 0; i < count; ++i) {
    const T r = results[i];
    if (is_finite_bits(r)) continue;
    const T y = operands[0].at(i);
    const T x = operands[1].at(i);
    if (r != r) {
      if (x == x && y == y) valid = false;
    } else if (is_finite_bits(x) && is_finite_bits(y) && y != 0) {
      results[i] = Exact ? floored_fmod(x, y) : T(0);
    }
  }
  return valid;
}

template <class T>
[[gnu::always_inline]] inline bool real_remainder_kernel(const void* environment, const SliceOrScalar<T>* operands,
                                                         std::size_t count, OutputVector<T>& out) {
  const double ct = tolerance_of(environment);
  out.reserve(out.size() + count);
  T* r;
  if (ct == 0) {
    r = map_binary(operands, count, out, [](T y, T x) { return real_remainder<true>(y, x, T(0)); });
  } else {
    const T c = tolerance_as<T>(ct);
    r = map_binary(operands, count, out, [c](T y, T x) { return real_remainder<false>(y, x, c); });
  }
  bool all_finite = true;
  for (std::size_t i = 0; i < count; ++i) all_finite &= is_finite_bits(r[i]);
  if (all_finite) return true;
  return ct == 0 ? settle_non_finite<true>(r, operands, count) : settle_non_finite<false>(r, operands, count);
}

// |x| as an unsigned value: 2^63 for -2^63.
inline std::uint64_t unsigned_magnitude(std::int64_t x) {
  const std::uint64_t u = static_cast<std::uint64_t>(x);
  return x < 0 ? 0 - u : u;
}

// Floored from truncated: a non-zero r of the other sign than y moves by y.
inline std::int64_t floored(std::int64_t r, std::int64_t y) { return (r != 0 && ((r ^ y) < 0)) ? r + y : r; }

inline std::int64_t int64_remainder(std::int64_t y, std::int64_t x) {
  if (y == 0) return x;
  if (y == -1) return 0;  // also for -2^63, whose quotient by -1 overflows
  return floored(x % y, y);
}

// The remainder of every x by one non-zero y, in unsigned arithmetic and
// without branches: |x| through the sign mask s of x (2^63 for -2^63), the
// magnitude remainder m < |y| <= 2^63, m given the sign of x, and a non-zero
// result of the other sign than y moved by y.
template <bool PowerOfTwo>
TEMBROLIX_VECTOR_CLONES void remainders_by_divisor(const UnsignedDivisor64& divisor, std::int64_t y,
                                                   const std::int64_t* x, std::size_t count, std::int64_t* r) {
  const UnsignedDivisor64 local = divisor;  // kept in registers: r cannot alias it
  const std::uint64_t d = local.divisor();
  const std::uint64_t mask = d - 1;
  const std::uint64_t y_sign = static_cast<std::uint64_t>(y >> 63);
  const std::uint64_t uy = static_cast<std::uint64_t>(y);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t s = static_cast<std::uint64_t>(x[i] >> 63);
    const std::uint64_t ax = (static_cast<std::uint64_t>(x[i]) ^ s) - s;
    const std::uint64_t m = PowerOfTwo ? ax & mask : ax - d * local.quotient_by_multiplication(ax);
    const std::uint64_t signed_m = (m ^ s) - s;
    const std::uint64_t moves = (m != 0) & (s != y_sign);
    r[i] = static_cast<std::int64_t>(signed_m + (uy & (0 - moves)));
  }
}

template <bool Exact, class C>
bool complex_remainder_kernel(const void* environment, const SliceOrScalar<C>* operands, std::size_t count,
                              OutputVector<C>& out) {
  using T = typename C::value_type;
  const double ct = tolerance_of(environment);
  out.reserve(out.size() + count);
  const C* r;
  if constexpr (Exact) {
    r = map_binary(operands, count, out, [](C y, C x) {
      if constexpr (std::is_same_v<T, double>)
        return complex_residue_exact_complex128(y.real(), y.imag(), x.real(), x.imag());
      else
        return complex_residue_exact_complex64(y.real(), y.imag(), x.real(), x.imag());
    });
  } else {
    r = map_binary(operands, count, out, [ct](C y, C x) {
      if constexpr (std::is_same_v<T, double>)
        return complex_residue_complex128(ct, y.real(), y.imag(), x.real(), x.imag());
      else
        return complex_residue_complex64(ct, y.real(), y.imag(), x.real(), x.imag());
    });
  }
  return nan_rule(r, operands, 2, count);
}

template <class C>
bool complex_remainder(const void* environment, const SliceOrScalar<C>* operands, std::size_t count,
                       OutputVector<C>& out) {
  return tolerance_of(environment) == 0 ? complex_remainder_kernel<true>(environment, operands, count, out)
                                        : complex_remainder_kernel<false>(environment, operands, count, out);
}

}  // namespace

TEMBROLIX_VECTOR_CLONES __attribute__((flatten)) bool remainder_kernel_float64(const void* environment,
                                                                               const SliceOrScalar<double>* operands,
                                                                               std::size_t count,
                                                                               OutputVector<double>& out) {
  return real_remainder_kernel(environment, operands, count, out);
}

TEMBROLIX_VECTOR_CLONES __attribute__((flatten)) bool remainder_kernel_float32(const void* environment,
                                                                               const SliceOrScalar<float>* operands,
                                                                               std::size_t count,
                                                                               OutputVector<float>& out) {
  return real_remainder_kernel(environment, operands, count, out);
}

bool remainder_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                              OutputVector<float16>& out) {
  return f16_via_f32<2, float, remainder_kernel_float32>(environment, operands, count, out);
}

bool remainder_kernel_complex64(const void* environment, const SliceOrScalar<complex64>* operands, std::size_t count,
                                OutputVector<complex64>& out) {
  return complex_remainder(environment, operands, count, out);
}

bool remainder_kernel_complex128(const void* environment, const SliceOrScalar<complex128>* operands,
                                 std::size_t count, OutputVector<complex128>& out) {
  return complex_remainder(environment, operands, count, out);
}

bool remainder_kernel_int64(const void*, const SliceOrScalar<std::int64_t>* operands, std::size_t count,
                            OutputVector<std::int64_t>& out) {
  const SliceOrScalar<std::int64_t>& divisor = operands[0];
  const SliceOrScalar<std::int64_t>& dividend = operands[1];
  if (!divisor.is_scalar() || dividend.is_scalar()) {
    map_binary(operands, count, out, int64_remainder);
    return true;
  }
  const std::int64_t y = divisor.value;
  const std::int64_t* x = dividend.first(count);
  std::int64_t* r = out.append(count);
  if (y == 0) {
    for (std::size_t i = 0; i < count; ++i) r[i] = x[i];
    return true;
  }
  const UnsignedDivisor64 d(unsigned_magnitude(y));
  if (d.is_power_of_two())
    remainders_by_divisor<true>(d, y, x, count, r);
  else
    remainders_by_divisor<false>(d, y, x, count, r);
  return true;
}

}  // namespace tembrolix
