// gcd and lcm kernels. Every position calls its scalar routine, the
// all-scalar case included (no compute-once shortcut for these).
#include "slice/tolerant_gcd.hpp"

#include "integer/gcd_int64.hpp"
#include "slice/float16_path.hpp"
#include "slice/tolerant_common.hpp"
#include "tolerant/gcd.hpp"

namespace tembrolix {

namespace {

// r[i] = op(x at i, y at i) for every position, whatever the operand case.
template <class In, class Out, class Op>
Out* each_position(const SliceOrScalar<In>* operands, std::size_t count, OutputVector<Out>& out, Op op) {
  for (std::size_t k = 0; k < 2; ++k)
    if (!operands[k].is_scalar()) operands[k].first(count);
  Out* r = out.append(count);
  for (std::size_t i = 0; i < count; ++i) r[i] = op(operands[0].at(i), operands[1].at(i));
  return r;
}

inline double real_gcd(bool exact, double ct, double x, double y) {
  return exact ? float_gcd_exact_float64(x, y) : float_gcd_float64(ct, x, y);
}
inline float real_gcd(bool exact, double ct, float x, float y) {
  return exact ? float_gcd_exact_float32(x, y) : float_gcd_float32(ct, x, y);
}
inline complex128 complex_gcd(bool exact, double ct, complex128 x, complex128 y) {
  return exact ? complex_gcd_exact_complex128(x, y) : complex_gcd_complex128(ct, x, y);
}
inline complex64 complex_gcd(bool exact, double ct, complex64 x, complex64 y) {
  return exact ? complex_gcd_exact_complex64(x, y) : complex_gcd_complex64(ct, x, y);
}

template <class T>
bool real_gcd_kernel(const void* environment, const SliceOrScalar<T>* operands, std::size_t count,
                     OutputVector<T>& out) {
  const double ct = tolerance_of(environment);
  const bool exact = ct == 0;
  out.reserve(out.size() + count);
  const T* r = each_position(operands, count, out, [=](T x, T y) { return real_gcd(exact, ct, x, y); });
  return nan_rule(r, operands, 2, count);
}

template <class T>
bool real_lcm_kernel(const void* environment, const SliceOrScalar<T>* operands, std::size_t count,
                     OutputVector<T>& out) {
  const double ct = tolerance_of(environment);
  const bool exact = ct == 0;
  out.reserve(out.size() + count);
  const T* r = each_position(operands, count, out, [=](T x, T y) {
    const T g = real_gcd(exact, ct, x, y);
    return g == 0 ? g : T(T(x / g) * y);  // g is 0 only for two zeros
  });
  return nan_rule(r, operands, 2, count);
}

template <class C>
bool complex_gcd_kernel(const void* environment, const SliceOrScalar<C>* operands, std::size_t count,
                        OutputVector<C>& out) {
  const double ct = tolerance_of(environment);
  const bool exact = ct == 0;
  out.reserve(out.size() + count);
  const C* r = each_position(operands, count, out, [=](C x, C y) { return complex_gcd(exact, ct, x, y); });
  return nan_rule(r, operands, 2, count);
}

template <class Op>
bool int64_kernel(const SliceOrScalar<std::int64_t>* operands, std::size_t count, OutputVector<std::int64_t>& out,
                  Op op) {
  out.reserve(out.size() + count);
  bool valid = true;
  each_position(operands, count, out, [&valid, op](std::int64_t x, std::int64_t y) {
    const Int64Result result = op(x, y);
    valid &= result.exists;
    return result.value;
  });
  return valid;
}

}  // namespace

bool gcd_kernel_int64(const void*, const SliceOrScalar<std::int64_t>* operands, std::size_t count,
                      OutputVector<std::int64_t>& out) {
  return int64_kernel(operands, count, out, int64_gcd);
}

bool lcm_kernel_int64(const void*, const SliceOrScalar<std::int64_t>* operands, std::size_t count,
                      OutputVector<std::int64_t>& out) {
  return int64_kernel(operands, count, out, int64_lcm);
}

bool gcd_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                        OutputVector<double>& out) {
  return real_gcd_kernel(environment, operands, count, out);
}

bool gcd_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                        OutputVector<float>& out) {
  return real_gcd_kernel(environment, operands, count, out);
}

bool gcd_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                        OutputVector<float16>& out) {
  return f16_via_f32<2, float, gcd_kernel_float32>(environment, operands, count, out);
}

bool gcd_kernel_complex64(const void* environment, const SliceOrScalar<complex64>* operands, std::size_t count,
                          OutputVector<complex64>& out) {
  return complex_gcd_kernel(environment, operands, count, out);
}

bool gcd_kernel_complex128(const void* environment, const SliceOrScalar<complex128>* operands, std::size_t count,
                           OutputVector<complex128>& out) {
  return complex_gcd_kernel(environment, operands, count, out);
}

bool lcm_kernel_float64(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                        OutputVector<double>& out) {
  return real_lcm_kernel(environment, operands, count, out);
}

bool lcm_kernel_float32(const void* environment, const SliceOrScalar<float>* operands, std::size_t count,
                        OutputVector<float>& out) {
  return real_lcm_kernel(environment, operands, count, out);
}

bool lcm_kernel_float16(const void* environment, const SliceOrScalar<float16>* operands, std::size_t count,
                        OutputVector<float16>& out) {
  return f16_via_f32<2, float, lcm_kernel_float32>(environment, operands, count, out);
}

}  // namespace tembrolix
