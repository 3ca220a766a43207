// Owning handles for GMP integers and rationals, and the exact conversions
// between float64 and rationals. The handles only manage the lifetime of the
// mpz_t / mpq_t; arithmetic is done with GMP's own functions on get().
#pragma once

#include <gmp.h>

#include <utility>

namespace tembrolix {

// An integer of any size, initialised to 0 and cleared on destruction.
class BigInteger {
 public:
  BigInteger() { mpz_init(value_); }
  explicit BigInteger(long v) { mpz_init_set_si(value_, v); }
  BigInteger(const BigInteger& other) { mpz_init_set(value_, other.value_); }
  BigInteger(BigInteger&& other) noexcept {
    mpz_init(value_);
    mpz_swap(value_, other.value_);
  }
  BigInteger& operator=(const BigInteger& other) {
    mpz_set(value_, other.value_);
    return *this;
  }
  BigInteger& operator=(BigInteger&& other) noexcept {
    mpz_swap(value_, other.value_);
    return *this;
  }
  ~BigInteger() { mpz_clear(value_); }

  mpz_ptr get() { return value_; }
  mpz_srcptr get() const { return value_; }
  void swap(BigInteger& other) noexcept { mpz_swap(value_, other.value_); }

 private:
  mpz_t value_;
};

// A fraction of two integers, initialised to 0/1 and cleared on destruction.
// GMP keeps it canonical (reduced, positive denominator) as long as it is
// only changed through mpq_ functions.
class BigRational {
 public:
  BigRational() { mpq_init(value_); }
  BigRational(const BigRational& other) {
    mpq_init(value_);
    mpq_set(value_, other.value_);
  }
  BigRational(BigRational&& other) noexcept {
    mpq_init(value_);
    mpq_swap(value_, other.value_);
  }
  BigRational& operator=(const BigRational& other) {
    mpq_set(value_, other.value_);
    return *this;
  }
  BigRational& operator=(BigRational&& other) noexcept {
    mpq_swap(value_, other.value_);
    return *this;
  }
  ~BigRational() { mpq_clear(value_); }

  mpq_ptr get() { return value_; }
  mpq_srcptr get() const { return value_; }
  mpz_srcptr numerator() const { return mpq_numref(value_); }
  mpz_srcptr denominator() const { return mpq_denref(value_); }

 private:
  mpq_t value_;
};

// The exact rational value of a finite float64 (a dyadic fraction).
BigRational rational_from_float(double x);

// The float64 nearest to numerator / denominator (denominator non-zero, the
// fraction need not be reduced), rounded to nearest with ties to even, with
// gradual underflow to subnormals and zero and overflow to infinity. A zero
// numerator gives +0; a negative quotient that rounds to zero gives -0.
double rational_to_float(mpz_srcptr numerator, mpz_srcptr denominator);
double rational_to_float(const BigRational& q);

}  // namespace tembrolix
