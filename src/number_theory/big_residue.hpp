// Residue arithmetic modulo a BigNatural m (odd, three or more digits) for the
// big path of the number-theory routines: plain residues in [0, m), no
// Montgomery form, every operation on GMP. Also the small conversions between
// the size classes.
#pragma once

#include <cstdint>

#include "bignum/big_natural.hpp"
#include "number_theory/wide_arithmetic.hpp"

namespace tembrolix::number_theory {

BigNatural mod_add_big(const BigNatural& m, const BigNatural& a, const BigNatural& b);
BigNatural mod_sub_big(const BigNatural& m, const BigNatural& a, const BigNatural& b);
BigNatural mod_mul_big(const BigNatural& m, const BigNatural& a, const BigNatural& b);
BigNatural half_mod_big(const BigNatural& m, const BigNatural& x);
BigNatural small_to_residue_big(const BigNatural& m, std::uint64_t v);
BigNatural signed_to_residue_big(const BigNatural& m, std::int64_t v);

// x mod d for d != 0.
std::uint64_t rem_u64_big(const BigNatural& x, std::uint64_t d);

inline BigNatural big_from_u128(u128 v) { return BigNatural::from_u128(v); }
BigNatural add_big(const BigNatural& a, const BigNatural& b);
BigNatural mul_big(const BigNatural& a, const BigNatural& b);

}  // namespace tembrolix::number_theory
