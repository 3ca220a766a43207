// Quantiles and the quantile kernel: closed forms, the inverse error and
// inverse incomplete gamma and beta functions for the continuous kinds, and a
// search over whole numbers for the binomial and Poisson kinds.
// Vectorising the compare-and-select steps needs the compiler to evaluate both
// arms of a select; it may, since no kernel reads the floating-point flags.
#pragma GCC optimize("no-trapping-math")
#include <cmath>

#include "distribution/kernel_common.hpp"
#include "distribution/kernels.hpp"
#include "slice/exp_log.hpp"
#include "slice/lane_bits.hpp"
#include "slice/power.hpp"
#include "transcendental/inverse_error_function.hpp"
#include "transcendental/inverse_incomplete_gamma.hpp"
#include "slice/trig_fast.hpp"

namespace tembrolix::distribution {

using namespace detail;

namespace {

// The discrete quantile is the least k with F(k) >= p (1 - 1e-14): a
// probability that the cumulative sum reaches only up to its rounding counts
// as reached. The float64 nearest 0.99999999999999 is 1 - 90 * 2^-53.
constexpr double reach = 0.99999999999999;

TEMBROLIX_ELEMENT bool in_unit_interval(double p) { return (p >= 0) & (p <= 1); }

template <class Power>
TEMBROLIX_ELEMENT double weibull_quantile_of(double shape, double scale, double p, Power power) {
  const double y = -log1p_core(-p);
  return scale * power(y, 1 / shape);
}

// The angle pi (u - 1/2) stays within pi/2, where the fast tangent needs no
// exact reduction; u = 0 and 1 give the infinities that tan(+-pi/2 rounded)
// would not.
TEMBROLIX_ELEMENT double cauchy_inverse_of(double location, double scale, double u) {
  const double v = location + scale * trig_fast::tan_fast(pi * (u - 0.5));
  return select(u == 0, -inf, select(u == 1, inf, v));
}

TEMBROLIX_ELEMENT double exponential_quantile_of(double rate, double p) { return -log1p_core(-p) / rate; }

TEMBROLIX_ELEMENT double laplace_quantile_of(double location, double scale, double p) {
  const double lower = location + scale * log_core(p + p);
  const double upper = location - scale * log_core((1 - p) * 2);
  return select(p < 0.5, lower, upper);
}

TEMBROLIX_ELEMENT double logistic_quantile_of(double location, double scale, double p) {
  return location + scale * (log_core(p) - log1p_core(-p));
}

// The least k in [lo, hi] with F(k) >= h, given F(lo) < h <= F(hi) and hi - lo
// whole. Above 2^53 the midpoint of two neighbouring doubles is one of them,
// and the search ends there. The halves are summed: hi + lo overflows above
// 2^1023 (a Poisson rate near the top of the range), and halving first rounds
// exactly as halving the sum does everywhere else.
template <class F>
TEMBROLIX_ELEMENT double bisect(double lo, double hi, double h, F& cumulative) {
  while (hi - lo > 1) {
    const double mid = std::floor(hi * 0.5 + lo * 0.5);
    if (mid == lo || mid == hi) break;
    if (cumulative(mid) < h) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return hi;
}

// From a start k with F(k) >= h, steps down by doubling strides until F drops
// below h (or below 0, where F counts as 0), then bisects.
template <class F>
TEMBROLIX_ELEMENT double search_down(double k, double h, F& cumulative) {
  double step = 1;
  double hi = k;
  double c = std::fmax(k - 1, -1);
  while (c >= 0) {
    if (cumulative(c) < h) return bisect(c, hi, h, cumulative);
    hi = c;
    step += step;
    c = std::fmax(c - step, -1);
  }
  return bisect(c, hi, h, cumulative);
}

}  // namespace

double cauchy_inverse(double location, double scale, double u) { return cauchy_inverse_of(location, scale, u); }

double cauchy_quantile(double location, double scale, double p) {
  return select(in_unit_interval(p), cauchy_inverse_of(location, scale, p), nan);
}

double exponential_quantile(double rate, double p) { return exponential_quantile_of(rate, p); }

double laplace_quantile(double location, double scale, double p) {
  return laplace_quantile_of(location, scale, p);
}

double logistic_quantile(double location, double scale, double p) {
  return logistic_quantile_of(location, scale, p);
}

double weibull_quantile(double shape, double scale, double p) {
  return weibull_quantile_of(shape, scale, p, PowerRule{});
}

// The searches, given the probability of at most k (whole, in the range) as
// at_most(k).
template <class AtMost>
TEMBROLIX_ELEMENT double binomial_search(double n, double success, AtMost& at_most, double p) {
  if (success == 0) return 0.0;
  if (success == 1) return n;
  const double q = 1 - success;
  const double h = p * reach;
  const double np = n * success;
  const double g = np - (std::sqrt(np * q) * sqrt2) * erfcinv_float64(p + p);
  double k = g != g ? 0.0 : std::fmin(std::fmax(std::floor(g), 0.0), n);
  // 1 from n on, 0 below 0, without evaluating anything.
  const auto cumulative = [&](double j) {
    if (j >= n) return 1.0;
    if (j < 0) return 0.0;
    return at_most(j);
  };
  if (k < n && cumulative(k) < h) {
    // Up by doubling strides, capped at n, where F is 1. Past 2^53, k + 1
    // may round to k itself; the doubling stride still moves on.
    double step = 1;
    for (;;) {
      const double o = std::fmin(k + step, n);
      if (cumulative(o) >= h) return bisect(k, o, h, cumulative);
      k = o;
      step += step;
    }
  }
  return search_down(k, h, cumulative);
}

template <class AtMost>
TEMBROLIX_ELEMENT double poisson_search(double rate, AtMost& at_most, double p) {
  if (rate == 0) return 0.0;
  if (p == 1) return inf;
  const double h = p * reach;
  const double g = rate - (std::sqrt(rate) * sqrt2) * erfcinv_float64(p + p);
  double k = std::floor(g);
  if (g != g || k < 0) k = 0;
  const auto cumulative = [&](double j) { return j < 0 ? 0.0 : at_most(j); };
  if (cumulative(k) < h) {
    // Up by doubling strides with no upper bound: the stride doubles until
    // F reaches h or k + stride leaves the finite range, where no bound
    // exists and the quantile is NaN.
    double step = 1;
    for (;;) {
      const double o = k + step;
      if (!(o < inf)) return nan;
      if (cumulative(o) >= h) return bisect(k, o, h, cumulative);
      k = o;
      step += step;
    }
  }
  return search_down(k, h, cumulative);
}

double binomial_quantile(double n, double success, double p) {
  BinomialAtMost at_most{n, 1 - success};
  return binomial_search(n, success, at_most, p);
}

double poisson_quantile(double rate, double p) {
  PoissonAtMost at_most{rate};
  return poisson_search(rate, at_most, p);
}

namespace {

TEMBROLIX_VECTOR_CLONES bool weibull_run(const SliceOrScalar<double>* operands, std::size_t count,
                                         OutputVector<double>& out, double shape, double scale) {
  return two_pass_frame(
      operands, count, out,
      [=](double p) TEMBROLIX_INLINE_LAMBDA {
        return select(in_unit_interval(p), weibull_quantile_of(shape, scale, p, FastPower{}), nan);
      },
      [=](double p) TEMBROLIX_INLINE_LAMBDA {
        return in_unit_interval(p) ? weibull_quantile_of(shape, scale, p, PowerRule{}) : nan;
      });
}

TEMBROLIX_VECTOR_CLONES bool uniform_run(const SliceOrScalar<double>* operands, std::size_t count,
                                         OutputVector<double>& out, double lo, double hi) {
  const double width = hi - lo;
  return unary_frame(operands, count, out,
                         [=](double p) TEMBROLIX_INLINE_LAMBDA { return select(in_unit_interval(p), lo + width * p, nan); });
}

TEMBROLIX_VECTOR_CLONES bool cauchy_run(const SliceOrScalar<double>* operands, std::size_t count,
                                        OutputVector<double>& out, double location, double scale) {
  return unary_frame(operands, count, out, [=](double p) TEMBROLIX_INLINE_LAMBDA {
    return select(in_unit_interval(p), cauchy_inverse_of(location, scale, p), nan);
  });
}

TEMBROLIX_VECTOR_CLONES bool exponential_run(const SliceOrScalar<double>* operands, std::size_t count,
                                             OutputVector<double>& out, double rate) {
  return unary_frame(operands, count, out,
                         [=](double p) TEMBROLIX_INLINE_LAMBDA { return select(in_unit_interval(p), exponential_quantile_of(rate, p), nan); });
}

TEMBROLIX_VECTOR_CLONES bool laplace_run(const SliceOrScalar<double>* operands, std::size_t count,
                                         OutputVector<double>& out, double location, double scale) {
  return unary_frame(operands, count, out, [=](double p) TEMBROLIX_INLINE_LAMBDA {
    return select(in_unit_interval(p), laplace_quantile_of(location, scale, p), nan);
  });
}

TEMBROLIX_VECTOR_CLONES bool logistic_run(const SliceOrScalar<double>* operands, std::size_t count,
                                          OutputVector<double>& out, double location, double scale) {
  return unary_frame(operands, count, out, [=](double p) TEMBROLIX_INLINE_LAMBDA {
    return select(in_unit_interval(p), logistic_quantile_of(location, scale, p), nan);
  });
}

// Student's t through the inverse incomplete beta of the smaller tail.
TEMBROLIX_ELEMENT double student_t_quantile_of(double df, double h, double p) {
  const double m = std::fmin(p, 1 - p);
  double numerator, denominator;
  if (m + m > 0.5) {
    const double x = betaincinv_core(0.5, h, 1 - (m + m));
    numerator = df * x;
    denominator = 1 - x;
  } else {
    const double y = betaincinv_core(h, 0.5, m + m);
    numerator = df * (1 - y);
    denominator = y;
  }
  const double t = std::sqrt(numerator / denominator);
  return p < 0.5 ? -t : t;
}

// A p outside [0, 1] (or NaN) gives NaN; the rest goes to the kind's rule.
template <class Op>
[[gnu::always_inline]] inline bool run_checked(const SliceOrScalar<double>* operands, std::size_t count,
                                               OutputVector<double>& out, Op op) {
  // The kinds' rules are not evaluated there: a discrete search given p
  // beyond 1 would gallop to the end of the float64 range.
  return unary_frame(operands, count, out,
                         [&](double p) TEMBROLIX_INLINE_LAMBDA { return in_unit_interval(p) ? op(p) : nan; });
}

// Normal and log-normal quantiles over a slice: the erfcinv kernel over
// blocks of 2p.
template <class Of>
[[gnu::always_inline]] inline bool erfcinv_run(const SliceOrScalar<double>* operands, std::size_t count,
                                               OutputVector<double>& out, Of of) {
  return special_block_frame<1>(
      erfcinv_kernel_float64, nullptr, operands, count, out, [](double p) TEMBROLIX_INLINE_LAMBDA { return p + p; },
      [=](double p, double v) TEMBROLIX_INLINE_LAMBDA { return in_unit_interval(p) ? of(v) : nan; },
      [=](double p) TEMBROLIX_INLINE_LAMBDA { return in_unit_interval(p) ? of(erfcinv_float64(p + p)) : nan; });
}

}  // namespace

TEMBROLIX_VECTOR_CLONES bool distribution_quantile_kernel(const void* environment, const SliceOrScalar<double>* operands,
                                  std::size_t count, OutputVector<double>& out) {
  const Parameters d = read_parameters(environment);
  switch (d.kind) {
    case DistributionKind::normal: {
      const double mean = d.w1, sd2 = d.w2 * sqrt2;
      return erfcinv_run(operands, count, out, [=](double e) TEMBROLIX_INLINE_LAMBDA { return mean - sd2 * e; });
    }
    case DistributionKind::uniform:
      return uniform_run(operands, count, out, d.w1, d.w2);
    case DistributionKind::beta: {
      const double a = d.w1, b = d.w2;
      const double shapes[2] = {a, b};
      return special_block_frame<3>(
          betaincinv_kernel_float64, shapes, operands, count, out, [](double p) TEMBROLIX_INLINE_LAMBDA { return p; },
          [](double p, double v) TEMBROLIX_INLINE_LAMBDA { return in_unit_interval(p) ? v : nan; },
          [=](double p) TEMBROLIX_INLINE_LAMBDA { return in_unit_interval(p) ? betaincinv_core(a, b, p) : nan; });
    }
    case DistributionKind::cauchy:
      return cauchy_run(operands, count, out, d.w1, d.w2);
    case DistributionKind::exponential:
      return exponential_run(operands, count, out, d.w1);
    case DistributionKind::fisher: {
      const double df1 = d.w1, df2 = d.w2, a = d.w3, b = d.w4;
      const double shapes[2] = {a, b};
      const auto of = [=](double x) TEMBROLIX_INLINE_LAMBDA { return (df2 * x) / (df1 * (1 - x)); };
      return special_block_frame<3>(
          betaincinv_kernel_float64, shapes, operands, count, out, [](double p) TEMBROLIX_INLINE_LAMBDA { return p; },
          [=](double p, double v) TEMBROLIX_INLINE_LAMBDA { return in_unit_interval(p) ? of(v) : nan; },
          [=](double p) TEMBROLIX_INLINE_LAMBDA { return in_unit_interval(p) ? of(betaincinv_core(a, b, p)) : nan; });
    }
    case DistributionKind::gamma: {
      const double shape = d.w1, scale = d.w2;
      const double shapes[1] = {shape};
      return special_block_frame<2>(
          gammaincinv_kernel_float64, shapes, operands, count, out, [](double p) TEMBROLIX_INLINE_LAMBDA { return p; },
          [=](double p, double v) TEMBROLIX_INLINE_LAMBDA { return in_unit_interval(p) ? scale * v : nan; },
          [=](double p) TEMBROLIX_INLINE_LAMBDA { return in_unit_interval(p) ? scale * gammaincinv_core(shape, p) : nan; });
    }
    case DistributionKind::inverse_gamma: {
      const double shape = d.w1, scale = d.w2;
      const double shapes[1] = {shape};
      return special_block_frame<2>(
          gammaincinv_kernel_float64, shapes, operands, count, out,
          [](double p) TEMBROLIX_INLINE_LAMBDA { return 1 - p; },
          [=](double p, double v) TEMBROLIX_INLINE_LAMBDA { return in_unit_interval(p) ? scale / v : nan; },
          [=](double p) TEMBROLIX_INLINE_LAMBDA {
            return in_unit_interval(p) ? scale / gammaincinv_core(shape, 1 - p) : nan;
          });
    }
    case DistributionKind::laplace:
      return laplace_run(operands, count, out, d.w1, d.w2);
    case DistributionKind::logistic:
      return logistic_run(operands, count, out, d.w1, d.w2);
    case DistributionKind::log_normal: {
      const double location = d.w1, scale2 = d.w2 * sqrt2;
      return erfcinv_run(operands, count, out,
                         [=](double e) TEMBROLIX_INLINE_LAMBDA { return exp_core(location - e * scale2); });
    }
    case DistributionKind::student_t: {
      // The branches of student_t_quantile_of: the inverse of I(0.5, h) at
      // 1 - 2m where 2m > 1/2, of I(h, 0.5) at 2m elsewhere.
      const double df = d.w1, h = df * 0.5;
      const double shapes[2][2] = {{0.5, h}, {h, 0.5}};
      return branch_block_frame(
          betaincinv_kernel_float64, shapes, operands, count, out,
          [](double p) TEMBROLIX_INLINE_LAMBDA {
            if (!in_unit_interval(p)) return BranchOf{-1, nan};
            const double m = std::fmin(p, 1 - p);
            return m + m > 0.5 ? BranchOf{0, 1 - (m + m)} : BranchOf{1, m + m};
          },
          [=](double p, double x) TEMBROLIX_INLINE_LAMBDA {
            const double t = std::sqrt((df * x) / (1 - x));
            return p < 0.5 ? -t : t;
          },
          [=](double p, double y) TEMBROLIX_INLINE_LAMBDA {
            const double t = std::sqrt((df * (1 - y)) / y);
            return p < 0.5 ? -t : t;
          },
          [=](double p) TEMBROLIX_INLINE_LAMBDA { return in_unit_interval(p) ? student_t_quantile_of(df, h, p) : nan; });
    }
    case DistributionKind::weibull:
      return weibull_run(operands, count, out, d.w1, d.w2);
    case DistributionKind::binomial: {
      const double n = d.w1, success = d.w2;
      WholeNumberMemo<BinomialAtMost> at_most{BinomialAtMost{n, 1 - success}};
      return run_checked(operands, count, out, [&](double p) TEMBROLIX_INLINE_LAMBDA { return binomial_search(n, success, at_most, p); });
    }
    case DistributionKind::poisson: {
      const double rate = d.w1;
      WholeNumberMemo<PoissonAtMost> at_most{PoissonAtMost{rate}};
      return run_checked(operands, count, out, [&](double p) TEMBROLIX_INLINE_LAMBDA { return poisson_search(rate, at_most, p); });
    }
  }
  unknown_kind();
}

}  // namespace tembrolix::distribution
