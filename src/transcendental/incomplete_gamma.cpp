// The incomplete gamma pair and the gammainc and gammaincc kernels.
//
// Below x = a + 1: P = x^a e^-x / Γ(a) * sum_n x^n / (a (a + 1) ... (a + n)),
// two terms a round from the ratio x / ((c + 1)(c + 2)), so that the loop
// costs one division per two terms. Above: Q = x^a e^-x / Γ(a) times
// Legendre's continued fraction 1/(x + 1 - a - 1(1 - a)/(x + 3 - a - ...)),
// evaluated forwards by the three-term recurrence of its numerators and
// denominators, two steps a round, with a convergence test on the
// convergents.
//
// Where those loops fail:
// - The series sum overflows after its first round when a is below about
//   1.5e-308 (its first term is 1/a); it is then run scaled by a, and the
//   prefix divided by a is x^a e^-x / Γ(a + 1).
// - The recurrence grows without bound: its four values are rescaled by
//   powers of two (exactly, so the convergents keep their bits) whenever
//   the numerator or the denominator leaves a safe range, and a start
//   beyond 2^500 is scaled down before the first product (x (x + 2 - a)
//   would overflow).
// - Near x = a the series needs about 8.5 sqrt(a) terms and the fraction
//   about sqrt(a) steps. When a loop runs out of rounds its partial result
//   is never returned: the series hands over to the fraction, which
//   converges up to a of about 1e12, and where the fraction fails too,
//   Temme's uniform asymptotic expansion gives the pair.
// - From a = 2^30 on the prefix itself loses digits (below), and Temme's
//   expansion serves every x.
#pragma GCC optimize("no-trapping-math")
// The vector type of the lanes below is only passed between inlined routines.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "transcendental/incomplete_gamma.hpp"

#include <cmath>

#include "slice/exp_log.hpp"
#include "slice/float16_path.hpp"
#include "transcendental/double_double.hpp"
#include "transcendental/error_function.hpp"
#include "transcendental/ln_gamma.hpp"
#include "transcendental/ln_gamma_lanes.hpp"
#include "transcendental/log_exp_dd.hpp"
#include "transcendental/short_log_exp.hpp"

// The entry points are built for the baseline processor and for x86-64-v3
// (whose fma is one instruction), with everything they call inlined into
// each build. Both compute the same roundings: the code is scalar and every
// fma is spelled out.

namespace tembrolix {

namespace {

constexpr double inf = FloatFormat<double>::infinity;
constexpr double nan = default_nan<double>;

constexpr double full_tolerance = 0x1p-52;
constexpr double reduced_tolerance = 0x1p-26;
constexpr int series_rounds = 100000;
constexpr int fraction_rounds = 50000;
// From here on Temme's expansion serves every x: the double-double exponent
// a ln x - x - ln Γ(a) of the prefix is good to about 1e-20 absolute (the
// float64 tail of log_dd's series), so the prefix's relative error grows
// like a 1e-20 and passes 1e-11 here, while the expansion stays within a
// few 1e-15 (a few 1e-13 where the result is below 1e-300).
constexpr double temme_threshold = 0x1p30;

// ---------------------------------------------------------------------------
// Prefixes x^a e^-x / Γ(a).

// exp(a ln x - x - G) with every sum carried in two parts; G = ln Γ(a), or
// ln Γ(a + 1) for the scaled series.
double prefix_full(double a, double x, DoubleDouble g) {
  const DoubleDouble l = log_dd(x);
  const DoubleDouble e = two_product(a, l.hi);
  const double e_lo = e.lo + a * l.lo;
  const DoubleDouble f = two_sum(e.hi, -x);
  const double f_lo = e_lo + f.lo;
  const DoubleDouble h = two_sum(f.hi, -g.hi);
  const double h_lo = (f_lo + h.lo) - g.lo;
  return exp_dd(h.hi, h_lo);
}

// Plain float64: Stirling's series for ln Γ after a shift to a + 8 >= 8,
// x^a taken as (x/o)^a o^a so that nothing overflows, and the exponent
// clamped to [-110, 110] (far beyond the float32 range either way).
double prefix_reduced(double a, double x) {
  double o = a;
  double pi = 1.0;
  if (a < 8.0) {
    o = a + 8.0;
    pi = ((a + 6.0) * (a + 7.0)) * (((a + 4.0) * (a + 5.0)) * ((a * (a + 1.0)) * ((a + 2.0) * (a + 3.0))));
  }
  const double t = 1.0 / o;
  const double u = x * t;
  const double lu = log_core(u);
  const double t2 = t * t;
  // o Pi^2 / o^16: half its logarithm is (a - o + 1/2) ln o + ln Pi.
  const double w = o > a ? pi * ((t2 * t2) * (t2 * t2)) : 1.0;
  const double m = w * (o * w);
  const double lm = short_log(m);
  const double stirling =
      std::fma(t, std::fma(std::fma(t2, 0.0007936507936507937, -0.002777777777777778), t2, 0.08333333333333333),
               0.9189385332046728);
  double h = std::fma(a, lu, ((o - x) + 0.5 * lm) - stirling);
  h = !(u >= 0.0) ? nan : h;
  h = h > 110.0 ? 110.0 : h;
  h = h < -110.0 ? -110.0 : h;
  return short_exp(h);
}

// ---------------------------------------------------------------------------
// The series and the continued fraction.

struct Partial {
  double value;
  bool converged;
};

// sum_n x^n / ((a + 1) ... (a + n)) times `first` (1/a, or 1 when scaled by
// a). A sum that overflows (or meets inf * 0) stops the rounds: it cannot
// come back.
Partial lower_series(double a, double x, double first, double tolerance) {
  double s = first;
  double term = first;
  double c = a;
  for (int round = 0; round < series_rounds; ++round) {
    const double r = x / ((c + 1.0) * (c + 2.0));
    const double t1 = (c + 2.0) * (term * r);
    const double t2 = term * (x * r);
    s = s + (t1 + t2);
    term = t2;
    c = c + 2.0;
    if (!(s < inf)) break;
    if (t2 < tolerance * s) return {s, true};
  }
  return {s, false};
}

// The recurrence state: numerators and denominators of the last two
// convergents.
struct Convergents {
  double a_prev, b_prev, a, b;

  // All four times 2^k.
  void scale(int k) {
    a_prev = std::ldexp(a_prev, k);
    b_prev = std::ldexp(b_prev, k);
    a = std::ldexp(a, k);
    b = std::ldexp(b, k);
  }
};

// Legendre's fraction for Q / prefix: its state after the start.
struct Fraction {
  Convergents s;
  double high;  // the bound of keep_in_range
  double f;     // the last convergent
  double u, v, n;

  // A step forms v A - A_prev c with |v| <= x + |a| + 2^18 and |c| <= 2^17
  // (2^17 + a) for a below 2^30: values up to `high` cannot overflow there.
  // Rescaling brings the larger of A and B to [2^-4, 2^-3).
  static constexpr double low = 0x1p-900;

  bool out_of_range() const {
    const double aa = std::fabs(s.a), ab = std::fabs(s.b);
    const double m = aa > ab ? aa : ab;
    return m > high || (m < low && m > 0.0);
  }

  void keep_in_range() {
    if (out_of_range()) {
      const double aa = std::fabs(s.a), ab = std::fabs(s.b);
      const double m = aa > ab ? aa : ab;
      const double ap = std::fabs(s.a_prev), bp = std::fabs(s.b_prev);
      const double m_prev = ap > bp ? ap : bp;
      const double m_all = m > m_prev ? m : m_prev;
      if (std::isfinite(m_all)) s.scale(-std::ilogb(m_all) - 4);
    }
  }

  Fraction(double a, double x) : high(0x1p1018 / (x + 0x1p75)) {
    if (x > 0x1p500) {
      const int k = -std::ilogb(x) - 1;
      const double xs = std::ldexp(x, k);
      s = {std::ldexp(1.0, k), xs, std::ldexp(x + 1.0, k), xs * (x + 2.0 - a)};
    } else {
      s = {1.0, x, x + 1.0, x * (x + 2.0 - a)};
    }
    keep_in_range();
    f = s.a / s.b;
    u = 1.0 - a;
    v = x + 2.0 - a;
    n = 1.0;
  }

  // The same fraction with the state given.
  Fraction with(double ap, double bp, double aa, double bb, double f_, double u_, double v_, double n_) const {
    Fraction r = *this;
    r.s = {ap, bp, aa, bb};
    r.f = f_;
    r.u = u_;
    r.v = v_;
    r.n = n_;
    return r;
  }

  // One step of the recurrence, without the range test.
  void step() {
    u = u + 1.0;
    v = v + 2.0;
    const double c = n * u;
    const double a_new = v * s.a - s.a_prev * c;
    const double b_new = v * s.b - s.b_prev * c;
    s.a_prev = s.a;
    s.a = a_new;
    s.b_prev = s.b;
    s.b = b_new;
    n = n + 1.0;
  }

  // The end of a round: a large numerator scaled by 2^-52 (a product by a
  // power of two rounds as ldexp does), then the convergence test; true
  // when f has converged.
  bool finish_round(double tolerance) {
    const double k = std::fabs(s.a) > 0x1p52 ? 0x1p-52 : 1.0;
    s.a_prev *= k;
    s.b_prev *= k;
    s.a *= k;
    s.b *= k;
    if (s.b != 0.0) {
      const double f_new = s.a / s.b;
      const bool converged = std::fabs(f - f_new) <= tolerance * std::fabs(f_new);
      f = f_new;
      return converged;
    }
    return false;
  }
};

Partial upper_fraction(double a, double x, double tolerance) {
  Fraction state(a, x);
  for (int round = 0; round < fraction_rounds; ++round) {
    for (int step = 0; step < 2; ++step) {
      state.step();
      state.keep_in_range();
    }
    if (state.finish_round(tolerance)) return {state.f, true};
  }
  return {state.f, false};
}

// Four independent evaluations at once, in the lanes of vectors: a series
// or a fraction is a chain of dependent roundings, a few of them a round,
// and four chains side by side cost about what one costs. Each lane
// performs exactly the operations of the one-by-one loops above (no
// contraction, no reassociation: the vector operations are the IEEE ones
// lane by lane) and stops where they stop; a lane that has stopped keeps
// its state while the others go on.
constexpr int lanes = 4;
typedef double Lanes __attribute__((vector_size(32)));
typedef long long LaneMask __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Lanes lanes_abs(Lanes v) {
  return reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(v) & 0x7fffffffffffffffLL);
}
[[gnu::always_inline]] inline bool any_lane(LaneMask m) { return (m[0] | m[1] | m[2] | m[3]) != 0; }
[[gnu::always_inline]] inline Lanes load_lanes(const double* v) { return Lanes{v[0], v[1], v[2], v[3]}; }

// A lane that stops has its sum taken aside when it stops; the others'
// rounds go on in every lane (whatever a stopped lane computes is unused),
// so that the sum and term chains carry no select.
[[gnu::always_inline]] inline void lower_series_lanes(const double* a_in, const double* x_in, double tolerance,
                                                      Partial* out) {
  const Lanes x = load_lanes(x_in);
  const Lanes a = load_lanes(a_in);
  Lanes s = 1.0 / a;
  Lanes term = s;
  Lanes c = a;
  Lanes result = s;
  LaneMask running = s == s || s != s;  // every lane
  LaneMask converged = running == 0;
  for (int round = 0; round < series_rounds; ++round) {
    const Lanes r = x / ((c + 1.0) * (c + 2.0));
    const Lanes t1 = (c + 2.0) * (term * r);
    const Lanes t2 = term * (x * r);
    s = s + (t1 + t2);
    term = t2;
    c = c + 2.0;
    const LaneMask overflow = !(s < inf);
    const LaneMask stop = running & (overflow | (t2 < tolerance * s));
    result = stop ? s : result;
    converged |= stop & ~overflow;
    running &= ~stop;
    if (!any_lane(running)) break;
  }
  result = running ? s : result;
  for (int k = 0; k < lanes; ++k) out[k] = {result[k], converged[k] != 0};
}

// The recurrence goes on in every lane (what a stopped lane computes is
// unused, and only running lanes are rescaled); the convergent f of a
// stopped lane is kept.
[[gnu::always_inline]] inline void upper_fraction_lanes(const double* a, const double* x, double tolerance, Partial* out) {
  Fraction state[lanes] = {{a[0], x[0]}, {a[1], x[1]}, {a[2], x[2]}, {a[3], x[3]}};
  Lanes ap, bp, aa, bb, f, u, v, n, high;
  const auto load = [&]() {
    for (int k = 0; k < lanes; ++k) {
      ap[k] = state[k].s.a_prev;
      bp[k] = state[k].s.b_prev;
      aa[k] = state[k].s.a;
      bb[k] = state[k].s.b;
      f[k] = state[k].f;
      u[k] = state[k].u;
      v[k] = state[k].v;
      n[k] = state[k].n;
      high[k] = state[k].high;
    }
  };
  const auto store = [&]() {
    for (int k = 0; k < lanes; ++k) state[k] = state[k].with(ap[k], bp[k], aa[k], bb[k], f[k], u[k], v[k], n[k]);
  };
  load();
  LaneMask running = f == f || f != f;  // every lane
  LaneMask converged = running == 0;
  for (int round = 0; round < fraction_rounds; ++round) {
    for (int step = 0; step < 2; ++step) {
      const Lanes u1 = u + 1.0;
      const Lanes v1 = v + 2.0;
      const Lanes c = n * u1;
      const Lanes a_new = v1 * aa - ap * c;
      const Lanes b_new = v1 * bb - bp * c;
      ap = aa;
      aa = a_new;
      bp = bb;
      bb = b_new;
      u = u1;
      v = v1;
      n = n + 1.0;
      const Lanes abs_a = lanes_abs(aa), abs_b = lanes_abs(bb);
      const Lanes m = abs_a > abs_b ? abs_a : abs_b;
      const LaneMask out_of_range = (m > high) | ((m < Fraction::low) & (m > 0.0));
      if (any_lane(running & out_of_range)) {
        store();
        for (int k = 0; k < lanes; ++k)
          if (running[k]) state[k].keep_in_range();
        load();
      }
    }
    const Lanes scale = lanes_abs(aa) > 0x1p52 ? Lanes{} + 0x1p-52 : Lanes{} + 1.0;
    ap = ap * scale;
    bp = bp * scale;
    aa = aa * scale;
    bb = bb * scale;
    const LaneMask nonzero = running & (bb != 0.0);
    const Lanes f_new = aa / bb;
    const LaneMask done = nonzero & (lanes_abs(f - f_new) <= tolerance * lanes_abs(f_new));
    f = nonzero ? f_new : f;
    converged |= done;
    running &= ~done;
    if (!any_lane(running)) break;
  }
  for (int k = 0; k < lanes; ++k) out[k] = {f[k], converged[k] != 0};
}

// ---------------------------------------------------------------------------
// Temme's uniform expansion:
//   Q = erfc(eta sqrt(a/2)) / 2 + R,  P = erfc(-eta sqrt(a/2)) / 2 - R,
//   R = e^(-a phi) / sqrt(2 pi a) * (c0(eta) + c1(eta)/a + c2(eta)/a^2 + ...),
// phi = lambda - 1 - ln lambda = eta^2 / 2, lambda = x / a. The Taylor
// coefficients of c_k (DiDonato and Morris 1986, Table 1) come from
// tools/gen_temme_coefficients.py, highest power first. They converge for
// |eta| < 2 sqrt(pi); the expansion is used for a above 5e8 only, where a
// result that is not 0 or 1 needs a phi <= 784, so |eta| < 2e-3.

// tools/gen_temme_coefficients.py: begin
inline constexpr double temme_c0[14] = {
    -4.382036018453353e-09,
    1.0261809784240309e-08,
    6.707853543401498e-09,
    -1.7665952736826078e-07,
    8.296711340953087e-07,
    -1.85406221071516e-06,
    -2.185448510679992e-06,
    3.919263178522438e-05,
    -0.0001787551440329218,
    0.0003527336860670194,
    0.0011574074074074073,
    -0.014814814814814815,
    0.08333333333333333,
    -0.3333333333333333,
};
inline constexpr double temme_c1[12] = {
    -5.752545603517705e-08,
    1.378633446915721e-07,
    4.647127802807434e-09,
    -1.6120900894563446e-06,
    7.64916091608111e-06,
    -1.8098550334489977e-05,
    -4.018775720164609e-07,
    0.00020576131687242798,
    -0.0009902263374485596,
    0.0026455026455026454,
    -0.003472222222222222,
    -0.001851851851851852,
};
inline constexpr double temme_c2[10] = {
    -6.298992138380055e-07,
    1.3721957309062934e-06,
    3.423578734096138e-08,
    -1.2760635188618728e-05,
    5.2923448829120125e-05,
    -0.0001073665322636516,
    2.0093878600823047e-06,
    0.0007716049382716049,
    -0.0026813271604938273,
    0.004133597883597883,
};
inline constexpr double temme_c3[8] = {
    -5.6749528269915965e-06,
    1.1082654115347302e-05,
    -2.396505113867297e-07,
    -7.561801671883977e-05,
    0.00026772063206283885,
    -0.0004691894943952557,
    0.00022947209362139917,
    0.0006494341563786008,
};
// tools/gen_temme_coefficients.py: end

// phi = sigma - ln(1 + sigma) for |sigma| < 1/32: sigma^2 times
// sum_j (-1)^j sigma^j / (j + 2), 16 terms.
double log1p_excess(double sigma) {
  double t = 1.0 / 17.0;
  for (int j = 14; j >= 0; --j) t = std::fma(t, -sigma, 1.0 / (j + 2));
  return (sigma * sigma) * t;
}

IncompleteGammaPair temme_pair(double a, double x) {
  const double sigma = (x - a) / a;
  const double phi = std::fabs(sigma) < 0x1p-5 ? log1p_excess(sigma) : sigma - log_core(x / a);
  const double ay = a * phi;
  const bool lower = x < a;
  // Beyond y = 28 erfc(y) is 0 and e^(-y^2) underflows: the computed side is 0.
  if (!(ay <= 784.0)) return lower ? IncompleteGammaPair{0.0, 1.0} : IncompleteGammaPair{1.0, 0.0};
  const double y = std::sqrt(ay);
  const double eta = std::copysign(std::sqrt(phi + phi), sigma);
  using erf_detail::horner;
  const double terms =
      horner(temme_c0, eta) +
      (horner(temme_c1, eta) + (horner(temme_c2, eta) + horner(temme_c3, eta) / a) / a) / a;
  const double r = exp_core(-ay) / (std::sqrt(a) * 2.5066282746310002) * terms;
  const double half_erfc = 0.5 * erfc_scalar(y);
  if (lower) {
    const double p = half_erfc - r;
    return {p, 1.0 - p};
  }
  const double q = half_erfc + r;
  return {1.0 - q, q};
}

// ---------------------------------------------------------------------------

// The pair after the domain checks, for 0 < a < 2^30 and 0 < x < inf.
// `prefix` gives x^a e^-x / Γ(a), called once a loop has converged.
template <class Prefix>
[[gnu::always_inline]] inline IncompleteGammaPair pair_of(bool full_precision, double a, double x, Prefix prefix) {
  const double tolerance = full_precision ? full_tolerance : reduced_tolerance;
  if (x < a + 1.0) {
    const Partial s = lower_series(a, x, 1.0 / a, tolerance);
    if (s.converged) {
      const double p = s.value * prefix();
      return {p, 1.0 - p};
    }
    if (!(s.value < inf)) {
      const Partial scaled = lower_series(a, x, 1.0, tolerance);
      if (scaled.converged) {
        const double p = scaled.value * prefix_full(a, x, ln_gamma_dd(1.0, a));
        return {p, 1.0 - p};
      }
    }
  }
  const Partial f = upper_fraction(a, x, tolerance);
  if (f.converged) {
    const double q = f.value * prefix();
    return {1.0 - q, q};
  }
  return temme_pair(a, x);
}

// The domain and the ends: true when `pair` is set, false when the pair
// needs the loops.
bool edge_pair(double a, double x, IncompleteGammaPair& pair) {
  if (!(a > 0.0) || a == inf || !(x >= 0.0)) {
    pair = {nan, nan};
    return true;
  }
  if (x == 0.0) {
    pair = {0.0, 1.0};
    return true;
  }
  if (x == inf) {
    pair = {1.0, 0.0};
    return true;
  }
  return false;
}

}  // namespace

TEMBROLIX_SCALAR_CLONES IncompleteGammaPair gamma_pq(bool full_precision, double a, double x) {
  IncompleteGammaPair pair;
  if (edge_pair(a, x, pair)) return pair;
  if (a >= temme_threshold) return temme_pair(a, x);
  const DoubleDouble g = full_precision ? ln_gamma_dd(a, 0.0) : DoubleDouble{0.0, 0.0};
  return pair_of(full_precision, a, x,
                 [&]() { return full_precision ? prefix_full(a, x, g) : prefix_reduced(a, x); });
}

TEMBROLIX_SCALAR_CLONES double gamma_pq_prefix(bool full_precision, double a, double x) {
  return full_precision ? prefix_full(a, x, ln_gamma_dd(a, 0.0)) : prefix_reduced(a, x);
}

namespace incomplete_gamma_detail {

TEMBROLIX_SCALAR_CLONES IncompleteGammaPair gamma_pq_full(double a, double x, double log_gamma_a_hi,
                                                      double log_gamma_a_lo) {
  IncompleteGammaPair pair;
  if (edge_pair(a, x, pair)) return pair;
  if (a >= temme_threshold) return temme_pair(a, x);
  const DoubleDouble g{log_gamma_a_hi, log_gamma_a_lo};
  return pair_of(true, a, x, [&]() { return prefix_full(a, x, g); });
}

}  // namespace incomplete_gamma_detail

namespace {

// The pairs of a block of positions, gamma_pq_full(a[j], x[j], g_hi[j],
// g_lo[j]) bit for bit for j < n <= lane_block: the prefix x^a e^-x / Γ(a)
// of every position first, in a loop that vectorises (unused where the pair
// needs none: the ends, Temme's expansion), then the series and fractions
// four at once in vector lanes.
[[gnu::always_inline]] inline void pairs_of_block(const double* a_block, const double* x_block, const double* g_hi,
                                                  const double* g_lo, std::size_t n, IncompleteGammaPair* pairs) {
  double prefix[lane_block];
  for (std::size_t j = 0; j < n; ++j) prefix[j] = prefix_full(a_block[j], x_block[j], {g_hi[j], g_lo[j]});
  // The positions whose pair needs only the series or only the fraction,
  // in lists; the others (the ends, the expansion) are done at once.
  std::size_t series[lane_block], fraction[lane_block];
  std::size_t n_series = 0, n_fraction = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const double a = a_block[j];
    const double x = x_block[j];
    if (edge_pair(a, x, pairs[j])) continue;
    if (a >= temme_threshold) {
      pairs[j] = temme_pair(a, x);
    } else if (x < a + 1.0) {
      series[n_series++] = j;
    } else {
      fraction[n_fraction++] = j;
    }
  }
  // A loop that has not converged leaves its position to pair_of, which
  // runs it again and goes on to the next way, as gamma_pq does.
  const auto finish = [&](std::size_t j, const Partial& partial, bool lower_side) {
    if (partial.converged) {
      const double v = partial.value * prefix[j];
      pairs[j] = lower_side ? IncompleteGammaPair{v, 1.0 - v} : IncompleteGammaPair{1.0 - v, v};
    } else {
      const double v = prefix[j];
      pairs[j] = pair_of(true, a_block[j], x_block[j], [v]() { return v; });
    }
  };
  const auto run = [&](const std::size_t* list, std::size_t length, bool lower_side) {
    for (std::size_t i = 0; i < length; i += lanes) {
      double a[lanes], x[lanes];
      std::size_t at[lanes];
      // A short last group repeats its first position in the spare lanes.
      for (int k = 0; k < lanes; ++k) {
        at[k] = list[i + k < length ? i + k : i];
        a[k] = a_block[at[k]];
        x[k] = x_block[at[k]];
      }
      Partial partial[lanes];
      if (lower_side) {
        lower_series_lanes(a, x, full_tolerance, partial);
      } else {
        upper_fraction_lanes(a, x, full_tolerance, partial);
      }
      for (int k = 0; k < lanes && i + k < length; ++k) finish(at[k], partial[k], lower_side);
    }
  };
  run(series, n_series, true);
  run(fraction, n_fraction, false);
}

// The float64 kernels of P and Q. Per block of positions, ln Γ(a) is
// computed first in a loop that vectorises (a broadcast a takes its ln Γ
// once per call), then the pairs; every value is gamma_pq(true, a, x)'s,
// bit for bit.
template <bool Lower>
[[gnu::always_inline]] inline bool gamma_pair_kernel(const SliceOrScalar<double>* operands, std::size_t count,
                                                     OutputVector<double>& out) {
  const SliceOrScalar<double>& av = operands[0];
  const SliceOrScalar<double>& xv = operands[1];
  const double* __restrict a_data = av.is_scalar() ? nullptr : av.first(count);
  const double* __restrict x_data = xv.is_scalar() ? nullptr : xv.first(count);
  double* __restrict r = out.append(count);
  const DoubleDouble g_broadcast = a_data ? DoubleDouble{0.0, 0.0} : ln_gamma_dd(av.value, 0.0);
  double a_block[lane_block], x_block[lane_block], g_hi[lane_block], g_lo[lane_block];
  IncompleteGammaPair pairs[lane_block];
  for (std::size_t start = 0; start < count; start += lane_block) {
    const std::size_t n = count - start < lane_block ? count - start : lane_block;
    for (std::size_t j = 0; j < n; ++j) a_block[j] = a_data ? a_data[start + j] : av.value;
    for (std::size_t j = 0; j < n; ++j) x_block[j] = x_data ? x_data[start + j] : xv.value;
    if (a_data) {
      ln_gamma_dd_block(a_block, n, g_hi, g_lo);
    } else {
      for (std::size_t j = 0; j < n; ++j) {
        g_hi[j] = g_broadcast.hi;
        g_lo[j] = g_broadcast.lo;
      }
    }
    pairs_of_block(a_block, x_block, g_hi, g_lo, n, pairs);
    for (std::size_t j = 0; j < n; ++j) r[start + j] = Lower ? pairs[j].p : pairs[j].q;
  }
  return nan_rule(r, operands, 2, count);
}

}  // namespace

namespace incomplete_gamma_detail {

TEMBROLIX_SCALAR_CLONES void gamma_pq_full_block(const double* a, const double* x, const double* log_gamma_a_hi,
                                                 const double* log_gamma_a_lo, std::size_t n,
                                                 IncompleteGammaPair* pairs) {
  pairs_of_block(a, x, log_gamma_a_hi, log_gamma_a_lo, n, pairs);
}

}  // namespace incomplete_gamma_detail

TEMBROLIX_SCALAR_CLONES bool gammainc_kernel_float64(const void*, const SliceOrScalar<double>* operands,
                                                     std::size_t count, OutputVector<double>& out) {
  return gamma_pair_kernel<true>(operands, count, out);
}

TEMBROLIX_SCALAR_CLONES bool gammaincc_kernel_float64(const void*, const SliceOrScalar<double>* operands,
                                                      std::size_t count, OutputVector<double>& out) {
  return gamma_pair_kernel<false>(operands, count, out);
}

bool gammainc_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                             OutputVector<float>& out) {
  return binary_frame(operands, count, out,
                      [](float a, float x) TEMBROLIX_ELEMENT_LAMBDA { return static_cast<float>(gamma_pq(false, a, x).p); });
}

bool gammaincc_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                              OutputVector<float>& out) {
  return binary_frame(operands, count, out,
                      [](float a, float x) TEMBROLIX_ELEMENT_LAMBDA { return static_cast<float>(gamma_pq(false, a, x).q); });
}

TEMBROLIX_FLOAT16_VIA_FLOAT32(gammainc, 2)
TEMBROLIX_FLOAT16_VIA_FLOAT32(gammaincc, 2)

}  // namespace tembrolix
