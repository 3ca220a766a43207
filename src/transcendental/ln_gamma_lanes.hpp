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
