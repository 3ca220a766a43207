// trig_scalar: the sine, cosine and tangent of one float64 after exact
// reduction. The reduced argument meets the same polynomials as the fast
// kernels, so large arguments are as accurate as small ones.
#include "trig/trig_scalar.hpp"

#include "trig/reduce_turns.hpp"
#include "trig/trig_polynomials.hpp"

namespace tembrolix {

double trig_scalar(TrigMode mode, double x) {
  const ReducedTurns reduced = reduce_turns(mode, x);
  if (mode == trig_tangent) {
    const double w = trig::tangent_from_half(trig::tangent_coefficients, reduced.r, reduced.parity != 0);
    return x < 0 ? -w : w;
  }
  // sin |x| = (-1)^parity sin r, and sin is odd; cos |x| = cos x.
  const double w = trig::sine_polynomial(trig::sine_coefficients, reduced.r);
  const unsigned negate = reduced.parity ^ static_cast<unsigned>(mode == trig_sine && x < 0);
  return negate ? -w : w;
}

float trig_scalar_float32(TrigMode mode, float x) {
  return static_cast<float>(trig_scalar(mode, static_cast<double>(x)));
}

}  // namespace tembrolix
