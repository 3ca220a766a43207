// The real binomial coefficient.
//
// Integral n and k >= 0: the running product d = d (c - e) / (e + 1) over the
// shorter of k and c - k, each step rounded (for negative n, C(n, k) =
// (-1)^k C(k - n - 1, k)); it is exact while the values stay below 2^53. A
// step whose product overflows divides first, so that results up to the
// largest double come out (C(1022, 511) = 1.1e306). Past 600 factors (float32
// 80) every coefficient exceeds the range.
//
// Otherwise C(n, k) = e^(ln Γ(n + 1) - ln Γ(k + 1) - ln Γ(n - k + 1)) with the
// complex log-gamma of real arguments, whose imaginary parts (multiples of π)
// carry the sign. That difference of large logarithms loses digits as |n|
// grows; for a non-integral n of magnitude 2^20 and more (float32 2^10) with
// an integral k up to 600 the product over the k factors (n - e)/(e + 1)
// takes over, exact in form for any real n.
#pragma GCC optimize("no-trapping-math")
#include "special/binomial.hpp"

#include <cmath>
#include <limits>

#include "complex/complex_core.hpp"
#include "complex/complex_gamma.hpp"
#include "slice/float16_path.hpp"

namespace tembrolix {

namespace {

template <class T>
struct BinomLimits;
template <>
struct BinomLimits<double> {
  static constexpr double cut = 600;
  static constexpr double large_n = 0x1p20;
};
template <>
struct BinomLimits<float> {
  static constexpr float cut = 80;
  static constexpr float large_n = 0x1p10f;
};

template <class T>
bool is_pole(T v) {
  return v <= T(0) && v == std::trunc(v);
}

// Π_{e < m} (c - e)/(e + 1), with the division first where the product
// would overflow.
template <class T>
T falling_product(T c, T m) {
  constexpr T inf = std::numeric_limits<T>::infinity();
  T d = 1;
  for (T e = 0; e < m; e = e + T(1)) {
    const T p = d * (c - e);
    d = std::fabs(p) == inf && std::fabs(d) != inf ? (d / (e + T(1))) * (c - e) : p / (e + T(1));
  }
  return d;
}

template <class T>
T binom_of(T n, T k) {
  using L = BinomLimits<T>;
  constexpr T inf = std::numeric_limits<T>::infinity();
  const bool k_integral = k >= T(0) && std::trunc(k) == k;
  if (k_integral && std::trunc(n) == n) {
    if (n >= T(0) && n < k) return T(0);
    if (k != inf) {
      T c = n;
      bool negative = false;
      if (!(n >= T(0))) {
        c = (k - n) + T(-1);
        negative = k * T(0.5) - std::trunc(k * T(0.5)) != T(0);
      }
      const T m = k < c - k ? k : c - k;
      const T d = m > L::cut ? inf : falling_product(c, m);
      return negative ? -d : d;
    }
  }
  if (k_integral && k <= L::cut && std::fabs(n) >= L::large_n && n == n) return falling_product(n, k);
  const T a = n + T(1);
  const T b = k + T(1);
  const T c = (n - k) + T(1);
  const ComplexParts<T> la = complex_loggamma(a, T(0));
  const ComplexParts<T> lb = complex_loggamma(b, T(0));
  const ComplexParts<T> lc = complex_loggamma(c, T(0));
  const T r = complex_exp((la.re - lb.re) - lc.re, (la.im - lb.im) - lc.im).re;
  if (!is_pole(a) && (is_pole(b) || is_pole(c))) return T(0);
  return r;
}

}  // namespace

double binom_scalar_float64(double n, double k) { return binom_of(n, k); }
float binom_scalar_float32(float n, float k) { return binom_of(n, k); }

bool binom_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                          OutputVector<double>& out) {
  return binary_frame(operands, count, out, binom_of<double>);
}
bool binom_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                          OutputVector<float>& out) {
  return binary_frame(operands, count, out, binom_of<float>);
}

TEMBROLIX_FLOAT16_VIA_FLOAT32(binom, 2)

}  // namespace tembrolix
