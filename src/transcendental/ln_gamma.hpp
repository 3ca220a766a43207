// ln |Γ(x)| of one float64 (`ln_gamma`) and of a double-double argument
// (`ln_gamma_dd`), with the Lanczos sum and the reflection sine they share
// with the gamma kernels.
//
// Lanczos (1964): Γ(b) = L(b) t^(b - 1/2) e^(-t) with t = b + g - 1/2 and L a
// rational function of 1/b; the set here has g = 6.024680040776729583740234375
// and thirteen terms (relative error of L about 1e-15 for b >= 1/2). Below
// 1/2 the reflection Γ(x) Γ(1 - x) = π / sin(πx) takes over, with a sine of
// πx of its own on the reduced fraction, so no multiple of π is rounded.
//
// The large part of ln Γ is (b - 1/2)(ln t - 1); it is carried in two parts
// (the rounding errors of t, of ln t and of the product), so that the sum
// with the small ln L term keeps its digits. Near the zeros at 1 and 2 the
// result is an absolute-error result, as every float64 ln Γ is.
#pragma once

#include <cmath>

#include "slice/exp_log.hpp"
#include "transcendental/log_exp_core.hpp"
#include "transcendental/double_double.hpp"
#include "transcendental/log_exp_dd.hpp"

namespace tembrolix {

namespace lanczos {

// g - 1/2 and g, both exact in float64, and e^(-g) rounded.
inline constexpr double g_minus_half = 0x1.61945b98p+2;  // 5.52468004077673
inline constexpr double g = 0x1.81945b98p+2;             // 6.02468004077673
inline constexpr double exp_minus_g = 0x1.3cf9875e2e514p-9;

// L(b) = N(A) / D(A), A = 1/b, highest power of A first. D is the expansion
// of b(b + 1)...(b + 11) divided by b^12.
inline constexpr double numerator[13] = {
    23531376880.41076,  42919803642.6491,   35711959237.35567,  17921034426.03721,  6039542586.352028,
    1439720407.3117216, 248874557.86205417, 31426415.585400194, 2876370.6289353725, 186056.26539522348,
    8071.672002365816,  210.82427775157936, 2.5066282746310002,
};
inline constexpr double denominator[13] = {
    0, 39916800, 120543840, 150917976, 105258076, 45995730, 13339535, 2637558, 357423, 32670, 1925, 66, 1,
};

}  // namespace lanczos

// L(b) in plain float64: Horner in A = 1/b, one fused step per term.
[[gnu::always_inline]] inline double lanczos_sum(double b) {
  const double a = 1.0 / b;
  double n = lanczos::numerator[0];
  double d = lanczos::denominator[0];
#pragma GCC unroll 12
  for (int i = 1; i < 13; ++i) {
    n = std::fma(n, a, lanczos::numerator[i]);
    d = std::fma(d, a, lanczos::denominator[i]);
  }
  return n / d;
}

// L(b) as a double-double: Horner with the float64 multiplier A = 1/b (its
// own rounding error is not carried: it changes L by far less than L's
// approximation error), each product with its exact error and each addition
// by two-sum; then the quotient with one Newton correction.
[[gnu::always_inline]] inline DoubleDouble lanczos_sum_dd(double b) {
  const double a = 1.0 / b;
  DoubleDouble n{lanczos::numerator[0], 0.0};
  DoubleDouble d{lanczos::denominator[0], 0.0};
#pragma GCC unroll 12
  for (int i = 1; i < 13; ++i) {
    const double np = n.hi * a;
    const double nl = std::fma(n.lo, a, std::fma(n.hi, a, -np));
    const DoubleDouble ns = two_sum(np, lanczos::numerator[i]);
    n = {ns.hi, nl + ns.lo};
    const double dp = d.hi * a;
    const double dl = std::fma(d.lo, a, std::fma(d.hi, a, -dp));
    const DoubleDouble ds = two_sum(dp, lanczos::denominator[i]);
    d = {ds.hi, dl + ds.lo};
  }
  const double q = 1.0 / d.hi;
  const double z = std::fma(-d.lo, q, std::fma(-d.hi, q, 1.0));
  const double s_hi = n.hi * q;
  return {s_hi, std::fma(s_hi, z, std::fma(n.lo, q, std::fma(q, n.hi, -s_hi)))};
}

// |sin πx| for finite x, from the nearest integer n (halves away from zero)
// and the fraction f = x - n in [-1/2, 1/2]: the sine series on |f| <= 1/4,
// the cosine series of 1/2 - |f| beyond. f is exact, so no digits are lost
// near the integers, where Γ has its poles.
struct SinPiAbs {
  double w;  // |sin πx|
  double n;
  double f;
};

[[gnu::always_inline]] inline double sin_pi_series(double v, double u) {
  double p = std::fma(u, 7.952054001475513e-07, -2.1915353447830217e-05);
  p = std::fma(u, p, 0.00046630280576761255);
  p = std::fma(u, p, -0.0073704309457143504);
  p = std::fma(u, p, 0.08214588661112823);
  p = std::fma(u, p, -0.5992645293207921);
  p = std::fma(u, p, 2.5501640398773455);
  p = std::fma(u, p, -5.16771278004997);
  p = std::fma(u, p, 3.141592653589793);
  return v * p;
}

[[gnu::always_inline]] inline double cos_pi_series(double w) {
  double p = std::fma(w, -1.3878952462213771e-07, 4.303069587032947e-06);
  p = std::fma(w, p, -0.0001046381049248457);
  p = std::fma(w, p, 0.0019295743094039231);
  p = std::fma(w, p, -0.02580689139001406);
  p = std::fma(w, p, 0.2353306303588932);
  p = std::fma(w, p, -1.3352627688545895);
  p = std::fma(w, p, 4.0587121264167685);
  p = std::fma(w, p, -4.934802200544679);
  return std::fma(w, p, 1.0);
}

// x rounded to the nearest integer, halves away from zero: adding the
// largest double below 1/2 with x's sign and truncating gives that for every
// |x| < 2^52 (beyond, x is an integer already). Unlike std::round this
// vectorises.
[[gnu::always_inline]] inline double round_half_away(double x) {
  const double n = std::trunc(x + std::copysign(0x1.fffffffffffffp-2, x));
  return std::fabs(x) < 0x1p52 ? n : x;
}

[[gnu::always_inline]] inline SinPiAbs sin_pi_abs(double x) {
  const double n = round_half_away(x);
  const double f = x - n;
  const double v = std::fabs(f);
  const double h = 0.5 - v;
  const double sine = sin_pi_series(v, f * f);
  const double cosine = cos_pi_series(h * h);
  return {v <= 0.25 ? sine : cosine, n, f};
}

namespace ln_gamma_detail {

inline constexpr double ln2_hi = ExpLogConstants<double>::ln2_hi;
inline constexpr double ln2_lo = ExpLogConstants<double>::ln2_lo;

// ln v as o + e: the series of log_core, then k ln 2 added by two-sum, with
// the low part of ln 2 fused onto the series first. v positive and finite.
[[gnu::always_inline]] inline DoubleDouble log_pair(double v) {
  const LogReduction split = log_reduce(v);
  const double s = (split.m - 1.0) / (split.m + 1.0);
  const double r = log_series(s);
  const double h1 = split.k * ln2_hi;  // exact: ln2_hi has trailing zeros
  const double l1 = std::fma(split.k, ln2_lo, r);
  return two_sum(h1, l1);
}

// b + K = x' exactly, with b = x or b = 1 - x rounded (x < 1/2).
struct ReflectionSplit {
  double b;
  double k;
};

[[gnu::always_inline]] inline ReflectionSplit reflection_split(double x) {
  const double b = 1.0 - x;
  const double k = (-x - (b - 1.0)) + (((b - 1.0) - b) + 1.0);
  const bool reflect = x < 0.5;
  return {reflect ? b : x, reflect ? k : 0.0};
}

// t + t_lo = b + k + g - 1/2, both additions by two-sum.
[[gnu::always_inline]] inline DoubleDouble shifted_argument(double b, double k) {
  const DoubleDouble t0 = two_sum(b, lanczos::g_minus_half);
  const DoubleDouble t = two_sum(k, t0.hi);
  return {t.hi, t0.lo + t.lo};
}

// (b + k - 1/2) (ρ + ρ_lo), as Q + Q_lo.
[[gnu::always_inline]] inline DoubleDouble scaled_by_half_shift(double b, double k, double rho, double rho_lo) {
  const double l = b - 0.5;
  const double q = l * rho;
  return {q, k * rho + std::fma(rho_lo, l, std::fma(rho, l, -q))};
}

}  // namespace ln_gamma_detail

// ln |Γ(x)|: +inf at ±inf and at every non-positive integer (both zeros
// included), NaN for NaN, never -inf. Written with selects, both sides of the
// reflection computed, so that a loop over it vectorises.
[[gnu::always_inline]] inline double ln_gamma(double x) {
  using namespace ln_gamma_detail;
  constexpr double inf = FloatFormat<double>::infinity;
  const ReflectionSplit split = reflection_split(x);
  const DoubleDouble t = shifted_argument(split.b, split.k);
  const DoubleDouble log_t = log_pair(t.hi);
  const double lambda = t.lo / t.hi + log_t.lo;
  const DoubleDouble rho = two_sum(log_t.hi, -1.0);
  const DoubleDouble q = scaled_by_half_shift(split.b, split.k, rho.hi, rho.lo + lambda);
  const double ax = std::fabs(x);
  const double s = lanczos_sum(split.b) * lanczos::exp_minus_g;
  const SinPiAbs sine = sin_pi_abs(x);
  const bool direct = x >= 0.5 || x != x;
  const bool tiny = ax < 1e-17;
  // One logarithm serves the three cases: the Lanczos term, its reflection
  // and the tiny argument, where ln Γ(x) = -ln |x| to float64 precision.
  double v = direct ? s : 3.141592653589793 / (s * std::fabs(sine.w));
  v = tiny ? ax : v;
  const DoubleDouble h = log_pair(v);
  const double q_hi = direct ? q.hi : -q.hi;
  const double q_lo = direct ? q.lo : -q.lo;
  const DoubleDouble r = two_sum(h.hi, q_hi);
  double value = r.hi + (q_lo + (h.lo + r.lo));
  // Beyond about 2.5e305 the product overflows; its error terms are then
  // inf - inf, and the value is the infinity itself.
  value = r.hi == inf ? inf : value;
  value = tiny ? -h.hi : value;
  value = x <= 0.0 && x == std::floor(x) ? inf : value;
  value = ax == inf ? inf : value;
  return value;
}

// ln_gamma_dd(x, x_lo) for x >= 1/2 and NaN: its branch for those, as
// straight code. (For x < 1/2 the value is unspecified.)
[[gnu::always_inline]] inline DoubleDouble ln_gamma_dd_from_half(double x, double x_lo) {
  using namespace ln_gamma_detail;
  const DoubleDouble a = lanczos_sum_dd(x);
  const DoubleDouble t = shifted_argument(x, x_lo);
  const DoubleDouble log_t = log_dd(t.hi);
  const DoubleDouble m = two_sum(log_t.hi, -1.0);
  const double m_lo = (log_t.lo + t.lo / t.hi) + m.lo;
  const DoubleDouble p = scaled_by_half_shift(x, x_lo, m.hi, m_lo);
  const double s = log_core(a.hi * lanczos::exp_minus_g);
  const DoubleDouble r = two_sum(p.hi, s);
  return {r.hi, (r.lo + p.lo) + a.lo / a.hi};
}

// ln |Γ(x + x_lo)| as a double-double, for the incomplete gamma and beta
// prefixes. For x >= 1/2 (and NaN) the Lanczos sum, ln t and the product are
// carried in two parts; below 1/2 the reflection of ln_gamma serves, x_lo is
// ignored and lo is 0.
[[gnu::always_inline]] inline DoubleDouble ln_gamma_dd(double x, double x_lo) {
  if (x < 0.5) return {ln_gamma(x), 0.0};
  return ln_gamma_dd_from_half(x, x_lo);
}

}  // namespace tembrolix
