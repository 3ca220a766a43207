// Euler's totient from the prime factorisation, and the search for the next
// and the previous prime by testing odd candidates one after another. Every
// candidate is tested in the smallest size class that holds it, so a search
// crosses 2^64 and 2^128 in either direction without special cases. One
// signal poll per candidate (SignalInterrupt).
#pragma once

#include <optional>

#include "bignum/big_natural.hpp"
#include "number_theory/signals.hpp"

namespace tembrolix::number_theory {

// phi(n) for n >= 1 (n = 0 is a broken precondition).
BigNatural totient_natural(const BigNatural& n, SignalPoll poll);
// The smallest prime above n.
BigNatural next_prime_natural(const BigNatural& n, SignalPoll poll);
// The largest prime below n, or none for n <= 2.
std::optional<BigNatural> prev_prime_natural(const BigNatural& n, SignalPoll poll);

}  // namespace tembrolix::number_theory
