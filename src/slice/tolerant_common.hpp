// What every tolerant kernel shares: reading the tolerance from the
// environment, the float32 narrowing of it, and the tolerant equality of two
// reals (finiteness and magnitude on the bit patterns come from lane_bits).
//
// The environment of a tolerant kernel is the effective tolerance ct, one
// float64 with 0 <= ct < 1 (or -0). The kernel compares it with zero once per
// call: zero selects the exact rule for the whole call. A float32 kernel makes
// that test on the float64 value and only then rounds ct to float32, so a ct
// below 2^-150 still takes the tolerant path, with a tolerance of zero.
#pragma once

#include <limits>

#include "slice/lane_bits.hpp"

namespace tembrolix {

inline double tolerance_of(const void* environment) { return *static_cast<const double*>(environment); }

// ct in the arithmetic of T: unchanged for float64, rounded once for float32.
template <class T>
inline T tolerance_as(double ct) {
  return static_cast<T>(ct);
}

// The larger magnitude, |y| when the comparison fails (a NaN).
template <class T>
inline T larger_magnitude(T ax, T ay) {
  return ax > ay ? ax : ay;
}

// Both finite and |x - y| <= ct max(|x|, |y|): each operation rounded once
// to T, the comparison ordered. Symmetric in x and y. The difference of two
// finite values can overflow to +inf (1e308 and -1e308), which is then never
// near.
//
// The finiteness of x and y needs no test of its own: with 0 <= ct <= 1, t is
// finite exactly when both are (an infinite m gives t = inf, or NaN when ct
// is 0), and clamping t to the largest finite value turns that case into
// d <= max, false for the infinite or NaN d an infinite operand gives. A NaN
// operand gives a NaN d. So the clamp replaces two tests on the bit patterns.
template <class T>
inline bool tolerant_near(T x, T y, T ct) {
  constexpr T largest = std::numeric_limits<T>::max();
  const T d = magnitude(T(x - y));
  const T t = T(ct * larger_magnitude(magnitude(x), magnitude(y)));
  return d <= (t < largest ? t : largest);
}

// x == y (IEEE: -0 equals +0, NaN equals nothing) or near within ct.
template <class T>
inline bool tolerant_eq(T x, T y, T ct) {
  return (x == y) | tolerant_near(x, y, ct);
}

}  // namespace tembrolix
