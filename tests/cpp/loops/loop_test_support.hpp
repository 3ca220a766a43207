// Recording test kernels and a caller for the inner loops: each kernel call is
// logged with its count, its operand forms and its environment, so that tests
// can see how a loop cut a stretch and what it handed over.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "loops/loop_list_builders.hpp"

namespace loop_test {

using tembrolix::complex128;
using tembrolix::complex64;
using tembrolix::float16;
using tembrolix::OutputVector;
using tembrolix::SliceOrScalar;

struct KernelCall {
  std::size_t count;
  std::vector<bool> scalar;           // per operand
  std::vector<const void*> data;      // per operand, null for a scalar
  double tolerance;                   // NaN when the environment is not a tolerance
  const void* environment;
};

inline std::vector<KernelCall>& calls() {
  static std::vector<KernelCall> log;
  return log;
}

// Kernels that report failure where any first operand equals this value.
inline constexpr double failing_value = -99.0;

template <class T>
double as_double(T v) {
  if constexpr (std::is_same_v<T, complex64> || std::is_same_v<T, complex128>) {
    return static_cast<double>(v.real());
  } else {
    return static_cast<double>(v);
  }
}

template <class T>
void log_call(const void* environment, const SliceOrScalar<T>* operands, std::size_t arity, std::size_t count,
              bool tolerant) {
  KernelCall c{count, {}, {}, tolerant ? *static_cast<const double*>(environment) : __builtin_nan(""), environment};
  for (std::size_t k = 0; k < arity; ++k) {
    c.scalar.push_back(operands[k].is_scalar());
    c.data.push_back(operands[k].data);
  }
  calls().push_back(c);
}

// Raises the given flags through arithmetic, as a kernel does (the SSE
// status register; feraiseexcept puts some of them in the x87 status word).
inline void raise_by_arithmetic(int flags) {
  volatile double big = 1e308, tiny = 1e-308, ten = 10.0, one = 1.0, zero = 0.0, r;
  if (flags & FE_INVALID) r = zero / zero;
  if (flags & FE_DIVBYZERO) r = one / zero;
  if (flags & FE_OVERFLOW) r = big * ten;
  if (flags & FE_UNDERFLOW) r = tiny / big;
  (void)r;
}

// Result i = op(operand values at i); fails where the first operand is
// failing_value. Raises FE_OVERFLOW and FE_DIVBYZERO from its own
// arithmetic on every call, which no loop may pass on.
template <class In, class Out, std::size_t Arity, bool Tolerant, class Op>
bool recording_kernel(const void* environment, const SliceOrScalar<In>* operands, std::size_t count,
                      OutputVector<Out>& out, Op op) {
  log_call(environment, operands, Arity, count, Tolerant);
  raise_by_arithmetic(FE_OVERFLOW | FE_DIVBYZERO);
  bool valid = true;
  Out* r = out.append(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::array<In, Arity> v;
    for (std::size_t k = 0; k < Arity; ++k) v[k] = operands[k].at(i);
    if (as_double(v[0]) == failing_value) valid = false;
    r[i] = op(v);
  }
  return valid;
}

// x + 1 (one input), x + y (two), a + b + x (three); complex: the same on the
// real parts, the imaginary parts summed too.
template <class T>
struct Sum {
  template <std::size_t N>
  T operator()(const std::array<T, N>& v) const {
    T s = v[0];
    if constexpr (N == 1) {
      s = s + T(1);
    } else {
      for (std::size_t k = 1; k < N; ++k) s = s + v[k];
    }
    return s;
  }
};

template <class T>
bool plus_one(const void* e, const SliceOrScalar<T>* o, std::size_t n, OutputVector<T>& out) {
  return recording_kernel<T, T, 1, false>(e, o, n, out, Sum<T>{});
}
template <class T>
bool sum2(const void* e, const SliceOrScalar<T>* o, std::size_t n, OutputVector<T>& out) {
  return recording_kernel<T, T, 2, false>(e, o, n, out, Sum<T>{});
}
template <class T>
bool sum3(const void* e, const SliceOrScalar<T>* o, std::size_t n, OutputVector<T>& out) {
  return recording_kernel<T, T, 3, false>(e, o, n, out, Sum<T>{});
}
// 10 * first + second: tells the operand order apart.
template <class T>
bool order2(const void* e, const SliceOrScalar<T>* o, std::size_t n, OutputVector<T>& out) {
  return recording_kernel<T, T, 2, false>(e, o, n, out, [](const std::array<T, 2>& v) { return T(10) * v[0] + v[1]; });
}
// Tolerant kernels: one input gives x + tolerance; two give first - second.
template <class T>
bool tolerant_plus(const void* e, const SliceOrScalar<T>* o, std::size_t n, OutputVector<T>& out) {
  const double t = *static_cast<const double*>(e);
  return recording_kernel<T, T, 1, true>(e, o, n, out, [t](const std::array<T, 1>& v) { return v[0] + T(t); });
}
template <class T>
bool tolerant_difference(const void* e, const SliceOrScalar<T>* o, std::size_t n, OutputVector<T>& out) {
  return recording_kernel<T, T, 2, true>(e, o, n, out, [](const std::array<T, 2>& v) { return v[0] - v[1]; });
}
// x < y + tolerance, one byte per element.
template <class T>
bool tolerant_less(const void* e, const SliceOrScalar<T>* o, std::size_t n, OutputVector<bool>& out) {
  const double t = *static_cast<const double*>(e);
  return recording_kernel<T, bool, 2, true>(
      e, o, n, out, [t](const std::array<T, 2>& v) { return as_double(v[0]) < as_double(v[1]) + t; });
}

// Calls a loop as NumPy does.
template <std::size_t N>
void call_loop(tembrolix::InnerLoop loop, std::array<void*, N> args, std::array<std::intptr_t, N> steps,
               std::intptr_t n) {
  std::array<char*, N> chars;
  for (std::size_t k = 0; k < N; ++k) chars[k] = static_cast<char*>(args[k]);
  loop(chars.data(), &n, steps.data(), nullptr);
}

inline int raised_flags() { return std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW); }

// Every test starts with clear flags and an empty log.
class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls().clear();
    std::feclearexcept(FE_ALL_EXCEPT);
  }
};

inline std::vector<std::size_t> call_counts() {
  std::vector<std::size_t> counts;
  for (const KernelCall& c : calls()) counts.push_back(c.count);
  return counts;
}

}  // namespace loop_test
