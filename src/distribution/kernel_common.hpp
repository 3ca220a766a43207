// Pieces shared by the density, cumulative distribution and quantile kernels:
// reading the distribution, and the one frame every kind runs in.
#pragma once

#include <cstddef>
#include <limits>

#include "distribution/distribution.hpp"
#include "slice/kernel_frame.hpp"

namespace tembrolix::distribution::detail {

inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double pi = 3.141592653589793;
inline constexpr double sqrt2 = 1.4142135623730951;

// The kind and its parameter words, read once per call.
struct Parameters {
  DistributionKind kind;
  double w1, w2, w3, w4, w5;
};

inline Parameters read_parameters(const void* environment) {
  const Distribution& d = *static_cast<const Distribution*>(environment);
  return {d.kind, d.w1, d.w2, d.w3, d.w4, d.w5};
}

// One unary frame: the element rule at every position (a broadcast value once,
// stored count times), then the NaN rule over the new results.
template <class Op>
[[gnu::always_inline]] inline bool run_unary_frame(const SliceOrScalar<double>* operands, std::size_t count,
                                                   OutputVector<double>& out, Op op) {
  const double* r = map_unary(operands, count, out, op);
  return nan_rule(r, operands, 1, count);
}

[[noreturn]] inline void unknown_kind() { panic("a distribution of unknown kind"); }

}  // namespace tembrolix::distribution::detail
