#include "number_theory/big_residue.hpp"

#include "panic.hpp"

namespace tembrolix::number_theory {

BigNatural mod_add_big(const BigNatural& m, const BigNatural& a, const BigNatural& b) {
  BigNatural s;
  mpz_add(s.get(), a.get(), b.get());
  if (mpz_cmp(s.get(), m.get()) >= 0) mpz_sub(s.get(), s.get(), m.get());
  return s;
}

BigNatural mod_sub_big(const BigNatural& m, const BigNatural& a, const BigNatural& b) {
  BigNatural d;
  if (mpz_cmp(a.get(), b.get()) >= 0) {
    mpz_sub(d.get(), a.get(), b.get());
  } else {
    mpz_add(d.get(), a.get(), m.get());
    mpz_sub(d.get(), d.get(), b.get());
  }
  return d;
}

BigNatural mod_mul_big(const BigNatural& m, const BigNatural& a, const BigNatural& b) {
  BigNatural p;
  if (a.is_zero() || b.is_zero()) return p;
  if (b.digit_count() == 1) {
    mpz_mul_ui(p.get(), a.get(), b.digit(0));
  } else if (a.digit_count() == 1) {
    mpz_mul_ui(p.get(), b.get(), a.digit(0));
  } else {
    mpz_mul(p.get(), a.get(), b.get());
  }
  mpz_tdiv_r(p.get(), p.get(), m.get());
  return p;
}

BigNatural half_mod_big(const BigNatural& m, const BigNatural& x) {
  BigNatural h;
  if (x.is_odd()) {
    mpz_add(h.get(), x.get(), m.get());
    mpz_fdiv_q_2exp(h.get(), h.get(), 1);
  } else {
    mpz_fdiv_q_2exp(h.get(), x.get(), 1);
  }
  return h;
}

BigNatural small_to_residue_big(const BigNatural& m, std::uint64_t v) {
  BigNatural r(v);
  mpz_tdiv_r(r.get(), r.get(), m.get());
  return r;
}

BigNatural signed_to_residue_big(const BigNatural& m, std::int64_t v) {
  if (v >= 0) return small_to_residue_big(m, static_cast<std::uint64_t>(v));
  // The magnitude as an unsigned value, so that -2^63 is taken whole.
  std::uint64_t magnitude = 0 - static_cast<std::uint64_t>(v);
  return mod_sub_big(m, small_to_residue_big(m, 0), small_to_residue_big(m, magnitude));
}

std::uint64_t rem_u64_big(const BigNatural& x, std::uint64_t d) {
  check(d != 0, "remainder by zero");
  return mpz_fdiv_ui(x.get(), d);
}

BigNatural add_big(const BigNatural& a, const BigNatural& b) {
  BigNatural s;
  mpz_add(s.get(), a.get(), b.get());
  return s;
}

BigNatural mul_big(const BigNatural& a, const BigNatural& b) {
  BigNatural p;
  mpz_mul(p.get(), a.get(), b.get());
  return p;
}

}  // namespace tembrolix::number_theory
