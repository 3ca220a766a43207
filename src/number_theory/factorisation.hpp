// Prime factorisation: the primes up to 37 are stripped with one remainder by
// their product, perfect powers are split into their roots, and what remains
// is split by Brent's variant of Pollard's rho method (Brent 1980), and where
// rho does not succeed within a budget of steps by the elliptic curve method,
// until every piece passes the Baillie-PSW test. Each cofactor runs on the
// smallest size class that holds it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "bignum/big_natural.hpp"
#include "number_theory/montgomery.hpp"
#include "number_theory/signals.hpp"

namespace tembrolix::number_theory {

// One prime of a factorisation with its multiplicity (at least 1). The
// multiplicity is 64-bit: a power of two with 2^32 or more factors is a
// number of "only" half a gigabyte.
struct PrimeFactor {
  BigNatural prime;
  std::uint64_t multiplicity;
};

using FactorPairs64 = std::vector<std::pair<u64, std::uint64_t>>;
using FactorPairs128 = std::vector<std::pair<u128, std::uint64_t>>;

// The factorisation of n >= 1 in increasing order of the primes; n = 0 is a
// broken precondition (a panic). Throws SignalInterrupt.
std::vector<PrimeFactor> factor_natural(const BigNatural& n, SignalPoll poll);
FactorPairs64 factor_u64(u64 n, SignalPoll poll);
FactorPairs128 factor_u128(u128 n, SignalPoll poll);

// A proper divisor of an odd composite n with no prime factor up to 37. On a
// prime n these would not return.
u64 pollard_brent_u64(u64 n, SignalPoll poll);
u128 pollard_brent_u128(u128 n, SignalPoll poll);
BigNatural pollard_brent_big(BigNatural n, SignalPoll poll);
// The same with a budget of about max_steps steps (0: none); zero when the
// budget runs out first.
BigNatural bounded_rho_big(const BigNatural& n, SignalPoll poll, u64 max_steps);

// A proper divisor of an odd composite n with no prime factor up to 37 that
// is not a perfect power: rho within its budget, then elliptic curves.
BigNatural split_composite(const BigNatural& n, SignalPoll poll);
BigNatural call_rho_big(const BigNatural& n, SignalPoll poll);

FactorPairs128 widen_factor_pairs(const FactorPairs64& pairs);
std::vector<PrimeFactor> factor_pairs_to_big(const FactorPairs128& pairs);
void extend_big_from_u128_pairs(std::vector<PrimeFactor>& out, const FactorPairs128& pairs);

}  // namespace tembrolix::number_theory
