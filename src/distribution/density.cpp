// Densities and probabilities of the distributions, and the pdf kernel.
//
// Every density but the uniform and Cauchy ones is the exponential of a
// log-density: the exponential's argument clamp to [-1100, 1100] keeps
// infinite and huge log-densities finite, so that +-inf comes out as 0 or inf
// without special cases. The supports are selects on values computed
// everywhere, so that the inline kinds vectorise.
// Vectorising the compare-and-select steps needs the compiler to evaluate both
// arms of a select; it may, since no kernel reads the floating-point flags.
#pragma GCC optimize("no-trapping-math")
#include <cmath>

#include "distribution/kernel_common.hpp"
#include "distribution/kernels.hpp"
#include "slice/exp_log.hpp"
#include "slice/lane_bits.hpp"
#include "slice/power.hpp"
#include "transcendental/ln_gamma.hpp"

namespace tembrolix::distribution {

using namespace detail;

namespace {

constexpr double sqrt_two_pi = 2.5066282746310002;
constexpr double two_pi = 6.283185307179586;
constexpr double inv_sqrt_two_pi = 0.3989422804014327;

// From this many trials (binomial) or from this count or rate on (Poisson),
// the difference of log-gammas in the probability loses more than about
// 1e-12 relative, and the saddle-point form takes over.
constexpr double saddle_point_switch = 1000;

// Above this many degrees of freedom the log-gamma difference of Student's
// t factor is taken from its asymptotic series.
constexpr double student_t_series_switch = 1000;

TEMBROLIX_ELEMENT double beta_density_of(double a, double b, double ln_b, double x) {
  const double left = a - 1 == 0 ? 0.0 : (a - 1) * log_core(x);
  const double right = b - 1 == 0 ? 0.0 : (b - 1) * log1p_core(-x);
  const double v = exp_core((left + right) - ln_b);
  return select((x >= 0) & (x <= 1), v, 0.0);
}

// k_ln_theta = shape * ln(scale), formed once per call.
TEMBROLIX_ELEMENT double gamma_pdf_of(double k, double theta, double ln_g, double k_ln_theta, double x) {
  const double a = k - 1 == 0 ? 0.0 : (k - 1) * log_core(x);
  const double v = exp_core(((a - x / theta) - ln_g) - k_ln_theta);
  return select((x < 0) | (x == inf), 0.0, v);
}

// front = shape * ln(scale) - ln Gamma(shape), alpha1 = shape + 1.
TEMBROLIX_ELEMENT double inverse_gamma_pdf_of(double front, double alpha1, double beta, double x) {
  const double v = exp_core((front - alpha1 * log_core(x)) - beta / x);
  return select(x <= 0, 0.0, v);
}

TEMBROLIX_ELEMENT double log_normal_pdf_of(double mu, double sigma, double x) {
  const double z = (log_core(x) - mu) / sigma;
  const double v = exp_core(z * (z * -0.5)) / ((x * sigma) * sqrt_two_pi);
  return select(x <= 0, 0.0, v);
}

// half = (df + 1) * -0.5.
TEMBROLIX_ELEMENT double student_t_pdf_of(double nu, double c, double half, double x) {
  const double q = (x * x) / nu;
  return c * exp_core(half * log1p_core(q));
}

// k_over_lambda = shape / scale. Where y^k overflows, the density is 0:
// without that select, (k - 1) ln y = +inf meets y^k = +inf when y itself
// overflows.
template <class Power>
TEMBROLIX_ELEMENT double weibull_pdf_of(double k, double lambda, double k_over_lambda, double x, Power power) {
  const double y = x / lambda;
  const double a = k - 1 == 0 ? 0.0 : (k - 1) * log_core(y);
  const double p = power(y, k);
  const double v = select(p == inf, 0.0, k_over_lambda * exp_core(a - p));
  return select((x < 0) | (x == inf), 0.0, v);
}

// Two-product of n and p: the exact n p as hi + lo.
struct Product {
  double hi, lo;
};

// The binomial's per-call values.
struct Binomial {
  double n, p;
  double ln_gamma_n1, ln_p, ln_q;
  bool saddle;     // the saddle-point form for 0 < x < n
  Product np, nq;  // n p and n (1 - p) to about twice the working precision
  double stirling_n;
};

Binomial binomial_setup(double n, double p) {
  Binomial b{};
  b.n = n;
  b.p = p;
  b.ln_gamma_n1 = ln_gamma(n + 1);
  b.ln_p = log_core(p);
  b.ln_q = log1p_core(-p);
  b.saddle = n >= saddle_point_switch && p > 0 && p < 1;
  if (b.saddle) {
    const double hi = n * p;
    const double lo = std::fma(n, p, -hi);
    b.np = {hi, lo};
    // n - n p by a two-sum, less the low part of n p.
    const double s = n - hi;
    const double t = s - n;
    const double err = (n - (s - t)) + (-hi - t);
    b.nq = {s, err - lo};
    b.stirling_n = stirling_error(n);
  }
  return b;
}

// ln Gamma(k + 1), remembered per call for small whole k.
struct LogFactorial {
  double operator()(double k) const { return ln_gamma(k + 1); }
};
using LogFactorials = WholeNumberMemo<LogFactorial>;

template <class LnFactorial>
TEMBROLIX_ELEMENT double binomial_pmf_of(const Binomial& b, LnFactorial& ln_factorial, double x) {
  if (!(x >= 0 && x <= b.n)) return 0.0;
  if (x - std::trunc(x) != 0) return 0.0;
  const double n = b.n;
  if (b.saddle && x != 0 && x != n) {
    // Loader (2000): ln of the probability as a sum of small terms.
    const double y = n - x;
    const double lc = ((b.stirling_n - stirling_error(x)) - stirling_error(y)) -
                      (deviance_term(x, b.np.hi, b.np.lo) + deviance_term(y, b.nq.hi, b.nq.lo));
    return exp_core(lc) * std::sqrt(n / ((two_pi * x) * y));
  }
  const double g = (b.ln_gamma_n1 - ln_factorial(x)) - ln_factorial(n - x);
  const double t1 = x == 0 ? 0.0 : x * b.ln_p;
  const double t2 = n - x == 0 ? 0.0 : (n - x) * b.ln_q;
  return exp_core((g + t1) + t2);
}

TEMBROLIX_ELEMENT bool poisson_saddle(double rate, double x) {
  return x >= 1 && rate > 0 && (x >= saddle_point_switch || rate >= saddle_point_switch);
}

template <class LnFactorial>
TEMBROLIX_ELEMENT double poisson_pmf_of(double rate, double log_rate, LnFactorial& ln_factorial, double x) {
  if (!(x >= 0)) return 0.0;
  if (x - std::trunc(x) != 0) return 0.0;
  if (poisson_saddle(rate, x)) {
    return exp_core(-stirling_error(x) - deviance_term(x, rate, 0)) / std::sqrt(two_pi * x);
  }
  const double t = x == 0 ? 0.0 : x * log_rate;
  return exp_core((t - rate) - ln_factorial(x));
}

// ---------------------------------------------------------------------------
// The kinds' slice loops. The inline kinds are built for the baseline and for
// x86-64-v3; each lane performs the scalar operations.

TEMBROLIX_VECTOR_CLONES bool normal_run(const SliceOrScalar<double>* operands, std::size_t count,
                                        OutputVector<double>& out, double mean, double sd) {
  const double norm = sd * sqrt_two_pi;
  return unary_frame(operands, count, out, [=](double x) TEMBROLIX_INLINE_LAMBDA {
    const double z = (x - mean) / sd;
    return exp_core(z * (z * -0.5)) / norm;
  });
}

TEMBROLIX_VECTOR_CLONES bool uniform_run(const SliceOrScalar<double>* operands, std::size_t count,
                                         OutputVector<double>& out, double lo, double hi) {
  const double density = 1 / (hi - lo);
  return unary_frame(operands, count, out, [=](double x) TEMBROLIX_INLINE_LAMBDA { return select((lo <= x) & (x <= hi), density, 0.0); });
}

TEMBROLIX_VECTOR_CLONES bool cauchy_run(const SliceOrScalar<double>* operands, std::size_t count,
                                        OutputVector<double>& out, double location, double scale) {
  const double scale_pi = scale * pi;
  return unary_frame(operands, count, out, [=](double x) TEMBROLIX_INLINE_LAMBDA {
    const double z = (x - location) / scale;
    return 1 / (scale_pi * (z * z + 1));
  });
}

TEMBROLIX_VECTOR_CLONES bool exponential_run(const SliceOrScalar<double>* operands, std::size_t count,
                                             OutputVector<double>& out, double rate) {
  const double minus_rate = -rate;
  return unary_frame(operands, count, out, [=](double x) TEMBROLIX_INLINE_LAMBDA {
    const double v = rate * exp_core(minus_rate * x);
    return select(x < 0, 0.0, v);
  });
}

TEMBROLIX_VECTOR_CLONES bool laplace_run(const SliceOrScalar<double>* operands, std::size_t count,
                                         OutputVector<double>& out, double location, double scale) {
  const double twice = scale + scale;
  return unary_frame(operands, count, out,
                         [=](double x) TEMBROLIX_INLINE_LAMBDA { return exp_core(-std::fabs(x - location) / scale) / twice; });
}

TEMBROLIX_VECTOR_CLONES bool logistic_run(const SliceOrScalar<double>* operands, std::size_t count,
                                          OutputVector<double>& out, double location, double scale) {
  return unary_frame(operands, count, out, [=](double x) TEMBROLIX_INLINE_LAMBDA {
    const double v = exp_core(-std::fabs((x - location) / scale));
    return (v / ((v + 1) * (v + 1))) / scale;
  });
}

TEMBROLIX_VECTOR_CLONES bool beta_run(const SliceOrScalar<double>* operands, std::size_t count,
                                      OutputVector<double>& out, double a, double b, double ln_b) {
  return unary_frame(operands, count, out, [=](double x) TEMBROLIX_INLINE_LAMBDA { return beta_density_of(a, b, ln_b, x); });
}

TEMBROLIX_VECTOR_CLONES bool fisher_run(const SliceOrScalar<double>* operands, std::size_t count,
                                        OutputVector<double>& out, double df1, double df2, double a, double b,
                                        double ln_b) {
  return unary_frame(operands, count, out, [=](double x) TEMBROLIX_INLINE_LAMBDA {
    const double t = df1 * x;
    const double s = df2 + t;
    const double d = beta_density_of(a, b, ln_b, t / s);
    const double v = (df2 * (df1 * d)) / (s * s);
    return select((x < 0) | (std::fabs(x) == inf), 0.0, v);
  });
}

TEMBROLIX_VECTOR_CLONES bool gamma_run(const SliceOrScalar<double>* operands, std::size_t count,
                                       OutputVector<double>& out, double k, double theta, double ln_g) {
  const double k_ln_theta = k * log_core(theta);
  return unary_frame(operands, count, out,
                         [=](double x) TEMBROLIX_INLINE_LAMBDA { return gamma_pdf_of(k, theta, ln_g, k_ln_theta, x); });
}

TEMBROLIX_VECTOR_CLONES bool inverse_gamma_run(const SliceOrScalar<double>* operands, std::size_t count,
                                               OutputVector<double>& out, double alpha, double beta,
                                               double ln_g) {
  const double front = alpha * log_core(beta) - ln_g;
  const double alpha1 = alpha + 1;
  return unary_frame(operands, count, out,
                         [=](double x) TEMBROLIX_INLINE_LAMBDA { return inverse_gamma_pdf_of(front, alpha1, beta, x); });
}

TEMBROLIX_VECTOR_CLONES bool log_normal_run(const SliceOrScalar<double>* operands, std::size_t count,
                                            OutputVector<double>& out, double mu, double sigma) {
  return unary_frame(operands, count, out, [=](double x) TEMBROLIX_INLINE_LAMBDA { return log_normal_pdf_of(mu, sigma, x); });
}

TEMBROLIX_VECTOR_CLONES bool student_t_run(const SliceOrScalar<double>* operands, std::size_t count,
                                           OutputVector<double>& out, double nu, double c) {
  const double half = (nu + 1) * -0.5;
  return unary_frame(operands, count, out, [=](double x) TEMBROLIX_INLINE_LAMBDA { return student_t_pdf_of(nu, c, half, x); });
}

TEMBROLIX_VECTOR_CLONES bool weibull_run(const SliceOrScalar<double>* operands, std::size_t count,
                                         OutputVector<double>& out, double k, double lambda) {
  const double k_over_lambda = k / lambda;
  return two_pass_frame(
      operands, count, out,
      [=](double x) TEMBROLIX_INLINE_LAMBDA { return weibull_pdf_of(k, lambda, k_over_lambda, x, FastPower{}); },
      [=](double x) TEMBROLIX_INLINE_LAMBDA { return weibull_pdf_of(k, lambda, k_over_lambda, x, PowerRule{}); });
}

}  // namespace

// ---------------------------------------------------------------------------
// Loader's pieces.

namespace {

// stirlerr(k) for k = 0 .. 15 (k = 0 unused), generated by
// tools/gen_stirling_errors.py.
constexpr double stirling_error_table[16] = {
    0.0,
    0x1.4c071bcda0a5bp-4,
    0x1.52a9b923ea649p-5,
    0x1.c579a268d80b3p-6,
    0x1.54a2662fd78a9p-6,
    0x1.10b4e513fcbedp-6,
    0x1.c6b167bebdf36p-7,
    0x1.85d4d612e4a86p-7,
    0x1.552805e7b3076p-7,
    0x1.2f4871b12ab64p-7,
    0x1.10f9d4c0743a7p-7,
    0x1.f0593088014f8p-8,
    0x1.c7018733aa9c6p-8,
    0x1.a40514700f36cp-8,
    0x1.86076c002d4a7p-8,
    0x1.6c08f6f194a10p-8,
};

}  // namespace

TEMBROLIX_VECTOR_CLONES double stirling_error(double n) {
  if (n <= 15) return stirling_error_table[static_cast<int>(n)];
  // The Stirling series 1/(12n) - 1/(360n^3) + 1/(1260n^5) - ..., with as
  // many terms as n needs (Loader's cut points).
  constexpr double s0 = 1.0 / 12, s1 = 1.0 / 360, s2 = 1.0 / 1260, s3 = 1.0 / 1680, s4 = 1.0 / 1188;
  const double nn = n * n;
  if (n > 500) return (s0 - s1 / nn) / n;
  if (n > 80) return (s0 - (s1 - s2 / nn) / nn) / n;
  if (n > 35) return (s0 - (s1 - (s2 - s3 / nn) / nn) / nn) / n;
  return (s0 - (s1 - (s2 - (s3 - s4 / nn) / nn) / nn) / nn) / n;
}

TEMBROLIX_VECTOR_CLONES double deviance_term(double x, double m, double m_lo) {
  // d bd0 / dm = 1 - x/m carries the low part of m.
  const double low = ((m - x) / m) * m_lo;
  const double d = x - m;
  if (std::fabs(d) < 0.1 * (x + m)) {
    // x ln(x/m) + m - x = 2x (v^3/3 + v^5/5 + ...) + d v with v = d/(x + m),
    // |v| < 0.1, so the series converges in a few terms.
    const double v = d / (x + m);
    const double v2 = v * v;
    double s = d * v;
    double e = (x + x) * v;
    for (int j = 1; j < 200; ++j) {
      e *= v2;
      const double next = s + e / (2 * j + 1);
      if (next == s) break;
      s = next;
    }
    return s + low;
  }
  return (x * log_core(x / m) + m - x) + low;
}

TEMBROLIX_VECTOR_CLONES double poisson_log_pmf(double rate, double log_rate, double k) {
  if (poisson_saddle(rate, k)) {
    return (-stirling_error(k) - deviance_term(k, rate, 0)) - 0.5 * log_core(two_pi * k);
  }
  const double t = k == 0 ? 0.0 : k * log_rate;
  return (t - rate) - ln_gamma(k + 1);
}

TEMBROLIX_VECTOR_CLONES double student_t_density_factor(double df) {
  if (df > student_t_series_switch) {
    // ln Gamma(h + 1/2) - ln Gamma(h) = (1/2) ln h - 1/(8h) + 1/(192h^3)
    // - 1/(640h^5) + 17/(14336h^7) - ..., h = df/2; with sqrt(df pi) =
    // sqrt(2 pi h) the square roots cancel, leaving e^c / sqrt(2 pi).
    const double r = 1 / (df * 0.5);
    const double r2 = r * r;
    const double c = r * (-0.125 + r2 * (1.0 / 192 + r2 * (-1.0 / 640 + r2 * (17.0 / 14336))));
    return exp_core(c) * inv_sqrt_two_pi;
  }
  const double d = ln_gamma((df + 1) / 2) - ln_gamma(df / 2);
  return exp_core(d) / std::sqrt(df * pi);
}

// ---------------------------------------------------------------------------
// The scalar routines.

double beta_density(double a, double b, double ln_b, double x) { return beta_density_of(a, b, ln_b, x); }

double gamma_pdf(double shape, double scale, double ln_gamma_shape, double x) {
  return gamma_pdf_of(shape, scale, ln_gamma_shape, shape * log_core(scale), x);
}

double inverse_gamma_pdf(double shape, double scale, double ln_gamma_shape, double x) {
  return inverse_gamma_pdf_of(shape * log_core(scale) - ln_gamma_shape, shape + 1, scale, x);
}

double log_normal_pdf(double location, double scale, double x) { return log_normal_pdf_of(location, scale, x); }

double student_t_pdf(double df, double factor, double x) {
  return student_t_pdf_of(df, factor, (df + 1) * -0.5, x);
}

double weibull_pdf(double shape, double scale, double x) {
  return weibull_pdf_of(shape, scale, shape / scale, x, PowerRule{});
}

double binomial_pmf(double n, double p, double x) {
  LogFactorial ln_factorial;
  return binomial_pmf_of(binomial_setup(n, p), ln_factorial, x);
}

double poisson_pmf(double rate, double x) {
  LogFactorial ln_factorial;
  return poisson_pmf_of(rate, log_core(rate), ln_factorial, x);
}

// ---------------------------------------------------------------------------

TEMBROLIX_VECTOR_CLONES bool distribution_pdf_kernel(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                             OutputVector<double>& out) {
  const Parameters d = read_parameters(environment);
  switch (d.kind) {
    case DistributionKind::normal:
      return normal_run(operands, count, out, d.w1, d.w2);
    case DistributionKind::uniform:
      return uniform_run(operands, count, out, d.w1, d.w2);
    case DistributionKind::beta:
      return beta_run(operands, count, out, d.w1, d.w2, d.w3);
    case DistributionKind::cauchy:
      return cauchy_run(operands, count, out, d.w1, d.w2);
    case DistributionKind::exponential:
      return exponential_run(operands, count, out, d.w1);
    case DistributionKind::fisher:
      return fisher_run(operands, count, out, d.w1, d.w2, d.w3, d.w4, d.w5);
    case DistributionKind::gamma:
      return gamma_run(operands, count, out, d.w1, d.w2, d.w3);
    case DistributionKind::inverse_gamma:
      return inverse_gamma_run(operands, count, out, d.w1, d.w2, d.w3);
    case DistributionKind::laplace:
      return laplace_run(operands, count, out, d.w1, d.w2);
    case DistributionKind::logistic:
      return logistic_run(operands, count, out, d.w1, d.w2);
    case DistributionKind::log_normal:
      return log_normal_run(operands, count, out, d.w1, d.w2);
    case DistributionKind::student_t:
      return student_t_run(operands, count, out, d.w1, d.w2);
    case DistributionKind::weibull:
      return weibull_run(operands, count, out, d.w1, d.w2);
    case DistributionKind::binomial: {
      const Binomial b = binomial_setup(d.w1, d.w2);
      LogFactorials ln_factorial{LogFactorial{}};
      return unary_frame(operands, count, out, [&](double x) TEMBROLIX_INLINE_LAMBDA { return binomial_pmf_of(b, ln_factorial, x); });
    }
    case DistributionKind::poisson: {
      const double rate = d.w1, log_rate = log_core(rate);
      LogFactorials ln_factorial{LogFactorial{}};
      return unary_frame(operands, count, out,
                             [&](double x) TEMBROLIX_INLINE_LAMBDA { return poisson_pmf_of(rate, log_rate, ln_factorial, x); });
    }
  }
  unknown_kind();
}

}  // namespace tembrolix::distribution
