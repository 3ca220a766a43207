// Exact reduction of a float64 argument of any size for trig_scalar.
#pragma once

#include "trig/trig_scalar.hpp"

namespace tembrolix {

struct ReducedTurns {
  double r;         // reduced argument in radians
  unsigned parity;  // 0 or 1: the half turn taken off
};

// Reduces |x| (finite, |x| >= 2^-75):
//   sine:    |x|/(2 pi)       = v + parity/2 (mod 1), v in [-1/4, 1/4), r = 2 pi v
//   cosine:  |x|/(2 pi) + 1/4 = v + parity/2 (mod 1), the same r
//   tangent: |x|/pi           = v + parity/2 (mod 1), r = pi v
ReducedTurns reduce_turns(TrigMode mode, double x);

}  // namespace tembrolix
