// Hyperbolic functions and their inverses: short formulas around the
// exponential cores and the logarithm steps of exp_log.hpp. The inverse
// functions pick the series argument s of the logarithm themselves, so that
// no digits cancel near 0 (arcsinh, arctanh) or near 1 (arccosh).
#pragma once

#include "exp_log.hpp"

namespace tembrolix {

template <class T>
struct HyperbolicConstants;

template <>
struct HyperbolicConstants<double> {
  // tanh(20) rounds to 1, and 2 * 20 is well inside the range of expm1_core.
  static constexpr double tanh_clamp = 20;
  // Beyond 2^52, sqrt(x^2 +- 1) rounds to |x| and the result is ln(2|x|).
  static constexpr double large = 0x1p52;
};

template <>
struct HyperbolicConstants<float> {
  static constexpr float tanh_clamp = 9;
  static constexpr float large = 0x1p52f;
};

// (e^a - e^-a)/2 = (E/2)(1 + 1/(E + 1)) with E = e^a - 1.
template <class T>
TEMBROLIX_ELEMENT T sinh_of(T x) {
  using C = ExpLogConstants<T>;
  const T a = std::fabs(x);
  const T g = a > C::clamp ? C::clamp : a;
  T h = expm1_core_of<T>(g, T(-1));
  h = x == T(0) ? a : h;
  return std::copysign(h * (T(1) / ((h + h) + T(1)) + T(1)), x);
}

// e^a/2 + 1/(4 (e^a/2)).
template <class T>
TEMBROLIX_ELEMENT T cosh_of(T x) {
  using C = ExpLogConstants<T>;
  T a = std::fabs(x);
  a = a > C::clamp ? C::clamp : a;
  const T b = exp_core_of<T>(a, T(-1));
  return b + T(0.25) / b;
}

// (e^2a - 1)/(e^2a + 1) = E/(E + 2).
template <class T>
TEMBROLIX_ELEMENT T tanh_of(T x) {
  T a = std::fabs(x);
  a = a > HyperbolicConstants<T>::tanh_clamp ? HyperbolicConstants<T>::tanh_clamp : a;
  const T t = a + a;
  T e = expm1_core_of<T>(t, T(0));
  e = t == T(0) ? t : e;
  return std::copysign(e / (e + T(2)), x);
}

// ln(|x| + sqrt(x^2 + 1)) with the sign of x. Where the exponent of w is 0,
// (w - 1)/(w + 1) is formed without w - 1:
// (w - 1)(R + 1) = a(R + 1) + x^2 and (w + 1)(R + 1) = (a + 2)(R + 1) + x^2.
template <class T>
TEMBROLIX_ELEMENT T arcsinh_of(T x) {
  using F = FloatFormat<T>;
  const T large = HyperbolicConstants<T>::large;
  const T q = std::fma(x, x, T(1));
  const T root = std::sqrt(q);
  const T a = std::fabs(x);
  const bool is_large = a > large;
  T w = a + root;
  w = is_large ? a : w;
  LogSplit<T> split = log_split_unscaled(w);
  split.k = is_large ? split.k + T(1) : split.k;
  const T root1 = root + T(1);
  const T xx = x * x;
  const T a2 = a + T(2);
  const bool near = split.k == T(0);
  const T numerator = near ? std::fma(a, root1, xx) : split.m - T(1);
  const T denominator = near ? std::fma(a2, root1, xx) : split.m + T(1);
  T value = log_combine_e(split.k, log_series(numerator / denominator));
  value = (w == F::infinity || w != w) ? w : value;
  return std::copysign(value, x);
}

// ln(x + sqrt(x^2 - 1)) with v = x - 1: sqrt(v^2 + 2v) keeps the digits of x
// near 1, and t = w - 1 is known before w is rounded.
template <class T>
TEMBROLIX_ELEMENT T arccosh_of(T x) {
  using F = FloatFormat<T>;
  const T large = HyperbolicConstants<T>::large;
  const T v = x - T(1);
  const T root = std::sqrt(std::fma(v, v, v + v));
  const T t = v + root;
  const bool is_large = x > large;
  T w = t + T(1);
  w = is_large ? x : w;
  LogSplit<T> split = log_split_unscaled(w);
  split.k = is_large ? split.k + T(1) : split.k;
  const bool near = split.k == T(0);
  const T numerator = near ? t : split.m - T(1);
  const T denominator = near ? t + T(2) : split.m + T(1);
  T value = log_combine_e(split.k, log_series(numerator / denominator));
  value = (w == F::infinity || w != w) ? w : value;
  return x < T(1) ? default_nan<T> : value;
}

// ln((1 + a)/(1 - a))/2; where the exponent of w is 0, the series argument
// (w - 1)/(w + 1) is a itself.
template <class T>
TEMBROLIX_ELEMENT T arctanh_of(T x) {
  using F = FloatFormat<T>;
  const T a = std::fabs(x);
  const T w = (a + T(1)) / (T(1) - a);
  const LogSplit<T> split = log_split_unscaled(w);
  const bool near = split.k == T(0);
  const T numerator = near ? a : split.m - T(1);
  const T denominator = near ? T(1) : split.m + T(1);
  T value = log_combine_e(split.k, log_series(numerator / denominator));
  value = (w == F::infinity || w != w) ? w : value;
  const T h = value * T(0.5);
  return a <= T(1) ? std::copysign(h, x) : std::copysign(default_nan<T>, x);
}

// Chunk kernels (environment ignored): sinh, cosh, tanh and arcsinh always
// true, arccosh and arctanh by the NaN rule.
TEMBROLIX_DECLARE_UNARY_KERNELS(sinh)
TEMBROLIX_DECLARE_UNARY_KERNELS(cosh)
TEMBROLIX_DECLARE_UNARY_KERNELS(tanh)
TEMBROLIX_DECLARE_UNARY_KERNELS(arcsinh)
TEMBROLIX_DECLARE_UNARY_KERNELS(arccosh)
TEMBROLIX_DECLARE_UNARY_KERNELS(arctanh)

}  // namespace tembrolix
