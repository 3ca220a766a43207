// The real gcd. Both magnitudes are exact dyadic rationals, so their ratio
// Q = M/m = p/q is an exact fraction; its continued fraction [a0; a1, ...]
// has convergents h/k that approach Q, the last one being Q itself. The first
// convergent within the tolerance, |h/k - Q| <= ct Q, says M = h g and m = k g
// up to the tolerance, and g = M / h is the divisor. The test is done on
// integers: with Q = p/q and ct = c/e in lowest terms it reads
// |h q - k p| e <= c p k.
//
// Small whole numbers skip all of this: for them (product below 1e14, both
// below 2^51, ct <= 1e-14) no convergent but the last is within the
// tolerance, and the binary gcd of the integers gives the same value without
// allocation. The exact form needs no expansion at all: the last convergent's
// numerator is p, so the result is M / p, the exact gcd of the two values.
#include <cmath>
#include <limits>

#include "bignum/gmp_values.hpp"
#include "integer/gcd_int64.hpp"
#include "tolerant/gcd.hpp"

namespace tembrolix {

namespace {

constexpr double largest_fast_integer = 2251799813685247.0;  // 2^51 - 1

bool is_whole(double v) { return v == std::trunc(v); }

// M / h for the numerator h of the first convergent within the tolerance.
double continued_fraction_gcd(double ct, double M, double m) {
  const BigRational big_m = rational_from_float(M);
  const BigRational small_m = rational_from_float(m);
  BigRational ratio;
  mpq_div(ratio.get(), big_m.get(), small_m.get());
  mpz_srcptr qp = ratio.numerator();
  mpz_srcptr qq = ratio.denominator();

  const BigRational tolerance = rational_from_float(ct);
  BigInteger bound_factor;  // c p
  mpz_mul(bound_factor.get(), tolerance.numerator(), qp);

  BigInteger p, q, a, h, k, h1, h2, k1, k2, miss, bound, rest;
  mpz_set(p.get(), qp);
  mpz_set(q.get(), qq);
  mpz_set_ui(h2.get(), 0);
  mpz_set_ui(h1.get(), 1);
  mpz_set_ui(k2.get(), 1);
  mpz_set_ui(k1.get(), 0);
  for (;;) {
    mpz_fdiv_qr(a.get(), rest.get(), p.get(), q.get());
    mpz_mul(h.get(), a.get(), h1.get());
    mpz_add(h.get(), h.get(), h2.get());
    mpz_mul(k.get(), a.get(), k1.get());
    mpz_add(k.get(), k.get(), k2.get());
    h2.swap(h1);
    h1.swap(h);  // h1 = new h, h = old h2 (scratch)
    k2.swap(k1);
    k1.swap(k);
    // |h q - k p| e <= c p k
    mpz_mul(miss.get(), h1.get(), qq);
    mpz_submul(miss.get(), k1.get(), qp);
    mpz_abs(miss.get(), miss.get());
    mpz_mul(miss.get(), miss.get(), tolerance.denominator());
    mpz_mul(bound.get(), bound_factor.get(), k1.get());
    if (mpz_cmp(miss.get(), bound.get()) <= 0) break;
    p.swap(q);
    q.swap(rest);
  }
  BigInteger denominator;
  mpz_mul(denominator.get(), big_m.denominator(), h1.get());
  return rational_to_float(big_m.numerator(), denominator.get());
}

// M / p with Q = p/q in lowest terms: the exact gcd.
double exact_rational_gcd(double M, double m) {
  const BigRational big_m = rational_from_float(M);
  const BigRational small_m = rational_from_float(m);
  BigRational ratio;
  mpq_div(ratio.get(), big_m.get(), small_m.get());
  BigInteger denominator;
  mpz_mul(denominator.get(), big_m.denominator(), ratio.numerator());
  return rational_to_float(big_m.numerator(), denominator.get());
}

template <bool Exact>
double real_gcd(double ct, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return std::numeric_limits<double>::quiet_NaN();
  const double ax = std::fabs(x), ay = std::fabs(y);
  const double M = ax > ay ? ax : ay;
  const double m = ax > ay ? ay : ax;
  if (m == 0) return M;
  if constexpr (Exact) {
    // Any pair of whole numbers: their integer gcd is the exact gcd.
    if (is_whole(M) && is_whole(m) && M < 0x1p63)
      return static_cast<double>(binary_gcd(static_cast<std::uint64_t>(M), static_cast<std::uint64_t>(m)));
    return exact_rational_gcd(M, m);
  } else {
    if (is_whole(M) && is_whole(m) && ct <= 1e-14 && M * m < 1e14 && M <= largest_fast_integer)
      return static_cast<double>(binary_gcd(static_cast<std::uint64_t>(M), static_cast<std::uint64_t>(m)));
    return continued_fraction_gcd(ct, M, m);
  }
}

}  // namespace

double float_gcd_float64(double ct, double x, double y) { return real_gcd<false>(ct, x, y); }

double float_gcd_exact_float64(double x, double y) { return real_gcd<true>(0.0, x, y); }

float float_gcd_float32(double ct, float x, float y) { return static_cast<float>(real_gcd<false>(ct, x, y)); }

float float_gcd_exact_float32(float x, float y) { return static_cast<float>(real_gcd<true>(0.0, x, y)); }

}  // namespace tembrolix
