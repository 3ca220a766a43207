// Short quiet calls of the loops with an element rule (add, multiply, fmax,
// fmin, sqrt, absolute): a call of at most quiet_run elements
// (quiet_lanes_run over contiguous runs) whose inputs all lie in the loop's
// quiet domain raises no flag and cannot fail, so it needs neither the
// status-flag report nor the frame's layout tests. Its results are the
// rule's, which on those inputs are the kernel's bits.
#pragma once

#include <cstdint>
#include <type_traits>

#include "loops/frame.hpp"
#include "loops/quiet_domains.hpp"

namespace tembrolix::loop_detail {

// Calls longer than quiet_run and up to this many elements take AVX lanes
// (quiet_lanes_over_runs): a pass that tests every input, then one that
// computes, where the status-register reads and the frame would cost more
// than the test.
inline constexpr std::size_t quiet_lanes_run = 64;

#if defined(TEMBROLIX_SSE_STATUS_REGISTER)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// The quiet domains of add, multiply, fmax, fmin, sqrt and absolute over AVX
// lanes: the integer tests of quiet_domains.hpp on the lanes' bits, all ones
// where the domain holds. Magnitudes are below 2^63 (2^31), so signed comparisons
// order them.
typedef std::int32_t SignedLanes32 [[gnu::vector_size(32)]];
typedef std::int64_t SignedLanes64 [[gnu::vector_size(32)]];
template <class T>
struct LaneTypes;
template <>
struct LaneTypes<float> {
  using Int = SignedLanes32;
  using Float = __m256;
};
template <>
struct LaneTypes<double> {
  using Int = SignedLanes64;
  using Float = __m256d;
};

// |x| as bits in every lane (quiet::magnitude).
template <class T, class I>
[[gnu::target("avx2"), gnu::always_inline]] inline I magnitude_lanes(I x) {
  return x & static_cast<std::make_signed_t<quiet::Bits<T>>>(~quiet::Bits<T>{0} >> 1);
}

template <class Quiet>
struct QuietLanes;

template <>
struct QuietLanes<quiet::Add> {
  template <class T, class I>
  [[gnu::target("avx2"), gnu::always_inline]] static I holds(I x, I y) {
    constexpr auto limit = static_cast<std::make_signed_t<quiet::Bits<T>>>(
        quiet::bits_of(quiet::two_to<T>(std::numeric_limits<T>::max_exponent - 1)));
    return (magnitude_lanes<T>(x) < limit) & (magnitude_lanes<T>(y) < limit);
  }
};

template <>
struct QuietLanes<quiet::Multiply> {
  template <class T, class I>
  [[gnu::target("avx2"), gnu::always_inline]] static I factor(I x) {
    using S = std::make_signed_t<quiet::Bits<T>>;
    constexpr int h = (std::numeric_limits<T>::max_exponent - 1) / 2;
    constexpr auto low = static_cast<S>(quiet::bits_of(quiet::two_to<T>(-h)));
    constexpr auto high = static_cast<S>(quiet::bits_of(quiet::two_to<T>(h)));
    const I a = magnitude_lanes<T>(x);
    return (a == 0) | ((a >= low) & (a < high));
  }
  template <class T, class I>
  [[gnu::target("avx2"), gnu::always_inline]] static I holds(I x, I y) {
    return factor<T>(x) & factor<T>(y);
  }
};

template <>
struct QuietLanes<quiet::Numbers> {
  template <class T, class I>
  [[gnu::target("avx2"), gnu::always_inline]] static I holds(I x, I y) {
    using S = std::make_signed_t<quiet::Bits<T>>;
    constexpr auto infinity = static_cast<S>(quiet::bits_of(std::numeric_limits<T>::infinity()));
    return (magnitude_lanes<T>(x) <= infinity) & (magnitude_lanes<T>(y) <= infinity);
  }
};

template <>
struct QuietLanes<quiet::Sqrt> {
  template <class T, class I>
  [[gnu::target("avx2"), gnu::always_inline]] static I holds(I x) {
    using S = std::make_signed_t<quiet::Bits<T>>;
    constexpr auto infinity = static_cast<S>(quiet::bits_of(std::numeric_limits<T>::infinity()));
    constexpr auto minus_zero = static_cast<S>(quiet::bits_of(T(-0.0)));
    return ((x >= 0) & (x <= infinity)) | (x == minus_zero);
  }
};

template <>
struct QuietLanes<quiet::Always> {
  template <class T, class I>
  [[gnu::target("avx2"), gnu::always_inline]] static I holds(I) {
    return I{} - 1;
  }
};

// The rule in AVX lanes on inputs of its quiet domain: its own lanes, or
// lanes that hold only for numbers (`number_lanes`, fmax and fmin).
template <class Rule>
concept HasNumberLanes = requires(__m256 f, __m256d d) {
  Rule::number_lanes(f, f);
  Rule::number_lanes(d, d);
};

template <class Rule, class V>
[[gnu::target("avx2"), gnu::always_inline]] inline V quiet_lanes_of(V x) {
  return Rule::apply_lanes(x);
}
template <class Rule, class V>
[[gnu::target("avx2"), gnu::always_inline]] inline V quiet_lanes_of(V x, V y) {
  if constexpr (HasNumberLanes<Rule>) {
    return Rule::number_lanes(x, y);
  } else {
    return Rule::apply_lanes(x, y);
  }
}

template <class Rule, class Quiet>
concept HasQuietLanes = (HasWideLanes<Rule> || HasNumberLanes<Rule>) && requires { sizeof(QuietLanes<Quiet>); };

// The lanes of an operand from element `first` on: a run's next whole
// vector, or its broadcast value in every lane.
template <class T>
[[gnu::target("avx2"), gnu::always_inline]] inline typename LaneTypes<T>::Int load_operand_lanes(const char* p,
                                                                                                std::size_t first,
                                                                                                bool run) {
  using I = typename LaneTypes<T>::Int;
  if (!run) {
    std::make_signed_t<quiet::Bits<T>> value;
    std::memcpy(&value, p, sizeof value);
    return I{} + value;
  }
  I whole;
  std::memcpy(&whole, p + first * sizeof(T), sizeof whole);
  return whole;
}

// The whole call in AVX lanes, at least one vector of elements, each input a
// contiguous run (Run) or one broadcast value. The last vector ends at the
// last element and may overlap the one before it, so nothing past the
// operands is read; the overlap is computed twice, to the same results.
// Every operand is loaded and tested before the first store.
template <class T, class Rule, class Quiet, std::size_t Arity, bool XRun, bool YRun>
[[gnu::target("avx2")]] bool short_quiet_lanes(char* const* args, std::intptr_t sz, std::size_t n) {
  constexpr std::size_t per = 32 / sizeof(T), vectors = quiet_run / per;
  using I = typename LaneTypes<T>::Int;
  using V = typename LaneTypes<T>::Float;
  const std::size_t used = (n + per - 1) / per;
  const auto first_of = [n, used](std::size_t v) { return v + 1 == used ? n - per : v * per; };
  I x[vectors], y[vectors];
  I quiet = I{} - 1;
  for (std::size_t v = 0; v < vectors && v < used; ++v) {
    x[v] = load_operand_lanes<T>(args[0], first_of(v), XRun);
    if constexpr (Arity == 1) {
      quiet &= QuietLanes<Quiet>::template holds<T>(x[v]);
    } else {
      y[v] = load_operand_lanes<T>(args[1], first_of(v), YRun);
      quiet &= QuietLanes<Quiet>::template holds<T>(x[v], y[v]);
    }
  }
  if (_mm256_movemask_epi8(reinterpret_cast<__m256i>(quiet)) != -1) return false;
  char* z = args[Arity];
  for (std::size_t v = 0; v < vectors && v < used; ++v) {
    V r;
    if constexpr (Arity == 1) {
      r = quiet_lanes_of<Rule>(reinterpret_cast<V>(x[v]));
    } else {
      r = quiet_lanes_of<Rule>(reinterpret_cast<V>(x[v]), reinterpret_cast<V>(y[v]));
    }
    const std::size_t first = first_of(v);
    if (sz == static_cast<std::intptr_t>(sizeof(T))) {
      std::memcpy(z + first * sizeof(T), &r, sizeof r);
    } else {
      T lanes[per];
      std::memcpy(lanes, &r, sizeof r);
      for (std::size_t k = 0; k < per; ++k) std::memcpy(z + offset(first + k, sz), &lanes[k], sizeof(T));
    }
  }
  return true;
}

// A run's vector from element `first` on, or the broadcast value's lanes.
template <class T, bool Run>
[[gnu::target("avx2"), gnu::always_inline]] inline typename LaneTypes<T>::Int run_or_value(
    const char* p, std::size_t first, typename LaneTypes<T>::Int value) {
  if constexpr (Run) {
    return load_operand_lanes<T>(p, first, true);
  } else {
    return value;
  }
}

// The whole call in AVX lanes, more than quiet_run elements, each input a
// contiguous run (Run) or one broadcast value (read once, before any store),
// the output contiguous, no input run partly over it: the inputs tested in
// whole vectors and one that ends at the last element, then the results
// vector by vector, each position read before it is written, and the last
// positions one by one through the rule (an input may lie on the output, so
// the last vector's overlap may not be read again).
template <class T, class Rule, class Quiet, std::size_t Arity, bool XRun, bool YRun>
[[gnu::target("avx2")]] bool quiet_lanes_over_runs(char* const* args, std::size_t n) {
  constexpr std::size_t per = 32 / sizeof(T);
  using I = typename LaneTypes<T>::Int;
  using V = typename LaneTypes<T>::Float;
  const std::size_t whole = n / per * per;
  const char* x = args[0];
  const char* y = args[Arity - 1];
  const I bx = load_operand_lanes<T>(x, 0, false);
  const I by = load_operand_lanes<T>(y, 0, false);
  I quiet = I{} - 1;
  for (std::size_t i = 0; i < n; i += per) {
    const std::size_t first = i + per <= n ? i : n - per;
    if constexpr (Arity == 1) {
      quiet &= QuietLanes<Quiet>::template holds<T>(run_or_value<T, XRun>(x, first, bx));
    } else {
      quiet &= QuietLanes<Quiet>::template holds<T>(run_or_value<T, XRun>(x, first, bx),
                                                    run_or_value<T, YRun>(y, first, by));
    }
  }
  if (_mm256_movemask_epi8(reinterpret_cast<__m256i>(quiet)) != -1) return false;
  char* z = args[Arity];
  for (std::size_t i = 0; i < whole; i += per) {
    V r;
    if constexpr (Arity == 1) {
      r = quiet_lanes_of<Rule>(reinterpret_cast<V>(run_or_value<T, XRun>(x, i, bx)));
    } else {
      r = quiet_lanes_of<Rule>(reinterpret_cast<V>(run_or_value<T, XRun>(x, i, bx)),
                               reinterpret_cast<V>(run_or_value<T, YRun>(y, i, by)));
    }
    std::memcpy(z + i * sizeof(T), &r, sizeof r);
  }
  const T vx = load<T>(x), vy = load<T>(y);
  for (std::size_t i = whole; i < n; ++i) {
    const T a = XRun ? load<T>(x + i * sizeof(T)) : vx;
    T r;
    if constexpr (Arity == 1) {
      r = Rule::apply(a);
    } else {
      r = Rule::apply(a, YRun ? load<T>(y + i * sizeof(T)) : vy);
    }
    std::memcpy(z + i * sizeof(T), &r, sizeof r);
  }
  return true;
}
#pragma GCC diagnostic pop
#endif

// Runs the call and returns true when every input lies in Quiet; returns
// false, having stored nothing and raised no flag, when one does not. The
// inputs are tested before any arithmetic (that of an input outside the
// domain could raise a flag), and every result is formed before the first
// store, so any overlap of inputs and output gives what the chunked frame
// gives. Not for the accumulate layout, where the output feeds the first
// input.
template <class T, class Rule, class Quiet, std::size_t Arity>
[[gnu::always_inline]] inline bool run_short_quiet(char* const* args, const std::intptr_t* steps, std::size_t n) {
  static_assert(Arity == 1 || Arity == 2);
  const char* x = args[0];
  const char* y = args[Arity - 1];
  const std::intptr_t sx = steps[0], sy = steps[Arity - 1];
#if defined(TEMBROLIX_SSE_STATUS_REGISTER)
  if constexpr (HasQuietLanes<Rule, Quiet>) {
    constexpr auto size = static_cast<std::intptr_t>(sizeof(T));
    if (n > quiet_run) {
      if (n > quiet_lanes_run || !avx2_in_hardware || steps[Arity] != size) return false;
      // Each input run lies on the output or apart from it.
      const auto z = reinterpret_cast<std::uintptr_t>(args[Arity]);
      const std::uintptr_t bytes = n * sizeof(T);
      for (std::size_t k = 0; k < Arity; ++k) {
        const auto p = reinterpret_cast<std::uintptr_t>(args[k]);
        if (steps[k] == size && p != z && p < z + bytes && z < p + bytes) return false;
      }
      if (sx == size && sy == size) return quiet_lanes_over_runs<T, Rule, Quiet, Arity, true, true>(args, n);
      if constexpr (Arity == 2) {
        if (sx == size && sy == 0) return quiet_lanes_over_runs<T, Rule, Quiet, 2, true, false>(args, n);
        if (sx == 0 && sy == size) return quiet_lanes_over_runs<T, Rule, Quiet, 2, false, true>(args, n);
      }
      return false;
    }
    if (avx2_in_hardware && n >= 32 / sizeof(T)) {
      if (sx == size && sy == size) return short_quiet_lanes<T, Rule, Quiet, Arity, true, true>(args, steps[Arity], n);
      if constexpr (Arity == 2) {
        if (sx == size && sy == 0) return short_quiet_lanes<T, Rule, Quiet, 2, true, false>(args, steps[2], n);
        if (sx == 0 && sy == size) return short_quiet_lanes<T, Rule, Quiet, 2, false, true>(args, steps[2], n);
      }
    }
  }
#endif
  if (n > quiet_run) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if constexpr (Arity == 1) {
      if (!Quiet::holds(load<T>(x + offset(i, sx)))) return false;
    } else {
      if (!Quiet::holds(load<T>(x + offset(i, sx)), load<T>(y + offset(i, sy)))) return false;
    }
  }
  T results[quiet_run];
  for (std::size_t i = 0; i < n; ++i) {
    if constexpr (Arity == 1) {
      results[i] = Rule::apply(load<T>(x + offset(i, sx)));
    } else {
      results[i] = Rule::apply(load<T>(x + offset(i, sx)), load<T>(y + offset(i, sy)));
    }
  }
  char* z = args[Arity];
  const std::intptr_t sz = steps[Arity];
  for (std::size_t i = 0; i < n; ++i) std::memcpy(z + offset(i, sz), &results[i], sizeof(T));
  return true;
}

}  // namespace tembrolix::loop_detail
