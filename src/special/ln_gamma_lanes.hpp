// ln Γ as a double-double in a form a loop vectorises, for the kernels of
// the incomplete gamma and beta functions. They compute the shape-only
// parts of a block of positions in a first loop (in vector lanes) and the
// series and fractions, which run a number of rounds of their own per
// element, in a second.
#pragma once

#include "special/ln_gamma.hpp"

namespace tembrolix {

// Positions per block of those first loops: their results stay on the stack.
inline constexpr std::size_t lane_block = 256;

// ln_gamma_dd(x, x_lo), bit for bit, with both sides of its test at 1/2
// computed and one selected instead of a branch.
[[gnu::always_inline]] inline DoubleDouble ln_gamma_dd_selected(double x, double x_lo) {
  using namespace ln_gamma_detail;
  const DoubleDouble a = lanczos_sum_dd(x);
  const DoubleDouble t = shifted_argument(x, x_lo);
  const DoubleDouble log_t = log_dd(t.hi);
  const DoubleDouble m = two_sum(log_t.hi, -1.0);
  const double m_lo = (log_t.lo + t.lo / t.hi) + m.lo;
  const DoubleDouble p = scaled_by_half_shift(x, x_lo, m.hi, m_lo);
  const double s = log_core(a.hi * lanczos::exp_minus_g);
  const DoubleDouble r = two_sum(p.hi, s);
  const double lo = (r.lo + p.lo) + a.lo / a.hi;
  const double reflected = ln_gamma(x);
  const bool small = x < 0.5;
  return {small ? reflected : r.hi, small ? 0.0 : lo};
}

}  // namespace tembrolix
