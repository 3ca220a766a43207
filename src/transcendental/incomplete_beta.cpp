// The regularised incomplete beta function I_x(a, b).
//
// I_x(a, b) = x^a (1 - x)^b / (a B(a, b)) * K(x), with K the continued
// fraction of Numerical Recipes' betacf evaluated by the modified Lentz
// method (Lentz 1976; Thompson and Barnett 1986). The front factor is formed
// as the exponential of a double-double exponent: a ln x and the log-gamma
// terms are each of the order of a ln a, so for large shapes the exponent is
// a small difference of large numbers. The fraction converges quickly below
// the mean (a + 1)/(a + b + 2); beyond it the symmetry
// I_x(a, b) = 1 - I_(1-x)(b, a) puts the work on the other side.
//
// The fraction needs a number of rounds that grows like the square root of
// the shapes; beyond about 1e13 it reaches its round limit without having
// converged, and well before that its rounding and the front factor's have
// cost digits. For shapes both beyond 2^36 (and wherever the fraction
// reaches its limit) the asymptotic expansion for large a and b (DiDonato
// and Morris 1992, Algorithm 708, BASYM) takes over.
#pragma GCC optimize("no-trapping-math")
// The vector type of the lanes below is only passed between inlined routines.
#pragma GCC diagnostic ignored "-Wpsabi"
#include <cmath>
#include <limits>

#include "slice/float16_path.hpp"
#include "transcendental/double_double.hpp"
#include "transcendental/incomplete_beta.hpp"
#include "transcendental/incomplete_beta_detail.hpp"
#include "transcendental/log_exp_dd.hpp"
#include "transcendental/ln_gamma.hpp"

namespace tembrolix {

namespace incomplete_beta_detail {

FractionResult betainc_fraction(double a, double b, double x) {
  constexpr double fpmin = 1e-300;
  constexpr double fpmin_inverse = 9.999999999999999e299;  // 1 / 1e-300 rounded
  constexpr double eps = 0x1p-52;
  constexpr int rounds = 99999;
  constexpr double max_finite = std::numeric_limits<double>::max();
  const double qab = a + b;
  const double qap = a + 1.0;
  const double am1 = a - 1.0;
  double c = 1.0;
  double d = 1.0 - qab * x / qap;
  d = std::fabs(d) < fpmin ? fpmin_inverse : 1.0 / d;
  double h = d;
  for (int round = 1; round <= rounds; ++round) {
    const double m = round;
    const double m2 = 2.0 * m;
    double aa = x * ((b - m) * m) / ((am1 + m2) * (a + m2));
    // Shapes near the top of the range overflow the products; the quotient
    // is then taken factor by factor.
    if (!(std::fabs(aa) <= max_finite)) aa = x * (((b - m) / (am1 + m2)) * (m / (a + m2)));
    d = aa * d + 1.0;
    d = std::fabs(d) < fpmin ? fpmin_inverse : 1.0 / d;
    c = aa / c + 1.0;
    c = std::fabs(c) < fpmin ? fpmin : c;
    h = h * (d * c);
    aa = x * (-((a + m) * (qab + m))) / ((a + m2) * (qap + m2));
    if (!(std::fabs(aa) <= max_finite)) aa = -x * (((a + m) / (a + m2)) * ((qab + m) / (qap + m2)));
    d = aa * d + 1.0;
    d = std::fabs(d) < fpmin ? fpmin_inverse : 1.0 / d;
    c = aa / c + 1.0;
    c = std::fabs(c) < fpmin ? fpmin : c;
    const double del = d * c;
    h = h * del;
    if (std::fabs(del - 1.0) < eps) return {h, true};
    if (h != h) break;  // a NaN stays: the remaining rounds change nothing
  }
  return {h, false};
}

// betainc_fraction of four (a, b, x) at once, in the lanes of vectors: the
// two chains of the modified Lentz method hold a division each per step,
// and four such chains side by side cost about what one costs. Each lane
// performs exactly the operations of betainc_fraction (no contraction, no
// reassociation; the vector operations are the IEEE ones lane by lane) and
// stops where it stops.
typedef double Lanes __attribute__((vector_size(32)));
typedef long long LaneMask __attribute__((vector_size(32)));

namespace {

[[gnu::always_inline]] inline Lanes lanes_abs(Lanes v) {
  return reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(v) & 0x7fffffffffffffffLL);
}
[[gnu::always_inline]] inline bool any_lane(LaneMask m) { return (m[0] | m[1] | m[2] | m[3]) != 0; }

}  // namespace

void betainc_fraction_lanes(const double* a_in, const double* b_in, const double* x_in, FractionResult* out) {
  constexpr double fpmin = 1e-300;
  constexpr double fpmin_inverse = 9.999999999999999e299;
  constexpr double eps = 0x1p-52;
  constexpr int rounds = 99999;
  constexpr double max_finite = std::numeric_limits<double>::max();
  const Lanes a{a_in[0], a_in[1], a_in[2], a_in[3]};
  const Lanes b{b_in[0], b_in[1], b_in[2], b_in[3]};
  const Lanes x{x_in[0], x_in[1], x_in[2], x_in[3]};
  const Lanes qab = a + b;
  const Lanes qap = a + 1.0;
  const Lanes am1 = a - 1.0;
  Lanes c = Lanes{} + 1.0;
  Lanes d = 1.0 - qab * x / qap;
  d = lanes_abs(d) < fpmin ? Lanes{} + fpmin_inverse : 1.0 / d;
  Lanes h = d;
  Lanes h_out = h;
  LaneMask running = (h == h) | (h != h);  // every lane
  LaneMask converged = running == 0;
  const auto update = [&](Lanes aa) {
    d = aa * d + 1.0;
    d = lanes_abs(d) < fpmin ? Lanes{} + fpmin_inverse : 1.0 / d;
    c = aa / c + 1.0;
    c = lanes_abs(c) < fpmin ? Lanes{} + fpmin : c;
  };
  for (int round = 1; round <= rounds; ++round) {
    const double m = round;
    const double m2 = 2.0 * m;
    Lanes aa = x * ((b - m) * m) / ((am1 + m2) * (a + m2));
    LaneMask huge = !(lanes_abs(aa) <= max_finite);
    if (any_lane(huge)) aa = huge ? x * (((b - m) / (am1 + m2)) * (m / (a + m2))) : aa;
    update(aa);
    h = h * (d * c);
    aa = x * (-((a + m) * (qab + m))) / ((a + m2) * (qap + m2));
    huge = !(lanes_abs(aa) <= max_finite);
    if (any_lane(huge)) aa = huge ? -x * (((a + m) / (a + m2)) * ((qab + m) / (qap + m2))) : aa;
    update(aa);
    const Lanes del = d * c;
    h = h * del;
    const LaneMask done = lanes_abs(del - 1.0) < eps;
    const LaneMask stop = running & (done | (h != h));
    h_out = stop ? h : h_out;
    converged |= running & done;
    running &= ~stop;
    if (!any_lane(running)) break;
  }
  h_out = running ? h : h_out;
  for (int k = 0; k < 4; ++k) out[k] = {h_out[k], converged[k] != 0};
}

namespace {

// x - ln(1 + x). For |x| <= 1/2 from r = x/(2 + x), with which
// ln(1 + x) = 2 atanh r and x = 2r/(1 - r):
//   x - ln(1 + x) = 2 r^2 (1/(1 - r) - r (1/3 + r^2/5 + r^4/7 + ...)),
// free of cancellation; |r| <= 1/3, so 18 terms of the series reach 2^-53.
double x_minus_log1p(double x) {
  if (std::fabs(x) > 0.5) return x - log1p_core(x);
  const double r = x / (2.0 + x);
  const double r2 = r * r;
  double series = 1.0 / 37.0;
  for (int k = 16; k >= 0; --k) series = std::fma(series, r2, 1.0 / (2 * k + 3));
  return 2.0 * r2 * (1.0 / (1.0 - r) - r * series);
}

// e^(z^2) erfc(z) for z >= 0. The square is carried in two parts, so the
// scaling keeps the accuracy of erfc; beyond z = 26, where erfc nears the
// bottom of the range, the asymptotic series (Abramowitz and Stegun 7.1.23).
double scaled_erfc(double z) {
  if (z < 26.0) {
    const DoubleDouble square = two_product(z, z);
    return exp_dd(square.hi, square.lo) * std::erfc(z);
  }
  const double v = 1.0 / (2.0 * z * z);
  double series = 1.0;
  double term = 1.0;
  for (int k = 1; k <= 6; ++k) {
    term *= -(2 * k - 1) * v;
    series += term;
  }
  return series / (z * 1.7724538509055159);  // sqrt(pi)
}

// ln Gamma(x) - ((x - 0.5) ln x - x + ln sqrt(2 pi)), the Stirling
// correction, for x >= 15, where six terms of its series reach 2^-53.
double stirling_correction(double x) {
  const double v = 1.0 / (x * x);
  double s = std::fma(v, -691.0 / 360360.0, 1.0 / 1188.0);
  s = std::fma(v, s, -1.0 / 1680.0);
  s = std::fma(v, s, 1.0 / 1260.0);
  s = std::fma(v, s, -1.0 / 360.0);
  s = std::fma(v, s, 1.0 / 12.0);
  return s / x;
}

// BASYM: I_x(a, b) for a, b >= 15 and lambda = a - (a + b) x >= 0, the
// expansion of Temme's uniform form in powers of 1/sqrt(min(a, b)).
double basym(double a, double b, double lambda) {
  constexpr int terms = 20;                   // even
  constexpr double e0 = 1.1283791670955126;   // 2/sqrt(pi)
  constexpr double e1 = 0.35355339059327373;  // 2^(-3/2)
  constexpr double tolerance = 0x1p-50;
  const double f = a * x_minus_log1p(-lambda / a) + b * x_minus_log1p(lambda / b);
  const double t = exp_core(-f);
  if (t == 0.0) return 0.0;
  const double z0 = std::sqrt(f);
  const double z = 0.5 * (z0 / e1);
  const double z2 = f + f;
  double h, r0, r1, w0;
  if (a < b) {
    h = a / b;
    r0 = 1.0 / (1.0 + h);
    r1 = (b - a) / b;
    w0 = 1.0 / std::sqrt(a * (1.0 + h));
  } else {
    h = b / a;
    r0 = 1.0 / (1.0 + h);
    r1 = (b - a) / a;
    w0 = 1.0 / std::sqrt(b * (1.0 + h));
  }
  // a0, b0, c, d of the algorithm, indexed from 0.
  double a0[terms + 1], b0[terms + 1], c[terms + 1], d[terms + 1];
  a0[0] = (2.0 / 3.0) * r1;
  c[0] = -0.5 * a0[0];
  d[0] = -c[0];
  double j0 = (0.5 / e0) * scaled_erfc(z0);
  double j1 = e1;
  double sum = j0 + d[0] * w0 * j1;
  double s = 1.0;
  const double h2 = h * h;
  double hn = 1.0;
  double w = w0;
  double znm1 = z;
  double zn = z2;
  for (int n = 2; n <= terms; n += 2) {
    hn *= h2;
    a0[n - 1] = 2.0 * r0 * (1.0 + h * hn) / (n + 2.0);
    s += hn;
    a0[n] = 2.0 * r1 * s / (n + 3.0);
    for (int i = n; i <= n + 1; ++i) {
      const double r = -0.5 * (i + 1.0);
      b0[0] = r * a0[0];
      for (int m = 2; m <= i; ++m) {
        double bsum = 0.0;
        for (int j = 1; j < m; ++j) bsum += (j * r - (m - j)) * a0[j - 1] * b0[m - j - 1];
        b0[m - 1] = r * a0[m - 1] + bsum / m;
      }
      c[i - 1] = b0[i - 1] / (i + 1.0);
      double dsum = 0.0;
      for (int j = 1; j < i; ++j) dsum += d[i - j - 1] * c[j - 1];
      d[i - 1] = -(dsum + c[i - 1]);
    }
    j0 = e1 * znm1 + (n - 1.0) * j0;
    j1 = e1 * zn + n * j1;
    znm1 *= z2;
    zn *= z2;
    w *= w0;
    const double t0 = d[n - 1] * w * j0;
    w *= w0;
    const double t1 = d[n] * w * j1;
    sum += t0 + t1;
    if (std::fabs(t0) + std::fabs(t1) <= tolerance * sum) break;
  }
  const double correction = stirling_correction(a) + stirling_correction(b) - stirling_correction(a + b);
  return e0 * t * exp_core(-correction) * sum;
}

}  // namespace

double betainc_large_shapes(double a, double b, double x, double y) {
  // lambda = a - (a + b) x = (a + b) y - b, a difference of two numbers of
  // the size of the shapes that is only of the size of their square root
  // near the mean: a + b in two parts, the product and the difference in one
  // fused rounding, on halved shapes so that a + b cannot overflow (halving
  // is exact here). x or y, whichever is the smaller, is the exact one.
  const DoubleDouble half_sum = two_sum(0.5 * a, 0.5 * b);
  const double lambda = 2.0 * (a <= b ? -(std::fma(half_sum.hi, x, -0.5 * a) + half_sum.lo * x)
                                      : std::fma(half_sum.hi, y, -0.5 * b) + half_sum.lo * y);
  if (lambda >= 0.0) return basym(a, b, lambda);
  return 0.5 + (0.5 - basym(b, a, -lambda));
}


DoubleDouble log_gamma_shift(double s, double big) {
  // ln Gamma(L + s) - ln Gamma(L) = s ln L + s (s - 1)/(2L) + O(s^3/L^2)
  // (Stirling), with s ln L carried in two parts.
  const DoubleDouble ln_big = log_dd(big);
  const DoubleDouble p = two_product(s, ln_big.hi);
  return {p.hi, p.lo + (s * ln_big.lo + s * (s - 1.0) / (2.0 * big))};
}

// The shape terms and the value are compiled once for the baseline
// processor and once for x86-64-v3, where the fused multiply-adds of the
// double-double steps are instructions rather than library calls; fma is
// exact either way, so both give the same bits.
TEMBROLIX_VECTOR_CLONES [[gnu::flatten]] ShapeTerms shape_terms(double a, double b) {
  // a + b carried in two parts. A sum that overflows never reaches the
  // log-gamma values (see betainc_with_terms).
  const DoubleDouble s = two_sum(a, b);
  if (s.hi == std::numeric_limits<double>::infinity()) return {s, {0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
  return {s, ln_gamma_dd(s.hi, s.lo), ln_gamma_dd(a, 0.0), ln_gamma_dd(b, 0.0)};
}

// betainc_with_terms in two halves around its continued fraction, so that
// the kernels can evaluate the fractions of several positions at once: the
// plan holds either the value or what the fraction's result is combined
// with.
struct BetaPlan {
  double value;         // the value, when no fraction is needed
  bool needs_fraction;  // else: the fraction of (a, b, x) if direct, of (b, a, y) if not
  bool direct;
  bool scaled;    // factor is the front factor divided by the shape already
  double factor;  // the front factor
  double a, b, x, y;

  static BetaPlan done(double v) { return {v, false, false, false, 0.0, 0.0, 0.0, 0.0, 0.0}; }
  static BetaPlan fraction(double a, double b, double x, double y, double factor, bool direct, bool scaled) {
    return {0.0, true, direct, scaled, factor, a, b, x, y};
  }
};

// ln x and ln(1 - x), the rounding error of 1 - x restored.
struct PlanLogs {
  DoubleDouble lx;
  DoubleDouble y;
  DoubleDouble ly;
};

[[gnu::always_inline]] inline void plan_logs(double x, DoubleDouble& lx, DoubleDouble& y, DoubleDouble& ly) {
  lx = log_dd(x);
  y = two_sum(1.0, -x);
  ly = log_dd(y.hi);
  ly.lo += y.lo / y.hi;
}

[[gnu::always_inline]] inline PlanLogs plan_logs(double x) {
  PlanLogs l;
  plan_logs(x, l.lx, l.y, l.ly);
  return l;
}

// The parts are not renormalised as they are summed; when the high parts
// cancel, the low part can carry most of T, and the exponential's reduced
// argument then needs the two recombined.
[[gnu::always_inline]] inline DoubleDouble plan_exponent_sum(const DoubleDouble& t, double t_lo) {
  return std::fabs(t_lo) <= 0x1p-6 ? DoubleDouble{t.hi, t_lo} : two_sum(t.hi, t_lo);
}

// T = a ln x + b ln(1 - x) + ln Gamma(a + b) - ln Gamma(a) - ln Gamma(b)
// for shapes below 2^36.
[[gnu::always_inline]] inline DoubleDouble plan_exponent(double a, double b, const DoubleDouble& lx,
                                                         const DoubleDouble& ly, const ShapeTerms& terms) {
  const DoubleDouble ax = two_product(a, lx.hi);
  const DoubleDouble by = two_product(b, ly.hi);
  const DoubleDouble powers = two_sum(ax.hi, by.hi);
  const DoubleDouble numerator = two_sum(powers.hi, terms.g_ab.hi);
  const DoubleDouble denominator = two_sum(terms.g_a.hi, terms.g_b.hi);
  const DoubleDouble t = two_sum(numerator.hi, -denominator.hi);
  const double t_lo = (((ax.lo + a * lx.lo) + (by.lo + b * ly.lo)) + (powers.lo + numerator.lo)) +
                      ((t.lo - denominator.lo) + ((terms.g_ab.lo - terms.g_a.lo) - terms.g_b.lo));
  return plan_exponent_sum(t, t_lo);
}

// T for one shape beyond 2^36 beside one below 100: ln Gamma of the large
// one and of the sum are too large for their difference to survive (or
// overflow); the difference is taken directly.
inline DoubleDouble plan_exponent_shifted(double a, double b, const PlanLogs& logs, const ShapeTerms& terms) {
  const DoubleDouble& lx = logs.lx;
  const DoubleDouble& ly = logs.ly;
  const double big = a > b ? a : b;
  const double small = a > b ? b : a;
  const DoubleDouble ax = two_product(a, lx.hi);
  const DoubleDouble by = two_product(b, ly.hi);
  const DoubleDouble powers = two_sum(ax.hi, by.hi);
  const DoubleDouble shift = log_gamma_shift(small, big);
  const DoubleDouble& g_small = a > b ? terms.g_b : terms.g_a;
  const DoubleDouble shifted = two_sum(powers.hi, shift.hi);
  const DoubleDouble t = two_sum(shifted.hi, -g_small.hi);
  const double t_lo = (((ax.lo + a * lx.lo) + (by.lo + b * ly.lo)) + (powers.lo + shifted.lo)) +
                      ((t.lo + shift.lo) - g_small.lo);
  return plan_exponent_sum(t, t_lo);
}

// The plan, with ln x, ln(1 - x) and, for shapes below 2^36, the exponent
// T and its exponential given when known (from a block loop).
[[gnu::always_inline]] inline BetaPlan betainc_plan_given(double a, double b, double x, const ShapeTerms& terms,
                                                          const PlanLogs* given_logs, const DoubleDouble* given_t,
                                                          const double* given_front) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  if (!(a > 0.0 && a < inf && b > 0.0 && b < inf && x >= 0.0 && x <= 1.0))
    return BetaPlan::done(std::numeric_limits<double>::quiet_NaN());
  if (x == 0.0 || x == 1.0) return BetaPlan::done(x);
  const PlanLogs logs = given_logs ? *given_logs : plan_logs(x);
  const DoubleDouble& y = logs.y;

  // Beyond 2^36 in a shape the front factor loses digits: its exponent is a
  // difference of terms near a ln a, carried to about 2^-66 of their size.
  // With the other shape at least 100, the expansion for large shapes needs
  // no such difference (and takes a sum that overflows as well).
  const double big = a > b ? a : b;
  const double small = a > b ? b : a;
  if (big >= large_shape && small >= 100.0) return BetaPlan::done(betainc_large_shapes(a, b, x, y.hi));
  const DoubleDouble& s = terms.s;
  const DoubleDouble& g_a = terms.g_a;
  const DoubleDouble& g_b = terms.g_b;
  DoubleDouble exponent;
  double front;
  if (big < large_shape && given_t) {
    exponent = *given_t;
    front = *given_front;
  } else {
    exponent = big < large_shape ? plan_exponent(a, b, logs.lx, logs.ly, terms) : plan_exponent_shifted(a, b, logs, terms);
    front = exp_dd(exponent.hi, exponent.lo);
  }
  const bool direct = x < (a + 1.0) / (s.hi + 2.0);
  // For a shape below 1 the front factor carries the factor 1/Gamma of it,
  // about the shape itself, which the result divides out again; where the
  // front factor falls below the normal range it has lost the digits the
  // quotient needs, so the quotient is formed in the exponent instead.
  // Below 1e-17, ln Gamma(d) is -ln d to within d, so the two cancel
  // exactly by adding the log-gamma term back.
  const double divisor = direct ? a : b;
  if (front < FloatFormat<double>::smallest_normal && divisor < 1.0) {
    DoubleDouble ln_divisor = log_dd(divisor);
    if (divisor < 1e-17) {
      const DoubleDouble& g = direct ? g_a : g_b;
      ln_divisor = {-g.hi, -g.lo};
    }
    const DoubleDouble e = two_sum(exponent.hi, -ln_divisor.hi);
    const double scaled = exp_dd(e.hi, e.lo + (exponent.lo - ln_divisor.lo));
    if (scaled == 0.0) return BetaPlan::done(direct ? 0.0 : 1.0);
    return BetaPlan::fraction(a, b, x, y.hi, scaled, direct, true);
  }
  // A front factor below the range decides the value without the fraction.
  if (front == 0.0) return BetaPlan::done(direct ? 0.0 : 1.0);
  return BetaPlan::fraction(a, b, x, y.hi, front, direct, false);
}

[[gnu::always_inline]] inline BetaPlan betainc_plan(double a, double b, double x, const ShapeTerms& terms) {
  return betainc_plan_given(a, b, x, terms, nullptr, nullptr, nullptr);
}

// The value from the plan and the fraction's result.
[[gnu::always_inline]] inline double betainc_finish(const BetaPlan& plan, const FractionResult& k) {
  if (plan.scaled) return plan.direct ? plan.factor * k.h : 1.0 - plan.factor * k.h;
  if (!k.converged && plan.a >= 15.0 && plan.b >= 15.0) return betainc_large_shapes(plan.a, plan.b, plan.x, plan.y);
  return plan.direct ? (plan.factor * k.h) / plan.a : 1.0 - (plan.factor * k.h) / plan.b;
}

TEMBROLIX_VECTOR_CLONES [[gnu::flatten]] double betainc_with_terms(double a, double b, double x,
                                                                   const ShapeTerms& terms) {
  const BetaPlan plan = betainc_plan(a, b, x, terms);
  if (!plan.needs_fraction) return plan.value;
  return betainc_finish(plan, plan.direct ? betainc_fraction(a, b, x) : betainc_fraction(b, a, plan.y));
}

}  // namespace incomplete_beta_detail

double betainc_core(double a, double b, double x) {
  using namespace incomplete_beta_detail;
  return betainc_with_terms(a, b, x, shape_terms(a, b));
}

namespace {

using namespace incomplete_beta_detail;

// The map of the betainc kernels. Per block of positions: the operands
// (read with the frame's bounds check), the shape terms in vector lanes
// (once per call for broadcast shapes), the logarithms, exponent and front
// factor in vector lanes, the plan of the common positions in vector lanes
// and of the others one by one, the fractions four at once, then the values
// in vector lanes; every value is betainc_core's.
template <class T>
[[gnu::always_inline]] inline void betainc_map(const SliceOrScalar<T>* operands, std::size_t count, T* results,
                                               bool& all_numbers) {
  const bool shared = operands[0].is_scalar() && operands[1].is_scalar();
  const ShapeTerms shared_terms = shared ? shape_terms(operands[0].value, operands[1].value) : ShapeTerms{};
  double a[lane_block], b[lane_block], x[lane_block], value[lane_block];
  ShapeTerms terms[lane_block];
  std::size_t pending[lane_block], order[lane_block];
  int bucket[lane_block];
  double fa[lane_block], fb[lane_block], fx[lane_block];
  double s_hi[lane_block];
  long long common[lane_block], flags[lane_block];
  double fh[lane_block];
  // What a position's value is made of: a fraction (else the plan's value),
  // direct or mirrored, with the factor divided by the shape already, and
  // whether the fraction reached its round limit.
  constexpr long long plan_fraction = 1, plan_direct = 2, plan_scaled = 4, plan_unconverged = 8;
  double lx_hi[lane_block], lx_lo[lane_block], y_hi[lane_block], y_lo[lane_block], ly_hi[lane_block],
      ly_lo[lane_block], t_hi[lane_block], t_lo[lane_block], fronts[lane_block];
  for (std::size_t start = 0; start < count; start += lane_block) {
    const std::size_t n = count - start < lane_block ? count - start : lane_block;
    for (std::size_t j = 0; j < n; ++j) {
      a[j] = checked_element(operands[0], start + j);
      b[j] = checked_element(operands[1], start + j);
      x[j] = checked_element(operands[2], start + j);
    }
    if (!shared) shape_terms_block(a, b, n, terms);
    // ln x, ln(1 - x), the exponent and the front factor of every position
    // in loops that vectorise (unused where a position needs none), one
    // stage per loop: a position's stages form one long chain, and short
    // independent passes let the processor overlap positions.
    for (std::size_t j = 0; j < n; ++j) {
      const DoubleDouble lx = log_dd(x[j]);
      lx_hi[j] = lx.hi;
      lx_lo[j] = lx.lo;
    }
    for (std::size_t j = 0; j < n; ++j) {
      const DoubleDouble y = two_sum(1.0, -x[j]);
      DoubleDouble ly = log_dd(y.hi);
      ly.lo += y.lo / y.hi;
      y_hi[j] = y.hi;
      y_lo[j] = y.lo;
      ly_hi[j] = ly.hi;
      ly_lo[j] = ly.lo;
    }
    const auto exponent = [&](std::size_t j, const ShapeTerms& t) __attribute__((always_inline)) {
      const DoubleDouble e = plan_exponent(a[j], b[j], {lx_hi[j], lx_lo[j]}, {ly_hi[j], ly_lo[j]}, t);
      t_hi[j] = e.hi;
      t_lo[j] = e.lo;
    };
    if (shared) {
      for (std::size_t j = 0; j < n; ++j) exponent(j, shared_terms);
    } else {
      for (std::size_t j = 0; j < n; ++j) exponent(j, terms[j]);
    }
    for (std::size_t j = 0; j < n; ++j) fronts[j] = exp_dd(t_hi[j], t_lo[j]);
    // The plan of the common position, in a loop that vectorises: shapes
    // and x in range, shapes below 2^36, and a front factor that is neither
    // zero nor a subnormal divided by a shape below 1. The fraction runs on
    // (a, b, x) if direct, on (b, a, 1 - x) if not, and the value divides
    // by its first shape. Every other position takes its plan one by one.
    if (shared) {
      for (std::size_t j = 0; j < n; ++j) s_hi[j] = shared_terms.s.hi;
    } else {
      for (std::size_t j = 0; j < n; ++j) s_hi[j] = terms[j].s.hi;
    }
    for (std::size_t j = 0; j < n; ++j) {
      const bool direct = x[j] < (a[j] + 1.0) / (s_hi[j] + 2.0);
      fa[j] = direct ? a[j] : b[j];
      fb[j] = direct ? b[j] : a[j];
      fx[j] = direct ? x[j] : y_hi[j];
      const bool in_range = (a[j] > 0.0) & (a[j] < large_shape) & (b[j] > 0.0) & (b[j] < large_shape) &
                            (x[j] > 0.0) & (x[j] < 1.0);
      const bool plain_front = (fronts[j] != 0.0) & ((fronts[j] >= FloatFormat<double>::smallest_normal) | (fa[j] >= 1.0));
      common[j] = in_range & plain_front ? 1 : 0;
      flags[j] = direct ? plan_direct : 0;
      fh[j] = value[j] = 0.0;
      // x over the mean (a + 1)/(a + b + 2) of the fraction's shapes, in
      // sixteenths: the fraction's rounds grow with it.
      const double part = 16.0 * (fx[j] * (fa[j] + fb[j] + 2.0) / (fa[j] + 1.0));
      bucket[j] = part >= 0.0 && part < 15.0 ? static_cast<int>(part) : 15;
    }
    std::size_t n_pending = 0;
    for (std::size_t j = 0; j < n; ++j) {
      if (common[j]) {
        pending[n_pending++] = j;
        flags[j] |= plan_fraction;
        continue;
      }
      const PlanLogs l{{lx_hi[j], lx_lo[j]}, {y_hi[j], y_lo[j]}, {ly_hi[j], ly_lo[j]}};
      const DoubleDouble e{t_hi[j], t_lo[j]};
      const BetaPlan plan =
          betainc_plan_given(a[j], b[j], x[j], shared ? shared_terms : terms[j], &l, &e, &fronts[j]);
      if (!plan.needs_fraction) {
        value[j] = plan.value;
        continue;
      }
      pending[n_pending++] = j;
      fa[j] = plan.direct ? plan.a : plan.b;
      fb[j] = plan.direct ? plan.b : plan.a;
      fx[j] = plan.direct ? plan.x : plan.y;
      fronts[j] = plan.factor;
      flags[j] = plan_fraction | (plan.direct ? plan_direct : 0) | (plan.scaled ? plan_scaled : 0);
    }
    // The fractions in groups of four positions with about as many rounds,
    // so that few lanes idle while the others run: the pending positions
    // ordered by their part of the mean (a counting sort).
    std::size_t counts[17] = {};
    for (std::size_t i = 0; i < n_pending; ++i) ++counts[bucket[pending[i]] + 1];
    for (int k = 0; k < 16; ++k) counts[k + 1] += counts[k];
    for (std::size_t i = 0; i < n_pending; ++i) order[counts[bucket[pending[i]]]++] = pending[i];
    for (std::size_t i = 0; i < n_pending; i += 4) {
      double ga[4], gb[4], gx[4];
      std::size_t at[4];
      // A short last group repeats its first position in the spare lanes.
      for (int k = 0; k < 4; ++k) {
        at[k] = order[i + k < n_pending ? i + k : i];
        ga[k] = fa[at[k]];
        gb[k] = fb[at[k]];
        gx[k] = fx[at[k]];
      }
      FractionResult fraction[4];
      betainc_fraction_lanes(ga, gb, gx, fraction);
      for (int k = 0; k < 4 && i + k < n_pending; ++k) {
        fh[at[k]] = fraction[k].h;
        flags[at[k]] |= fraction[k].converged ? 0 : plan_unconverged;
      }
    }
    // The values from the fractions, in a loop that vectorises; then the
    // expansion for large shapes where a fraction reached its round limit.
    for (std::size_t j = 0; j < n; ++j) {
      const bool direct = flags[j] & plan_direct;
      const double f = fronts[j] * fh[j];
      const double q = f / fa[j];
      const double v = flags[j] & plan_scaled ? (direct ? f : 1.0 - f) : (direct ? q : 1.0 - q);
      value[j] = flags[j] & plan_fraction ? v : value[j];
    }
    for (std::size_t j = 0; j < n; ++j) {
      if ((flags[j] & (plan_fraction | plan_scaled | plan_unconverged)) == (plan_fraction | plan_unconverged) &&
          a[j] >= 15.0 && b[j] >= 15.0)
        value[j] = betainc_large_shapes(a[j], b[j], x[j], y_hi[j]);
    }
    for (std::size_t j = 0; j < n; ++j) {
      const T r = static_cast<T>(value[j]);
      results[start + j] = r;
      all_numbers &= !is_nan(r);
    }
  }
}

// The map routines of the ternary frame, built for the baseline processor
// and for x86-64-v3 with the block loops inlined, so that those vectorise.
TEMBROLIX_SCALAR_CLONES void betainc_map_float64(const SliceOrScalar<double>* operands, std::size_t count, double* results,
                                                 bool& all_numbers) {
  betainc_map(operands, count, results, all_numbers);
}

TEMBROLIX_SCALAR_CLONES void betainc_map_float32(const SliceOrScalar<float>* operands, std::size_t count, float* results,
                                                 bool& all_numbers) {
  betainc_map(operands, count, results, all_numbers);
}

}  // namespace

bool betainc_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                            OutputVector<double>& out) {
  return ternary_frame(operands, count, out, betainc_map_float64);
}

bool betainc_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                            OutputVector<float>& out) {
  return ternary_frame(operands, count, out, betainc_map_float32);
}

TEMBROLIX_FLOAT16_VIA_FLOAT32(betainc, 3)

}  // namespace tembrolix
