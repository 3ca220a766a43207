// The samplers of every kind. Draws happen in the order written; a change of
// order or count changes every seeded stream.
#include "distribution/samplers.hpp"

#include <cmath>

#include "distribution/kernels.hpp"
#include "panic.hpp"
#include "slice/exp_log.hpp"
#include "slice/power.hpp"
#include "slice/trig_fast.hpp"
#include "transcendental/ln_gamma.hpp"

namespace tembrolix::distribution {

namespace {

constexpr double two_pi = 6.283185307179586;

// ---------------------------------------------------------------------------
// Gamma variates (Marsaglia and Tsang 2000, "A simple method for generating
// gamma variables").

// The shape >= 1 case: a squeeze around a cubed normal.
double marsaglia_tsang(SampleRng& rng, double shape) {
  const double d = shape - 0.3333333333333333;
  const double c = 1 / std::sqrt(d * 9);
  for (;;) {
    double x, v;
    do {
      x = standard_normal(rng);
      v = c * x + 1;
    } while (v <= 0);
    const double u = draw_open_unit(rng);
    const double w = v * (v * v);
    if (u < 1 + x * (x * (x * (x * -0.0331)))) return d * w;
    if (log_core(u) < x * (x * 0.5) + d * ((1 - w) + log_core(w))) return d * w;
  }
}

// A gamma variate as base e^power: below shape 1 the boost G(shape) =
// G(shape + 1) U^(1/shape), with the power kept apart so that a caller can
// still use the logarithm where the product underflows.
struct GammaParts {
  double base;
  double power;

  double value() const { return base * exp_core(power); }
  double log() const { return log_core(base) + power; }
};

GammaParts gamma_parts(SampleRng& rng, double shape) {
  if (shape < 1) {
    const double x = marsaglia_tsang(rng, shape + 1);
    const double u = draw_open_unit(rng);
    return {x, log_core(u) / shape};
  }
  return {marsaglia_tsang(rng, shape), 0};
}

// X / (X + Y) from the logarithms, for draws that both underflowed.
double ratio_from_logs(double log_x, double log_y) {
  if (log_x >= log_y) return 1 / (1 + exp_core(log_y - log_x));
  const double t = exp_core(log_x - log_y);
  return t / (1 + t);
}

double sample_beta(double a, double b, SampleRng& rng) {
  const GammaParts gx = gamma_parts(rng, a);
  const GammaParts gy = gamma_parts(rng, b);
  const double x = gx.value(), y = gy.value();
  // Tiny shapes underflow both draws; 0/0 would give NaN.
  if (x + y == 0) return ratio_from_logs(gx.log(), gy.log());
  return x / (x + y);
}

double sample_fisher(double df1, double df2, SampleRng& rng) {
  const GammaParts gx = gamma_parts(rng, df1 / 2);
  const GammaParts gy = gamma_parts(rng, df2 / 2);
  const double x = gx.value(), y = gy.value();
  if (x + y == 0) return exp_core((gx.log() - log_core(df1)) - (gy.log() - log_core(df2)));
  return (x / df1) / (y / df2);
}

// ---------------------------------------------------------------------------
// Binomial by BTRD (Hörmann 1993, "The generation of binomial random
// variates").

// fc(k) = ln k! - (k + 1/2) ln(k + 1) + (k + 1) - ln sqrt(2 pi).
constexpr double stirling_correction_table[10] = {
    0.08106146679532726,  0.0413406959554093,   0.02767792568499834,  0.020790672103765093,
    0.016644691189821193, 0.013876128823070748, 0.01189670994589177,  0.010411265261972096,
    0.009255462182712733, 0.00833056343336287,
};

double stirling_correction(double k) {
  if (k < 10) {
    const auto i = static_cast<int>(k);
    check(i >= 0 && i < 10 && static_cast<double>(i) == k, "the Stirling table takes a whole k from 0 to 9");
    return stirling_correction_table[i];
  }
  const double x = 1 / (k + 1);
  const double x2 = x * x;
  return x * (0.08333333333333333 - x2 * (0.002777777777777778 - x2 / 1260));
}

double binomial_draw(double n, double p, SampleRng& rng) {
  return n * p < 10 ? binomial_inversion(rng, n, p) : binomial_rejection(rng, n, p);
}

// ---------------------------------------------------------------------------
// Batches of sample_fill for the kinds that take a fixed number of draws per
// value: the draws are copied out of the generator a batch at a time and the
// value loops, straight-line code, are compiled per target.

constexpr std::size_t batch_draws = 256;

TEMBROLIX_VECTOR_CLONES void uniform_batch(const std::uint64_t* draws, std::size_t n, double low, double width,
                                           double* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = low + width * unit_from_u64(draws[i]);
}

// -ln U for U in [2^-53, 1 - 2^-53]: positive normal, so the logarithm needs
// none of its special values.
[[gnu::always_inline]] inline double minus_log_open_unit(std::uint64_t u) {
  return -log_of_positive_normal<double, LogBase::e>(open_unit_from_u64(u));
}

TEMBROLIX_VECTOR_CLONES void exponential_batch(const std::uint64_t* draws, std::size_t n, double rate,
                                               double* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = minus_log_open_unit(draws[i]) / rate;
}

// Box-Muller pairs: draws 2i and 2i + 1 give out[2i] (cosine) and out[2i + 1]
// (sine). The angle stays below 2 pi, inside the fast rules' range.
TEMBROLIX_VECTOR_CLONES void normal_pairs_batch(const std::uint64_t* draws, std::size_t pairs, double mean,
                                                double sd, double* out) {
  for (std::size_t i = 0; i < pairs; ++i) {
    const double u1 = open_unit_from_u64(draws[2 * i]);
    const double u2 = unit_from_u64(draws[2 * i + 1]);
    const double m = sd * std::sqrt(log_of_positive_normal<double, LogBase::e>(u1) * -2);
    const double theta = u2 * two_pi;
    out[2 * i] = mean + trig_fast::cos_fast(theta) * m;
    out[2 * i + 1] = mean + m * trig_fast::sin_fast(theta);
  }
}

template <class Batch>
void fill_in_batches(SampleRng& rng, double* out, std::size_t count, Batch batch) {
  std::uint64_t draws[batch_draws];
  for (std::size_t start = 0; start < count; start += batch_draws) {
    const std::size_t n = count - start < batch_draws ? count - start : batch_draws;
    rng.draw_u64s(draws, n);
    batch(draws, n, out + start);
  }
}

void fill_normal(double mean, double sd, SampleRng& rng, double* out, std::size_t count) {
  std::uint64_t draws[batch_draws];
  double values[batch_draws];
  for (std::size_t start = 0; start < count; start += batch_draws) {
    // An odd count still takes both draws of its last pair.
    const std::size_t n = count - start < batch_draws ? count - start : batch_draws;
    const std::size_t pairs = (n + 1) / 2;
    rng.draw_u64s(draws, 2 * pairs);
    if (n == 2 * pairs) {
      normal_pairs_batch(draws, pairs, mean, sd, out + start);
    } else {
      normal_pairs_batch(draws, pairs, mean, sd, values);
      for (std::size_t i = 0; i < n; ++i) out[start + i] = values[i];
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The samplers.

double standard_normal(SampleRng& rng) {
  const double u1 = draw_open_unit(rng);
  const double u2 = draw_unit(rng);
  const double theta = u2 * two_pi;
  const double r = std::sqrt(log_core(u1) * -2);
  return r * trig_fast::cos_fast(theta);
}

double sample_exponential(double rate, SampleRng& rng) { return minus_log_open_unit(rng.draw_u64()) / rate; }

double sample_weibull(double shape, double scale, SampleRng& rng) {
  const double y = minus_log_open_unit(rng.draw_u64());
  return scale * power_element_float64(y, 1 / shape);
}

double standard_gamma(SampleRng& rng, double shape) { return gamma_parts(rng, shape).value(); }

double binomial_inversion(SampleRng& rng, double n, double p) {
  const double q = 1 - p;
  const double f0 = exp_core(n * log1p_core(-p));
  const double np = n * p;
  const double spread = np + std::sqrt(np * q + 1) * 10;
  const double bound = n < spread ? n : spread;
  for (;;) {
    double u = draw_unit(rng);
    if (u <= f0) return 0;
    double f = f0;
    for (double k = 1; k <= bound; ++k) {
      u = u - f;
      f = f * ((p * ((n - k) + 1)) / (q * k));
      if (u <= f) return k;
    }
  }
}

double binomial_rejection(SampleRng& rng, double n, double p) {
  const double q = 1 - p;
  const double m = std::floor((n + 1) * p);
  const double r = p / q;
  const double nr = (n + 1) * r;
  const double npq = (n * p) * q;
  const double spq = std::sqrt(npq);
  const double b = 1.15 + 2.53 * spq;
  const double a = 0.01 * p + (0.0248 * b - 0.0873);
  const double c = n * p + 0.5;
  const double alpha = (2.83 + 5.1 / b) * spq;
  const double v_r = 0.92 - 4.2 / b;
  const double u_rv_r = 0.86 * v_r;
  const double h = (m + 0.5) * log_core((m + 1) / (r * (n - m + 1)));
  const double fc_m = stirling_correction(m);
  const double fc_n_m = stirling_correction(n - m);
  for (;;) {
    double v = draw_unit(rng);
    double u;
    if (v <= u_rv_r) {
      // The triangle in the middle: accepted without a test.
      u = v / v_r - 0.43;
      return std::floor((2 * a / (0.5 - std::fabs(u)) + b) * u + c);
    }
    if (v >= v_r) {
      u = draw_unit(rng) - 0.5;
    } else {
      u = v / v_r - 0.93;
      v = v_r * draw_unit(rng);
      u = std::copysign(0.5, u) - u;
    }
    const double us = 0.5 - std::fabs(u);
    const double k = std::floor((2 * a / us + b) * u + c);
    if (k < 0 || k > n) continue;
    v = v * (alpha / (a / (us * us) + b));
    const double km = std::fabs(k - m);
    if (km <= 15) {
      // The ratio of probabilities by a short product (recursive f(k)).
      double f = 1;
      const double low = k < m ? k : m, high = k < m ? m : k;
      for (double i = low + 1; i <= high; ++i) {
        const double t = nr / i - r;
        if (m < k)
          f = f * t;
        else
          v = v * t;
      }
      if (v <= f) return k;
      continue;
    }
    // Squeeze on ln v, then the final test with the Stirling corrections.
    v = log_core(v);
    const double rho = (km / npq) * (((km / 3 + 0.625) * km + 1.0 / 6) / npq + 0.5);
    const double t = -(km * km) / (2 * npq);
    if (v < t - rho) return k;
    if (v > t + rho) continue;
    const double nk = n - k + 1;
    const double bound = h + fc_m + fc_n_m + (n + 1) * log_core((n - m + 1) / nk) +
                         (k + 0.5) * log_core(r * nk / (k + 1)) - stirling_correction(k) -
                         stirling_correction(n - k);
    if (v <= bound) return k;
  }
}

double sample_poisson(double rate, SampleRng& rng) {
  if (rate < 10) {
    // Multiplication: the count of uniforms whose running product stays
    // above e^-rate.
    const double limit = exp_core(-rate);
    double k = 0;
    double product = 1;
    for (;;) {
      product = product * draw_unit(rng);
      if (!(product > limit)) return k;
      k = k + 1;
    }
  }
  // PTRS (Hörmann 1993, "The transformed rejection method for generating
  // Poisson random variables").
  const double s = std::sqrt(rate);
  const double log_rate = log_core(rate);
  const double b = 0.931 + 2.53 * s;
  const double a = -0.059 + 0.02483 * b;
  const double inv_alpha = 1.1239 + 1.1328 / (b - 3.4);
  const double log_inv_alpha = log_core(inv_alpha);
  const double v_r = 0.9277 - 3.6224 / (b - 2);
  for (;;) {
    const double u = draw_unit(rng) - 0.5;
    const double v = draw_unit(rng);
    const double us = 0.5 - std::fabs(u);
    const double k = std::floor((rate + u * (2 * a / us + b)) + 0.43);
    if (us >= 0.07 && v <= v_r) return k;
    if (k < 0 || (us < 0.013 && v > us)) continue;
    // The log-probability of k, accurate also where the terms of
    // k ln rate - rate - ln k! cancel.
    if ((log_inv_alpha + log_core(v)) - log_core(a / (us * us) + b) <= poisson_log_pmf(rate, log_rate, k)) return k;
  }
}

// ---------------------------------------------------------------------------
// Values by kind.

double sample_one(const Distribution& d, SampleRng& rng) {
  switch (d.kind) {
    case DistributionKind::normal:
      return d.w1 + d.w2 * standard_normal(rng);
    case DistributionKind::uniform:
      return d.w1 + (d.w2 - d.w1) * draw_unit(rng);
    case DistributionKind::beta:
      return sample_beta(d.w1, d.w2, rng);
    case DistributionKind::cauchy:
      return cauchy_inverse(d.w1, d.w2, draw_open_unit(rng));
    case DistributionKind::exponential:
      return sample_exponential(d.w1, rng);
    case DistributionKind::fisher:
      return sample_fisher(d.w1, d.w2, rng);
    case DistributionKind::gamma:
      return d.w2 * standard_gamma(rng, d.w1);
    case DistributionKind::inverse_gamma:
      return d.w2 / standard_gamma(rng, d.w1);
    case DistributionKind::laplace:
      return laplace_quantile(d.w1, d.w2, draw_open_unit(rng));
    case DistributionKind::logistic:
      return logistic_quantile(d.w1, d.w2, draw_open_unit(rng));
    case DistributionKind::log_normal:
      return exp_core(d.w1 + d.w2 * standard_normal(rng));
    case DistributionKind::student_t: {
      const double z = standard_normal(rng);
      const double g = standard_gamma(rng, d.w1 / 2);
      return z / std::sqrt((g + g) / d.w1);
    }
    case DistributionKind::weibull:
      return sample_weibull(d.w1, d.w2, rng);
    case DistributionKind::binomial: {
      const double n = d.w1, pr = d.w2;
      return pr > 0.5 ? n - binomial_draw(n, 1 - pr, rng) : binomial_draw(n, pr, rng);
    }
    case DistributionKind::poisson:
      return sample_poisson(d.w1, rng);
  }
  panic("a distribution of unknown kind");
}

void sample_fill(const Distribution& d, SampleRng& rng, double* out, std::size_t count) {
  switch (d.kind) {
    case DistributionKind::normal:
      fill_normal(d.w1, d.w2, rng, out, count);
      return;
    case DistributionKind::uniform: {
      const double low = d.w1, width = d.w2 - d.w1;
      fill_in_batches(rng, out, count, [&](const std::uint64_t* draws, std::size_t n, double* o) {
        uniform_batch(draws, n, low, width, o);
      });
      return;
    }
    case DistributionKind::exponential: {
      const double rate = d.w1;
      fill_in_batches(rng, out, count, [&](const std::uint64_t* draws, std::size_t n, double* o) {
        exponential_batch(draws, n, rate, o);
      });
      return;
    }
    default:
      for (std::size_t i = 0; i < count; ++i) out[i] = sample_one(d, rng);
  }
}

}  // namespace tembrolix::distribution
