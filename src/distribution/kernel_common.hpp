// Pieces shared by the density, cumulative distribution and quantile kernels:
// reading the distribution, a per-call memo of the discrete kinds' values and
// their cumulative probabilities.
#pragma once

#include <cstddef>
#include <limits>

#include "distribution/distribution.hpp"
#include "transcendental/incomplete_beta.hpp"
#include "transcendental/incomplete_gamma.hpp"
#include "slice/kernel_frame.hpp"
#include "slice/power.hpp"

// Element rules are lambdas inlined into the kind's loop, so that the loop
// vectorises where the rule allows it.
#define TEMBROLIX_INLINE_LAMBDA __attribute__((always_inline))

namespace tembrolix::distribution::detail {

inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double pi = 3.141592653589793;
inline constexpr double sqrt2 = 1.4142135623730951;

// The kind and its parameter words, read once per call.
struct Parameters {
  DistributionKind kind;
  double w1, w2, w3, w4, w5;
};

inline Parameters read_parameters(const void* environment) {
  const Distribution& d = *static_cast<const Distribution*>(environment);
  return {d.kind, d.w1, d.w2, d.w3, d.w4, d.w5};
}

// y^k by the float64 power rule: `power_rule` is the whole rule; `fast_power`
// its table-driven fast path alone, NaN wherever that path does not apply.
struct PowerRule {
  TEMBROLIX_ELEMENT double operator()(double y, double k) const { return power_element_float64(y, k); }
};
struct FastPower {
  TEMBROLIX_ELEMENT double operator()(double y, double k) const {
    return power_detail::power_fast(power_detail::double_log(to_bits(y)), power_detail::positive_normal(y), k);
  }
};

// A slice in two passes, for rules whose fast form vectorises and marks with
// NaN the positions it cannot serve: fast(x) everywhere, then full(x) where
// that gave NaN (full gives the same NaN where the value is NaN), then the
// NaN rule. A broadcast value takes full once.
template <class Fast, class Full>
[[gnu::always_inline]] inline bool two_pass_frame(const SliceOrScalar<double>* operands, std::size_t count,
                                                  OutputVector<double>& out, Fast fast, Full full) {
  if (operands[0].is_scalar()) return unary_frame(operands, count, out, full);
  const double* __restrict x = operands[0].first(count);
  double* __restrict r = out.append(count);
  for (std::size_t i = 0; i < count; ++i) r[i] = fast(x[i]);
  for (std::size_t i = 0; i < count; ++i)
    if (r[i] != r[i]) r[i] = full(x[i]);
  return nan_rule(r, operands, 1, count);
}

// The kinds whose probability or quantile is a special function of transformed
// arguments run that function's kernel over blocks of the arguments (it evaluates a
// block's shape terms and fractions in vector lanes), rather than its core
// position by position; the kernels give the cores' bits. A broadcast x takes
// the per-position rule once.
inline constexpr std::size_t block = 512;

// r[i] = fix(x[i], F(shapes..., form(x[i]))) over a slice, F the kernel of
// Arity operands whose first Arity - 1 are the fixed shapes; `rule` is the
// same value position by position.
template <std::size_t Arity, class Form, class Fix, class Rule>
[[gnu::always_inline]] inline bool special_block_frame(ElementKernel<double> kernel, const double* shapes,
                                                       const SliceOrScalar<double>* operands, std::size_t count,
                                                       OutputVector<double>& out, Form form, Fix fix, Rule rule) {
  if (operands[0].is_scalar()) return unary_frame(operands, count, out, rule);
  const double* __restrict x = operands[0].first(count);
  double* __restrict r = out.append(count);
  double argument[block];
  SliceOrScalar<double> args[Arity];
  for (std::size_t k = 0; k + 1 < Arity; ++k) args[k] = SliceOrScalar<double>::scalar(shapes[k]);
  for (std::size_t start = 0; start < count; start += block) {
    const std::size_t n = count - start < block ? count - start : block;
    for (std::size_t j = 0; j < n; ++j) argument[j] = form(x[start + j]);
    args[Arity - 1] = SliceOrScalar<double>::slice(argument, n);
    OutputVector<double> values = OutputVector<double>::over(r + start, n);
    kernel(nullptr, args, n, values);
    for (std::size_t j = 0; j < n; ++j) r[start + j] = fix(x[start + j], r[start + j]);
  }
  return nan_rule(r, operands, 1, count);
}

// Where a position is sent by a two-branch rule: branch 0 or 1 with the
// special function's argument there, or neither (the position's value is
// NaN then).
struct BranchOf {
  int branch;
  double argument;
};

// Kinds whose rule takes, by position, one of two special-function branches
// with shapes of their own (Student's t): per block, each branch's positions
// gathered with their arguments and run through `kernel` with that branch's
// shapes, then fix0(x, v) or fix1(x, v) of the position's x and the value
// v; `rule` is the same value position by position.
template <class Split, class Fix0, class Fix1, class Rule>
[[gnu::always_inline]] inline bool branch_block_frame(ElementKernel<double> kernel, const double (&shapes)[2][2],
                                                      const SliceOrScalar<double>* operands, std::size_t count,
                                                      OutputVector<double>& out, Split split, Fix0 fix0, Fix1 fix1,
                                                      Rule rule) {
  if (operands[0].is_scalar()) return unary_frame(operands, count, out, rule);
  const double* __restrict x = operands[0].first(count);
  double* __restrict r = out.append(count);
  double argument[2][block], value[2][block];
  std::size_t at[2][block];
  for (std::size_t start = 0; start < count; start += block) {
    const std::size_t n = count - start < block ? count - start : block;
    std::size_t taken[2] = {0, 0};
    for (std::size_t j = 0; j < n; ++j) {
      r[start + j] = nan;
      const BranchOf b = split(x[start + j]);
      if (b.branch < 0) continue;
      at[b.branch][taken[b.branch]] = j;
      argument[b.branch][taken[b.branch]++] = b.argument;
    }
    for (int k = 0; k < 2; ++k) {
      if (taken[k] == 0) continue;
      const SliceOrScalar<double> args[3] = {SliceOrScalar<double>::scalar(shapes[k][0]),
                                             SliceOrScalar<double>::scalar(shapes[k][1]),
                                             SliceOrScalar<double>::slice(argument[k], taken[k])};
      OutputVector<double> values = OutputVector<double>::over(value[k], taken[k]);
      kernel(nullptr, args, taken[k], values);
    }
    for (std::size_t i = 0; i < taken[0]; ++i) r[start + at[0][i]] = fix0(x[start + at[0][i]], value[0][i]);
    for (std::size_t i = 0; i < taken[1]; ++i) r[start + at[1][i]] = fix1(x[start + at[1][i]], value[1][i]);
  }
  return nan_rule(r, operands, 1, count);
}

// f(k) of whole k >= 0, remembered for k below 1024 within one kernel call:
// the discrete kinds evaluate the same few log-gammas, incomplete beta or
// gamma values again and again (every x of a probability, every probe of a
// quantile search). f is pure, so a remembered value is the value.
template <class F>
class WholeNumberMemo {
 public:
  explicit WholeNumberMemo(F f) : f_(f) {
    for (double& v : values_) v = nan;
  }

  double operator()(double k) {
    if (!(k >= 0 && k < size)) return f_(k);
    double& v = values_[static_cast<std::size_t>(k)];
    if (v != v) v = f_(k);
    return v;
  }

 private:
  static constexpr std::size_t size = 1024;
  F f_;
  double values_[size];
};

// The probability of at most j successes (j whole, 0 <= j < n): I_q(n - j, j + 1)
// with q = 1 - p.
struct BinomialAtMost {
  double n, q;
  double operator()(double j) const { return betainc_core(n - j, j + 1, q); }
};

// The probability of at most k events (k whole, k >= 0): Q(k + 1, rate).
struct PoissonAtMost {
  double rate;
  double operator()(double k) const { return gamma_pq(true, k + 1, rate).q; }
};

[[noreturn]] inline void unknown_kind() { panic("a distribution of unknown kind"); }

}  // namespace tembrolix::distribution::detail
