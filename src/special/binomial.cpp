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
//
// The kernels are built for the baseline processor and for x86-64-v3 with
// the log-gamma steps inlined (no SLP vectorisation, which would pair the
// complex products into vfmaddsub); both give the same bits.
#pragma GCC optimize("no-trapping-math", "no-tree-slp-vectorize")
#include "special/binomial.hpp"

#include <cmath>
#include <limits>
#include <type_traits>

#include "complex/complex_core.hpp"
#include "complex/complex_gamma_core.hpp"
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

// What a position needs: either its value, or a product sign * Π (c - e)/(e + 1)
// over e < m, which the kernels run several positions at a time.
template <class T>
struct BinomPlan {
  bool product;
  bool negative;
  T c;
  T m;
  T value;
};

template <class T>
BinomPlan<T> binom_plan(T n, T k) {
  using L = BinomLimits<T>;
  constexpr T inf = std::numeric_limits<T>::infinity();
  const bool k_integral = k >= T(0) && std::trunc(k) == k;
  if (k_integral && std::trunc(n) == n) {
    if (n >= T(0) && n < k) return {false, false, 0, 0, T(0)};
    if (k != inf) {
      T c = n;
      bool negative = false;
      if (!(n >= T(0))) {
        c = (k - n) + T(-1);
        negative = k * T(0.5) - std::trunc(k * T(0.5)) != T(0);
      }
      const T m = k < c - k ? k : c - k;
      if (m > L::cut) return {false, false, 0, 0, negative ? -inf : inf};
      return {true, negative, c, m, 0};
    }
  }
  if (k_integral && k <= L::cut && std::fabs(n) >= L::large_n && n == n) return {true, false, n, k, 0};
  const T a = n + T(1);
  const T b = k + T(1);
  const T c = (n - k) + T(1);
  const ComplexParts<T> la = loggamma_detail::loggamma_of(a, T(0));
  const ComplexParts<T> lb = loggamma_detail::loggamma_of(b, T(0));
  const ComplexParts<T> lc = loggamma_detail::loggamma_of(c, T(0));
  const T r = complex_exp((la.re - lb.re) - lc.re, (la.im - lb.im) - lc.im).re;
  if (!is_pole(a) && (is_pole(b) || is_pole(c))) return {false, false, 0, 0, T(0)};
  return {false, false, 0, 0, r};
}

template <class T>
T binom_of(T n, T k) {
  const BinomPlan<T> plan = binom_plan(n, k);
  if (!plan.product) return plan.value;
  const T d = falling_product(plan.c, plan.m);
  return plan.negative ? -d : d;
}

// The products of up to `queued` positions, a vector of lanes at a time:
// every lane performs the steps of falling_product, and a lane whose count
// is reached keeps its value (a select, no arithmetic changes), so each
// result has the bits of the one-by-one loop. The divisions of neighbouring
// positions overlap instead of waiting for each other.
typedef double Lanes64 __attribute__((vector_size(32)));
typedef float Lanes32 __attribute__((vector_size(32)));
template <class T>
using LanesOf = std::conditional_t<sizeof(T) == 8, Lanes64, Lanes32>;

template <class T>
struct ProductQueue {
  static constexpr std::size_t lanes = 32 / sizeof(T);
  static constexpr std::size_t capacity = 256;
  using V = LanesOf<T>;
  T c[capacity];
  T m[capacity];
  bool negative[capacity];
  T* target[capacity];
  std::size_t size = 0;

  void push(const BinomPlan<T>& plan, T* where) {
    c[size] = plan.c;
    m[size] = plan.m;
    negative[size] = plan.negative;
    target[size] = where;
    if (++size == capacity) flush();
  }

  // Four vectors of lanes per pass, so that four independent chains of
  // multiply and divide overlap in the processor.
  static constexpr std::size_t group = 4;

  void flush() {
    constexpr T inf = std::numeric_limits<T>::infinity();
    for (std::size_t g = 0; g < size; g += lanes * group) {
      V cv[group], mv[group], d[group];
      T longest = 0;
      for (std::size_t v = 0; v < group; ++v) {
        for (std::size_t j = 0; j < lanes; ++j) {
          const std::size_t at = g + v * lanes + j;
          const bool live = at < size;
          cv[v][j] = live ? c[at] : T(0);
          mv[v][j] = live ? m[at] : T(0);
          longest = mv[v][j] > longest ? mv[v][j] : longest;
        }
        d[v] = V{} + T(1);  // not cv * 0 + 1: c may be infinite
      }
      for (T e = 0; e < longest; e = e + T(1)) {
        for (std::size_t v = 0; v < group; ++v) {
          const V factor = cv[v] - e;
          const V p = d[v] * factor;
          const auto overflowed = ((p == inf) | (p == -inf)) & (d[v] != inf) & (d[v] != -inf);
          const V q = (overflowed ? d[v] : p) / (e + T(1));
          const V stepped = overflowed ? q * factor : q;
          d[v] = e < mv[v] ? stepped : d[v];
        }
      }
      for (std::size_t v = 0; v < group; ++v) {
        for (std::size_t j = 0; j < lanes; ++j) {
          const std::size_t at = g + v * lanes + j;
          if (at < size) *target[at] = negative[at] ? -d[v][j] : d[v][j];
        }
      }
    }
    size = 0;
  }
};

template <class T>
[[gnu::always_inline]] inline bool binom_chunk(const SliceOrScalar<T>* operands, std::size_t count,
                                               OutputVector<T>& out) {
  const SliceOrScalar<T>& a = operands[0];
  const SliceOrScalar<T>& b = operands[1];
  if (!a.is_scalar()) a.first(count);
  if (!b.is_scalar()) b.first(count);
  T* r = out.append(count);
  ProductQueue<T> queue;
  for (std::size_t i = 0; i < count; ++i) {
    const BinomPlan<T> plan = binom_plan(a.at(i), b.at(i));
    if (plan.product) {
      queue.push(plan, r + i);
    } else {
      r[i] = plan.value;
    }
  }
  queue.flush();
  return nan_rule(r, operands, 2, count);
}

}  // namespace

double binom_scalar_float64(double n, double k) { return binom_of(n, k); }
float binom_scalar_float32(float n, float k) { return binom_of(n, k); }

[[gnu::flatten]] TEMBROLIX_VECTOR_CLONES bool binom_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                          OutputVector<double>& out) {
  return binom_chunk(operands, count, out);
}
[[gnu::flatten]] TEMBROLIX_VECTOR_CLONES bool binom_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                          OutputVector<float>& out) {
  return binom_chunk(operands, count, out);
}

TEMBROLIX_FLOAT16_VIA_FLOAT32(binom, 2)

}  // namespace tembrolix
