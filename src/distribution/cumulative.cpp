// Cumulative distributions and the cdf kernel: closed forms for the kinds that
// have them, the regularised incomplete beta function for beta, F, Student's
// t and binomial, and the incomplete gamma pair for gamma, inverse gamma and
// Poisson.
// Vectorising the compare-and-select steps needs the compiler to evaluate both
// arms of a select; it may, since no kernel reads the floating-point flags.
#pragma GCC optimize("no-trapping-math")
#include <cmath>

#include "distribution/kernel_common.hpp"
#include "distribution/kernels.hpp"
#include "slice/exp_log.hpp"
#include "slice/lane_bits.hpp"
#include "slice/inverse_trig.hpp"
#include "slice/power.hpp"
#include "transcendental/error_function.hpp"
#include "transcendental/ln_gamma.hpp"

namespace tembrolix::distribution {

using namespace detail;

namespace {

constexpr double inv_sqrt2 = 0.7071067811865476;
// Below e^-40 the complement 1 - e^v rounds to 1 anyway.
constexpr double expm1_floor = -40;

// 1 - e^v for v <= 0 (or NaN); a zero v (an underflowed product) gives +0.
TEMBROLIX_ELEMENT double one_minus_exp(double v) {
  v = v < expm1_floor ? expm1_floor : v;
  return -select(v == 0, v, expm1_core(v));
}

TEMBROLIX_ELEMENT double normal_cdf_of(double mean, double sd, double x) {
  return 0.5 * erfc_scalar(((mean - x) / sd) * inv_sqrt2);
}

TEMBROLIX_ELEMENT double log_normal_cdf_of(double location, double scale, double x) {
  const double v = 0.5 * erfc_scalar(((location - log_core(x)) / scale) * inv_sqrt2);
  return select(x <= 0, 0.0, v);
}

// e(z) / 2 below the location and 1 - e(-z) / 2 above it share e(-|z|).
TEMBROLIX_ELEMENT double laplace_cdf_of(double location, double scale, double x) {
  const double z = (x - location) / scale;
  const double half = exp_core(-std::fabs(z)) * 0.5;
  return select(z < 0, half, 1 - half);
}

// An underflowed power gives +0.
template <class Power>
TEMBROLIX_ELEMENT double weibull_cdf_of(double k, double lambda, double x, Power power) {
  const double p = power(x / lambda, k);
  const double v = select(p == 0, p, one_minus_exp(-p));
  return select(x <= 0, 0.0, v);
}

// The F distribution at x: I_y(df1/2, df2/2) with y = df1 x / (df2 + df1 x).
TEMBROLIX_ELEMENT double fisher_cdf_of(double df1, double df2, double a, double b, double x) {
  if (x <= 0) return 0.0;
  if (x == inf) return 1.0;
  const double t = df1 * x;
  // df1 x beyond the largest double: y is 1 to working precision.
  if (t == inf) return 1.0;
  const double s = df2 + t;
  double y;
  if (s == inf) {
    // Both terms finite, their sum not: divide by the larger first.
    y = t >= df2 ? 1 / (df2 / t + 1) : (t / df2) / (1 + t / df2);
  } else {
    y = t / s;
  }
  y = y < 0 ? 0.0 : y;
  y = y > 1 ? 1.0 : y;
  return betainc_core(a, b, y);
}

// Student's t by the incomplete beta of x^2/(df + x^2) or of its complement,
// whichever is below 1/2; h = df/2.
TEMBROLIX_ELEMENT double student_t_cdf_of(double nu, double h, double x) {
  const double q = x * x;
  const double s = nu + q;
  const double z = q / s;
  double lower, upper;
  if (z < 0.5) {
    const double j = betainc_core(0.5, h, z);
    lower = (1 - j) * 0.5;
    upper = j * 0.5 + 0.5;
  } else {
    const double k = betainc_core(h, 0.5, nu / s);
    lower = k * 0.5;
    upper = (1 - k) * 0.5 + 0.5;
  }
  return x < 0 ? lower : upper;
}

// The y of fisher_cdf_of, for the positions its tests leave to the
// incomplete beta (the others are fixed afterwards).
TEMBROLIX_ELEMENT double fisher_argument(double df1, double df2, double x) {
  const double t = df1 * x;
  const double s = df2 + t;
  double y = t / s;
  if (s == inf && t != inf) y = t >= df2 ? 1 / (df2 / t + 1) : (t / df2) / (1 + t / df2);
  y = y < 0 ? 0.0 : y;
  y = y > 1 ? 1.0 : y;
  return y;
}

TEMBROLIX_ELEMENT double fisher_fix(double df1, double x, double v) {
  if (x <= 0) return 0.0;
  if (x == inf || df1 * x == inf) return 1.0;
  return v;
}

template <class AtMost>
TEMBROLIX_ELEMENT double binomial_cdf_of(double n, double p, AtMost& at_most, double x) {
  if (x < 0) return 0.0;
  if (x >= n || p == 0) return 1.0;
  if (p == 1) return 0.0;
  return at_most(std::floor(x));
}

template <class AtMost>
TEMBROLIX_ELEMENT double poisson_cdf_of(double rate, AtMost& at_most, double x) {
  if (x < 0) return 0.0;
  if (rate == 0 || x == inf) return 1.0;
  return at_most(std::floor(x));
}

TEMBROLIX_VECTOR_CLONES bool weibull_run(const SliceOrScalar<double>* operands, std::size_t count,
                                         OutputVector<double>& out, double k, double lambda) {
  return two_pass_frame(
      operands, count, out,
      [=](double x) TEMBROLIX_INLINE_LAMBDA { return weibull_cdf_of(k, lambda, x, FastPower{}); },
      [=](double x) TEMBROLIX_INLINE_LAMBDA { return weibull_cdf_of(k, lambda, x, PowerRule{}); });
}

TEMBROLIX_VECTOR_CLONES bool uniform_run(const SliceOrScalar<double>* operands, std::size_t count,
                                         OutputVector<double>& out, double lo, double hi) {
  const double width = hi - lo;
  return unary_frame(operands, count, out, [=](double x) TEMBROLIX_INLINE_LAMBDA {
    const double u = (x - lo) / width;
    return u < 0 ? 0.0 : (u > 1 ? 1.0 : u);
  });
}

TEMBROLIX_VECTOR_CLONES bool cauchy_run(const SliceOrScalar<double>* operands, std::size_t count,
                                        OutputVector<double>& out, double location, double scale) {
  return unary_frame(operands, count, out, [=](double x) TEMBROLIX_INLINE_LAMBDA {
    const double z = (x - location) / scale;
    return inverse_trig::arctan_element(z) / pi + 0.5;
  });
}

TEMBROLIX_VECTOR_CLONES bool exponential_run(const SliceOrScalar<double>* operands, std::size_t count,
                                             OutputVector<double>& out, double rate) {
  return unary_frame(operands, count, out, [=](double x) TEMBROLIX_INLINE_LAMBDA {
    const double v = one_minus_exp(-(rate * x));
    return select(x <= 0, 0.0, v);
  });
}

TEMBROLIX_VECTOR_CLONES bool laplace_run(const SliceOrScalar<double>* operands, std::size_t count,
                                         OutputVector<double>& out, double location, double scale) {
  return unary_frame(operands, count, out, [=](double x) TEMBROLIX_INLINE_LAMBDA { return laplace_cdf_of(location, scale, x); });
}

TEMBROLIX_VECTOR_CLONES bool logistic_run(const SliceOrScalar<double>* operands, std::size_t count,
                                          OutputVector<double>& out, double location, double scale) {
  return unary_frame(operands, count, out, [=](double x) TEMBROLIX_INLINE_LAMBDA {
    const double z = (x - location) / scale;
    const double v = exp_core(-std::fabs(z));
    return select(z < 0, v, 1.0) / (1 + v);
  });
}

}  // namespace

double normal_cdf(double mean, double sd, double x) { return normal_cdf_of(mean, sd, x); }

double laplace_cdf(double location, double scale, double x) { return laplace_cdf_of(location, scale, x); }

double log_normal_cdf(double location, double scale, double x) { return log_normal_cdf_of(location, scale, x); }

double weibull_cdf(double shape, double scale, double x) { return weibull_cdf_of(shape, scale, x, PowerRule{}); }

TEMBROLIX_VECTOR_CLONES bool distribution_cdf_kernel(const void* environment, const SliceOrScalar<double>* operands, std::size_t count,
                             OutputVector<double>& out) {
  const Parameters d = read_parameters(environment);
  switch (d.kind) {
    case DistributionKind::normal: {
      const double mean = d.w1, sd = d.w2;
      return unary_frame(operands, count, out, [=](double x) TEMBROLIX_INLINE_LAMBDA { return normal_cdf_of(mean, sd, x); });
    }
    case DistributionKind::uniform:
      return uniform_run(operands, count, out, d.w1, d.w2);
    case DistributionKind::beta: {
      const double a = d.w1, b = d.w2;
      const double shapes[2] = {a, b};
      const auto clamped = [](double x) TEMBROLIX_INLINE_LAMBDA {
        const double c = x < 0 ? 0.0 : x;
        return c > 1 ? 1.0 : c;
      };
      return special_block_frame<3>(
          betainc_kernel_float64, shapes, operands, count, out, clamped, [](double, double v) { return v; },
          [=](double x) TEMBROLIX_INLINE_LAMBDA { return betainc_core(a, b, clamped(x)); });
    }
    case DistributionKind::cauchy:
      return cauchy_run(operands, count, out, d.w1, d.w2);
    case DistributionKind::exponential:
      return exponential_run(operands, count, out, d.w1);
    case DistributionKind::fisher: {
      const double df1 = d.w1, df2 = d.w2, a = d.w3, b = d.w4;
      const double shapes[2] = {a, b};
      return special_block_frame<3>(
          betainc_kernel_float64, shapes, operands, count, out,
          [=](double x) TEMBROLIX_INLINE_LAMBDA { return fisher_argument(df1, df2, x); },
          [=](double x, double v) TEMBROLIX_INLINE_LAMBDA { return fisher_fix(df1, x, v); },
          [=](double x) TEMBROLIX_INLINE_LAMBDA { return fisher_cdf_of(df1, df2, a, b, x); });
    }
    case DistributionKind::gamma: {
      const double shape = d.w1, scale = d.w2;
      const double shapes[1] = {shape};
      return special_block_frame<2>(
          gammainc_kernel_float64, shapes, operands, count, out,
          [=](double x) TEMBROLIX_INLINE_LAMBDA { return x / scale; },
          [](double x, double v) TEMBROLIX_INLINE_LAMBDA { return x <= 0 ? 0.0 : v; },
          [=, lg = ln_gamma_dd(shape, 0)](double x) TEMBROLIX_INLINE_LAMBDA {
            return x <= 0 ? 0.0 : incomplete_gamma_detail::gamma_pq_full(shape, x / scale, lg.hi, lg.lo).p;
          });
    }
    case DistributionKind::inverse_gamma: {
      const double shape = d.w1, scale = d.w2;
      const double shapes[1] = {shape};
      return special_block_frame<2>(
          gammaincc_kernel_float64, shapes, operands, count, out,
          [=](double x) TEMBROLIX_INLINE_LAMBDA { return scale / x; },
          [](double x, double v) TEMBROLIX_INLINE_LAMBDA { return x <= 0 ? 0.0 : v; },
          [=, lg = ln_gamma_dd(shape, 0)](double x) TEMBROLIX_INLINE_LAMBDA {
            return x <= 0 ? 0.0 : incomplete_gamma_detail::gamma_pq_full(shape, scale / x, lg.hi, lg.lo).q;
          });
    }
    case DistributionKind::laplace:
      return laplace_run(operands, count, out, d.w1, d.w2);
    case DistributionKind::logistic:
      return logistic_run(operands, count, out, d.w1, d.w2);
    case DistributionKind::log_normal: {
      const double mu = d.w1, sigma = d.w2;
      return unary_frame(operands, count, out, [=](double x) TEMBROLIX_INLINE_LAMBDA { return log_normal_cdf_of(mu, sigma, x); });
    }
    case DistributionKind::student_t: {
      // The branches of student_t_cdf_of: I(0.5, h) of z below 1/2, I(h, 0.5)
      // of nu/s from there.
      const double nu = d.w1, h = nu * 0.5;
      const double shapes[2][2] = {{0.5, h}, {h, 0.5}};
      return branch_block_frame(
          betainc_kernel_float64, shapes, operands, count, out,
          [=](double x) TEMBROLIX_INLINE_LAMBDA {
            const double q = x * x;
            const double s = nu + q;
            const double z = q / s;
            return z < 0.5 ? BranchOf{0, z} : BranchOf{1, nu / s};
          },
          [](double x, double j) TEMBROLIX_INLINE_LAMBDA { return x < 0 ? (1 - j) * 0.5 : j * 0.5 + 0.5; },
          [](double x, double k) TEMBROLIX_INLINE_LAMBDA { return x < 0 ? k * 0.5 : (1 - k) * 0.5 + 0.5; },
          [=](double x) TEMBROLIX_INLINE_LAMBDA { return student_t_cdf_of(nu, h, x); });
    }
    case DistributionKind::weibull:
      return weibull_run(operands, count, out, d.w1, d.w2);
    case DistributionKind::binomial: {
      const double n = d.w1, p = d.w2;
      WholeNumberMemo<BinomialAtMost> at_most{BinomialAtMost{n, 1 - p}};
      return unary_frame(operands, count, out, [&](double x) TEMBROLIX_INLINE_LAMBDA { return binomial_cdf_of(n, p, at_most, x); });
    }
    case DistributionKind::poisson: {
      const double rate = d.w1;
      WholeNumberMemo<PoissonAtMost> at_most{PoissonAtMost{rate}};
      return unary_frame(operands, count, out, [&](double x) TEMBROLIX_INLINE_LAMBDA { return poisson_cdf_of(rate, at_most, x); });
    }
  }
  unknown_kind();
}

}  // namespace tembrolix::distribution
