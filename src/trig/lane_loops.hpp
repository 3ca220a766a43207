// Operand-case loops for kernels whose element rule is branch-free: each case
// has its own loop, and the test that a result is a number is an unsigned OR
// (a bool AND would keep the compiler from vectorising). Called from
// functions compiled per target (target_clones), into which they inline.
#pragma once

#include "slice/kernel_frame.hpp"

namespace tembrolix::trig {

// Appends op(x) for every position; true when no appended result is NaN.
template <class In, class Out, class Op>
[[gnu::always_inline]] inline bool map_unary_lanes(const SliceOrScalar<In>* operands, std::size_t count,
                                                   OutputVector<Out>& out, Op op) {
  const SliceOrScalar<In>& a = operands[0];
  const In* x = a.is_scalar() ? nullptr : a.first(count);
  Out* r = out.append(count);
  if (!x) {
    const Out v = op(a.value);
    for (std::size_t i = 0; i < count; ++i) r[i] = v;
    return count == 0 || !is_nan(v);
  }
  unsigned nan_seen = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Out v = op(x[i]);
    r[i] = v;
    nan_seen |= static_cast<unsigned>(v != v);
  }
  return nan_seen == 0;
}

// The same for two operands, each keeping its role in every case.
template <class In, class Out, class Op>
[[gnu::always_inline]] inline bool map_binary_lanes(const SliceOrScalar<In>* operands, std::size_t count,
                                                    OutputVector<Out>& out, Op op) {
  const SliceOrScalar<In>& a = operands[0];
  const SliceOrScalar<In>& b = operands[1];
  const In* x = a.is_scalar() ? nullptr : a.first(count);
  const In* y = b.is_scalar() ? nullptr : b.first(count);
  Out* r = out.append(count);
  unsigned nan_seen = 0;
  if (x && y) {
    for (std::size_t i = 0; i < count; ++i) {
      const Out v = op(x[i], y[i]);
      r[i] = v;
      nan_seen |= static_cast<unsigned>(v != v);
    }
  } else if (x) {
    const In yv = b.value;
    for (std::size_t i = 0; i < count; ++i) {
      const Out v = op(x[i], yv);
      r[i] = v;
      nan_seen |= static_cast<unsigned>(v != v);
    }
  } else if (y) {
    const In xv = a.value;
    for (std::size_t i = 0; i < count; ++i) {
      const Out v = op(xv, y[i]);
      r[i] = v;
      nan_seen |= static_cast<unsigned>(v != v);
    }
  } else {
    const Out v = op(a.value, b.value);
    for (std::size_t i = 0; i < count; ++i) r[i] = v;
    return count == 0 || !is_nan(v);
  }
  return nan_seen == 0;
}

}  // namespace tembrolix::trig
