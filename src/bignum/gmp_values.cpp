#include "bignum/gmp_values.hpp"

#include <cmath>
#include <cstdint>

namespace tembrolix {

BigRational rational_from_float(double x) {
  BigRational q;
  mpq_set_d(q.get(), x);  // exact for every finite double
  return q;
}

// GMP's own mpq_get_d truncates toward zero. Here the quotient a / b of the
// magnitudes is placed between powers of two, 2^e <= a / b < 2^(e+1); the
// significand is then the integer part of a / (b 2^s) with s the exponent of
// the result's last place (e - 52, but never below -1074, where subnormals
// lose precision), and the remainder of that division decides the rounding:
// above half rounds up, exactly half rounds to the even significand.
double rational_to_float(mpz_srcptr numerator, mpz_srcptr denominator) {
  const int sign = mpz_sgn(numerator) * mpz_sgn(denominator);
  if (sign == 0) return 0.0;

  BigInteger a, b;
  mpz_abs(a.get(), numerator);
  mpz_abs(b.get(), denominator);
  const long la = static_cast<long>(mpz_sizeinbase(a.get(), 2));
  const long lb = static_cast<long>(mpz_sizeinbase(b.get(), 2));
  // 2^(la-1) <= a < 2^la and likewise for b, so a / b lies in
  // (2^(la-lb-1), 2^(la-lb+1)): e is la - lb or one less.
  long e = la - lb;
  const double huge = sign > 0 ? HUGE_VAL : -HUGE_VAL;
  const double zero = sign > 0 ? 0.0 : -0.0;
  if (e > 1025) return huge;
  if (e < -1080) return zero;  // below 2^-1079, far under half the least subnormal

  BigInteger scaled_a, scaled_b;
  if (e >= 0) {
    mpz_set(scaled_a.get(), a.get());
    mpz_mul_2exp(scaled_b.get(), b.get(), static_cast<mp_bitcnt_t>(e));
  } else {
    mpz_mul_2exp(scaled_a.get(), a.get(), static_cast<mp_bitcnt_t>(-e));
    mpz_set(scaled_b.get(), b.get());
  }
  if (mpz_cmp(scaled_a.get(), scaled_b.get()) < 0) --e;
  if (e > 1023) return huge;

  const long s = e - 52 > -1074 ? e - 52 : -1074;
  if (s >= 0) {
    mpz_set(scaled_a.get(), a.get());
    mpz_mul_2exp(scaled_b.get(), b.get(), static_cast<mp_bitcnt_t>(s));
  } else {
    mpz_mul_2exp(scaled_a.get(), a.get(), static_cast<mp_bitcnt_t>(-s));
    mpz_set(scaled_b.get(), b.get());
  }
  BigInteger quotient, remainder;
  mpz_tdiv_qr(quotient.get(), remainder.get(), scaled_a.get(), scaled_b.get());
  mpz_mul_2exp(remainder.get(), remainder.get(), 1);
  const int half = mpz_cmp(remainder.get(), scaled_b.get());
  if (half > 0 || (half == 0 && mpz_odd_p(quotient.get()))) mpz_add_ui(quotient.get(), quotient.get(), 1);

  // At most 2^53, so the conversion is exact, and scaling by 2^s is exact
  // unless it overflows (2^53 * 2^971 = 2^1024 becomes infinity).
  const std::uint64_t significand = mpz_get_ui(quotient.get());
  const double magnitude = std::ldexp(static_cast<double>(significand), static_cast<int>(s));
  return sign > 0 ? magnitude : -magnitude;
}

double rational_to_float(const BigRational& q) { return rational_to_float(q.numerator(), q.denominator()); }

}  // namespace tembrolix
