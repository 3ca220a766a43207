// The elliptic curve method (Lenstra 1987) for the cofactors that Pollard's
// rho does not split within its bounded rounds: its cost grows with the size
// of the smallest prime factor rather than with its square root. The curves
// are GMP-ECM's (Zimmermann and Dodson), one call per curve with stage 1 in
// batch mode and the default stage 2, on curve parameters 1, 2, 3, ... so that
// every run takes the same path.
#pragma once

#include "bignum/big_natural.hpp"
#include "number_theory/signals.hpp"

namespace tembrolix::number_theory {

// A proper divisor of n, which is odd, composite and not a perfect power.
// Runs curves with rising bounds until one splits n; polls between curves
// and inside long stages (throws SignalInterrupt).
BigNatural ecm_divisor(const BigNatural& n, SignalPoll poll);

}  // namespace tembrolix::number_theory
