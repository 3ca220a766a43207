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
// The kernels gather the products and the log-gamma forms of a block of
// positions and run each kind in vector lanes (the log-gammas of real
// arguments split into direct and reflected ones), each lane with the
// arithmetic of the one-position function, so the bits are the same.
//
// The kernels are built for the baseline processor and for x86-64-v3 with
// the log-gamma steps inlined (no SLP vectorisation, which would pair the
// complex products into vfmaddsub); both give the same bits.
#pragma GCC optimize("no-trapping-math", "no-tree-slp-vectorize", "no-tree-pre")
#include "transcendental/binomial.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "complex/complex_core.hpp"
#include "complex/complex_gamma_core.hpp"
#include "slice/exp_log.hpp"
#include "slice/lane_bits.hpp"
#include "slice/trig_fast.hpp"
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
[[gnu::always_inline]] inline bool is_pole(T v) {
  return (v <= T(0)) & (v == std::trunc(v));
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

// What a position needs: its value; a product sign * Π (c - e)/(e + 1) over
// e < m; or the log-gamma form of C(n, k). The kernels gather the products
// and the log-gamma forms and run each kind several positions at a time.
enum class BinomKind { value, product, gamma };

template <class T>
struct BinomPlan {
  BinomKind kind;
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
    if (n >= T(0) && n < k) return {BinomKind::value, false, 0, 0, T(0)};
    if (k != inf) {
      T c = n;
      bool negative = false;
      if (!(n >= T(0))) {
        c = (k - n) + T(-1);
        negative = k * T(0.5) - std::trunc(k * T(0.5)) != T(0);
      }
      const T m = k < c - k ? k : c - k;
      if (m > L::cut) return {BinomKind::value, false, 0, 0, negative ? -inf : inf};
      return {BinomKind::product, negative, c, m, 0};
    }
  }
  if (k_integral && k <= L::cut && std::fabs(n) >= L::large_n && n == n) return {BinomKind::product, false, n, k, 0};
  return {BinomKind::gamma, false, 0, 0, 0};
}

// ln Γ(n + 1) - ln Γ(k + 1) - ln Γ(n - k + 1), real and imaginary parts,
// the complex log-gamma taken of real arguments.
template <class T>
[[gnu::always_inline]] inline ComplexParts<T> log_gamma_form(T n, T k) {
  const ComplexParts<T> la = loggamma_detail::loggamma_real(n + T(1));
  const ComplexParts<T> lb = loggamma_detail::loggamma_real(k + T(1));
  const ComplexParts<T> lc = loggamma_detail::loggamma_real((n - k) + T(1));
  return {(la.re - lb.re) - lc.re, (la.im - lb.im) - lc.im};
}

// The value from the log-gamma form: +0 where k + 1 or n - k + 1 is a pole
// and n + 1 is not.
template <class T>
T gamma_form_value(T n, T k, ComplexParts<T> l) {
  const T r = complex_exp(l.re, l.im).re;
  if (!is_pole(n + T(1)) && (is_pole(k + T(1)) || is_pole((n - k) + T(1)))) return T(0);
  return r;
}

template <class T>
T binom_of(T n, T k) {
  const BinomPlan<T> plan = binom_plan(n, k);
  if (plan.kind == BinomKind::value) return plan.value;
  if (plan.kind == BinomKind::gamma) return gamma_form_value(n, k, log_gamma_form(n, k));
  const T d = falling_product(plan.c, plan.m);
  return plan.negative ? -d : d;
}

// The products of up to `block` positions, a vector of lanes at a time:
// every lane performs the steps of falling_product, and a lane whose count
// is reached keeps its value (a select, no arithmetic changes), so each
// result has the bits of the one-by-one loop. The divisions of neighbouring
// positions overlap instead of waiting for each other.
typedef double Lanes64 __attribute__((vector_size(32)));
typedef float Lanes32 __attribute__((vector_size(32)));
template <class T>
using LanesOf = std::conditional_t<sizeof(T) == 8, Lanes64, Lanes32>;

constexpr std::size_t block = 256;

template <class T>
struct Products {
  static constexpr std::size_t lanes = 32 / sizeof(T);
  // Four vectors of lanes per pass, so that four independent chains of
  // multiply and divide overlap in the processor.
  static constexpr std::size_t group = 4;
  using V = LanesOf<T>;
  T c[block];
  T m[block];
  bool negative[block];
  std::uint16_t target[block];
  std::uint16_t order[block];
  std::size_t size = 0;

  void push(const BinomPlan<T>& plan, std::size_t where) {
    c[size] = plan.c;
    m[size] = plan.m;
    negative[size] = plan.negative;
    target[size] = static_cast<std::uint16_t>(where);
    ++size;
  }

  // The positions in order of their counts, so that the lanes of a pass run
  // for about equally many steps (a pass lasts as long as its longest
  // product): a counting sort on the count, exact below 64, in classes of
  // width 16 from there to 600.
  void sort_by_count() {
    constexpr std::size_t classes = 64 + 35;
    std::uint16_t start[classes + 1] = {};
    std::uint8_t cls[block];
    for (std::size_t i = 0; i < size; ++i) {
      const std::size_t k = static_cast<std::size_t>(m[i]);
      cls[i] = static_cast<std::uint8_t>(k < 64 ? k : 64 + (k - 64) / 16);
      ++start[cls[i] + 1];
    }
    for (std::size_t k = 0; k < classes; ++k) start[k + 1] = static_cast<std::uint16_t>(start[k + 1] + start[k]);
    for (std::size_t i = 0; i < size; ++i) order[start[cls[i]]++] = static_cast<std::uint16_t>(i);
  }

  void run(T* r) {
    constexpr T inf = std::numeric_limits<T>::infinity();
    sort_by_count();
    for (std::size_t g = 0; g < size; g += lanes * group) {
      V cv[group], mv[group], d[group];
      T longest = 0;
      for (std::size_t v = 0; v < group; ++v) {
        for (std::size_t j = 0; j < lanes; ++j) {
          const std::size_t slot = g + v * lanes + j;
          const bool live = slot < size;
          const std::size_t at = live ? order[slot] : 0;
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
          const std::size_t slot = g + v * lanes + j;
          if (slot < size) {
            const std::size_t at = order[slot];
            r[target[at]] = negative[at] ? -d[v][j] : d[v][j];
          }
        }
      }
    }
    size = 0;
  }
};

// The real part of complex_exp(x, y), written with selects, for |y| up to
// the bound of the fast cosine; beyond it (marked NaN by cos_fast) the
// caller takes complex_exp itself.
template <class T>
[[gnu::always_inline]] inline T complex_exp_re(T x, T y) {
  constexpr T inf = std::numeric_limits<T>::infinity();
  const ExpParts<T> e = exp_parts_of(x, T(-1));
  const T c2 = T(2) * trig_fast::cos_fast(y);
  const T re = (e.head * e.tail) * c2;
  const bool finite_y = std::fabs(y) < inf;
  const bool retry = (std::fabs(x) <= ExpLogConstants<T>::clamp) & finite_y & !(std::fabs(re) < inf);
  const T value = select(retry, (e.head * c2) * e.tail, re);
  return select((std::fabs(x) == inf) & !finite_y, select(x > T(0), inf, T(0)), value);
}

// The log-gamma forms of `size` positions. The three arguments of every
// position are split into those of the direct form (x >= 0.1) and those of
// the reflection, and each kind runs in a loop of its own that vectorises;
// then the exponential and the pole rule, also in lanes.
template <class T>
[[gnu::always_inline]] inline void gamma_forms(const T* __restrict n, const T* __restrict k,
                                               const std::uint16_t* __restrict target, std::size_t size,
                                               T* __restrict r) {
  constexpr std::size_t all = 3 * block;
  T x[all];
  for (std::size_t i = 0; i < size; ++i) {
    x[3 * i] = n[i] + T(1);
    x[3 * i + 1] = k[i] + T(1);
    x[3 * i + 2] = (n[i] - k[i]) + T(1);
  }
  std::uint16_t direct[all];
  std::uint16_t reflected[all];
  std::size_t nd = 0;
  std::size_t nr = 0;
  for (std::size_t j = 0; j < 3 * size; ++j) {
    if (x[j] < T(0.1)) {
      reflected[nr++] = static_cast<std::uint16_t>(j);
    } else {
      direct[nd++] = static_cast<std::uint16_t>(j);
    }
  }
  T in[all];
  T out_re[all];
  T out_im[all];
  T re[all];
  T im[all];
  for (std::size_t j = 0; j < nd; ++j) in[j] = x[direct[j]];
  for (std::size_t j = 0; j < nd; ++j) out_re[j] = loggamma_detail::loggamma_real_direct(in[j]);
  for (std::size_t j = 0; j < nd; ++j) {
    const T v = in[j];
    re[direct[j]] = out_re[j];
    im[direct[j]] = v == v && v != std::numeric_limits<T>::infinity() ? T(0) : std::numeric_limits<T>::quiet_NaN();
  }
  for (std::size_t j = 0; j < nr; ++j) in[j] = x[reflected[j]];
  for (std::size_t j = 0; j < nr; ++j) {
    const ComplexParts<T> l = loggamma_detail::loggamma_real_reflected(in[j]);
    out_re[j] = l.re;
    out_im[j] = l.im;
  }
  for (std::size_t j = 0; j < nr; ++j) {
    re[reflected[j]] = out_re[j];
    im[reflected[j]] = out_im[j];
  }
  T value[block];
  for (std::size_t i = 0; i < size; ++i) {
    const T lre = (re[3 * i] - re[3 * i + 1]) - re[3 * i + 2];
    const T lim = (im[3 * i] - im[3 * i + 1]) - im[3 * i + 2];
    const bool zero = (!is_pole(x[3 * i])) & (is_pole(x[3 * i + 1]) | is_pole(x[3 * i + 2]));
    value[i] = select(zero, T(0), complex_exp_re(lre, lim));
    out_re[i] = lre;
    out_im[i] = lim;
  }
  for (std::size_t i = 0; i < size; ++i) {
    T v = value[i];
    // An imaginary part beyond the fast cosine's bound: the exact reduction.
    if (v != v && std::fabs(out_im[i]) < std::numeric_limits<T>::infinity())
      v = gamma_form_value(n[i], k[i], ComplexParts<T>{out_re[i], out_im[i]});
    r[target[i]] = v;
  }
}

template <class T>
[[gnu::always_inline]] inline bool binom_chunk(const SliceOrScalar<T>* operands, std::size_t count,
                                               OutputVector<T>& out) {
  const SliceOrScalar<T>& a = operands[0];
  const SliceOrScalar<T>& b = operands[1];
  if (!a.is_scalar()) a.first(count);
  if (!b.is_scalar()) b.first(count);
  T* r = out.append(count);
  Products<T> products;
  T gn[block];
  T gk[block];
  std::uint16_t gt[block];
  for (std::size_t start = 0; start < count; start += block) {
    const std::size_t length = count - start < block ? count - start : block;
    T* rb = r + start;
    std::size_t gammas = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const T n = a.at(start + i);
      const T k = b.at(start + i);
      const BinomPlan<T> plan = binom_plan(n, k);
      if (plan.kind == BinomKind::product) {
        products.push(plan, i);
      } else if (plan.kind == BinomKind::gamma) {
        gn[gammas] = n;
        gk[gammas] = k;
        gt[gammas] = static_cast<std::uint16_t>(i);
        ++gammas;
      } else {
        rb[i] = plan.value;
      }
    }
    products.run(rb);
    gamma_forms(gn, gk, gt, gammas, rb);
  }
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
