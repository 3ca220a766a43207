// Pieces of the incomplete beta function that its tests reach directly: the
// continued fraction with its convergence, and the asymptotic expansion that
// replaces it for very large shapes.
#pragma once

namespace tembrolix::incomplete_beta_detail {

struct FractionResult {
  double h;        // the last convergent
  bool converged;  // false when the round limit was reached first
};

// The continued fraction of I_x(a, b), without the front factor
// x^a (1 - x)^b / B(a, b) and without its 1/a (modified Lentz method).
FractionResult betainc_fraction(double a, double b, double x);

// I_x(a, b) for a, b >= 15 by the asymptotic expansion for large shapes;
// y = 1 - x.
double betainc_large_shapes(double a, double b, double x, double y);

}  // namespace tembrolix::incomplete_beta_detail
