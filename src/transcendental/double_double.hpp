// Double-double arithmetic: a value carried as the unevaluated sum hi + lo of
// two float64 values (Dekker 1971). The three error-free transformations below
// are the only building blocks; every compensated sum and product of the
// special functions is spelled with them, so the roundings are the ones the
// formulas name and nothing else. The library is built with
// -ffp-contract=off, so no a * b + c here becomes an fma behind our back.
#pragma once

#include <cmath>

namespace tembrolix {

// hi + lo, not renormalised: lo is whatever the compensated arithmetic
// accumulated (near a zero of a function it can be as large as hi itself).
struct DoubleDouble {
  double hi;
  double lo;
};

// s + e = a + b exactly, for any a and b (Knuth's two-sum, six operations).
// The error is the unique exact one, so the order of a and b does not
// change it.
[[gnu::always_inline]] inline DoubleDouble two_sum(double a, double b) {
  const double s = a + b;
  const double beta = s - a;
  return {s, (a - (s - beta)) + (b - beta)};
}

// s + e = a + b exactly when |a| >= |b| (or a is 0): Dekker's fast two-sum,
// three operations.
[[gnu::always_inline]] inline DoubleDouble fast_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// p + e = a * b exactly (unless the product overflows or underflows): the
// error is read off with one fused multiply-add.
[[gnu::always_inline]] inline DoubleDouble two_product(double a, double b) {
  const double p = a * b;
  return {p, std::fma(a, b, -p)};
}

}  // namespace tembrolix
