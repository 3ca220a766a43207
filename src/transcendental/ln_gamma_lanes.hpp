// ln Γ as a double-double in a form a loop vectorises, for the kernels of
// the incomplete gamma and beta functions. They compute the shape-only
// parts of a block of positions in a first loop (in vector lanes) and the
// series and fractions, which run a number of rounds of their own per
// element, in a second.
#pragma once

#include "transcendental/ln_gamma.hpp"

namespace tembrolix {

// Positions per block of those first loops: their results stay on the stack.
inline constexpr std::size_t lane_block = 256;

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

// ln_gamma_dd(v[j], 0) into hi[j], lo[j] for j < n: the branch for
// arguments from 1/2 in one loop that vectorises, then the reflection,
// rarer and costlier, position by position where it applies.
[[gnu::always_inline]] inline void ln_gamma_dd_block(const double* v, std::size_t n, double* hi, double* lo) {
  for (std::size_t j = 0; j < n; ++j) {
    const DoubleDouble g = ln_gamma_dd_from_half(v[j], 0.0);
    hi[j] = g.hi;
    lo[j] = g.lo;
  }
  for (std::size_t j = 0; j < n; ++j) {
    if (v[j] < 0.5) {
      hi[j] = ln_gamma(v[j]);
      lo[j] = 0.0;
    }
  }
}

}  // namespace tembrolix
