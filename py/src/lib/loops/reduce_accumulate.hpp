// The reduce and accumulate path of the real and int64 add, multiply, fmax and
// fmin loops. NumPy runs reduce and accumulate through the ordinary inner loop
// with the output laid over the first input; instead of one kernel call per
// element, the loop runs the second input in chunks of 4096 through a chunk
// reduction or running reduction and carries a running value from chunk to
// chunk, in the loop's element type.
//
// A reduction policy supplies two operations over a contiguous run:
//   static T fold(T s, const T* run, std::size_t count);   // s op reduce(run)
//   static void accumulate(const T* run, std::size_t count, T s, OutputVector<T>& out);
// and may say (reads_strided) that it also folds a strided run of any length
// read where it lies:
//   static T fold_strided(T s, const char* base, std::intptr_t step, std::size_t count);
// with the same result as fold over each chunk of 4096 gathered, in order, so
// that reduce need not gather them.
#pragma once

#include <cstdint>
#include <type_traits>

#include "loops/frame.hpp"

namespace tembrolix {

enum class Combine { sum, product };

// The sums or products of the consecutive chunks of a run of elements `step`
// bytes apart, one result per chunk of chunk_size (the last possibly shorter).
template <class T>
using StridedChunksKernel = void (*)(const char* data, std::intptr_t step, std::size_t count, T* results);

// The sum or product of a run modulo 2^64.
using WrappingKernel = std::int64_t (*)(const std::int64_t* data, std::size_t count);

// The same (or an int64 extremum) of a run of elements `step` bytes apart.
using StridedInt64Kernel = std::int64_t (*)(const char* data, std::intptr_t step, std::size_t count);

// Whether a strided kernel is given (the default, nullptr, is none).
template <StridedInt64Kernel Strided>
inline constexpr bool strided_kernel_given = !std::is_same_v<std::integral_constant<StridedInt64Kernel, Strided>,
                                                              std::integral_constant<StridedInt64Kernel, nullptr>>;

namespace loop_detail {

template <Combine Op, class T>
inline T combine(T s, T r) {
  if constexpr (std::is_same_v<T, std::int64_t>) {
    // int64 sums and products wrap modulo 2^64.
    const auto a = static_cast<std::uint64_t>(s);
    const auto b = static_cast<std::uint64_t>(r);
    return static_cast<std::int64_t>(Op == Combine::sum ? a + b : a * b);
  } else if constexpr (std::is_same_v<T, float16>) {
    // One half-precision operation: float32 holds the exact sum or product of
    // two float16 values closely enough that rounding it once more to
    // float16 is the correctly rounded result.
    const float a = static_cast<float>(s);
    const float b = static_cast<float>(r);
    return static_cast<float16>(Op == Combine::sum ? a + b : a * b);
  } else {
    return Op == Combine::sum ? s + r : s * r;
  }
}

}  // namespace loop_detail

// float16, float32, float64 sums and products: the chunk's blocked result
// folded into the running value with one operation, the running value first.
template <class T, Combine Op, SumKernel<T> Reduce, AccumulateKernel<T> Accumulate,
          StridedChunksKernel<T> ReduceStrided = nullptr>
struct FloatReduction {
  // Told by template argument identity, not by comparing the pointer with
  // null, which is not a constant expression under the sanitizers.
  static constexpr bool reads_strided =
      !std::is_same_v<std::integral_constant<StridedChunksKernel<T>, ReduceStrided>,
                      std::integral_constant<StridedChunksKernel<T>, nullptr>>;
  static T fold(T s, const T* run, std::size_t count) { return fold_result(s, Reduce(run, count)); }
  // The run goes to the kernel 32 chunks at a time (it reads pairs of chunks
  // together), their results folded in order.
  static T fold_strided(T s, const char* base, std::intptr_t step, std::size_t count) {
    if constexpr (reads_strided) {
      constexpr std::size_t group = 32;
      T results[group];
      for (std::size_t start = 0; start < count; start += group * chunk_size) {
        const std::size_t n = count - start < group * chunk_size ? count - start : group * chunk_size;
        ReduceStrided(base + loop_detail::offset(start, step), step, n, results);
        for (std::size_t k = 0; k * chunk_size < n; ++k) s = loop_detail::combine<Op>(s, results[k]);
      }
    }
    return s;
  }
  static T fold_result(T s, const ReduceResult<T>& r) {
    check(r.exists, Op == Combine::sum ? "a float sum always exists" : "a float product always exists");
    return loop_detail::combine<Op>(s, r.value);
  }
  static void accumulate(const T* run, std::size_t count, T s, OutputVector<T>& out) {
    Accumulate(run, count, true, s, out);
  }
};

// int64 sums and products wrap modulo 2^64. The chunk kernel tells whether
// its value is the exact one; when it is not, the loop folds the chunk in
// itself, element by element, with wrapping arithmetic (the same value modulo
// 2^64). Running sums and products are the loop's own.
template <Combine Op, SumKernel<std::int64_t> Reduce>
struct WrappingReduction {
  static std::int64_t fold(std::int64_t s, const std::int64_t* run, std::size_t count) {
    const ReduceResult<std::int64_t> r = Reduce(run, count);
    if (r.exists) return loop_detail::combine<Op>(s, r.value);
    for (std::size_t i = 0; i < count; ++i) s = loop_detail::combine<Op>(s, run[i]);
    return s;
  }
  static void accumulate(const std::int64_t* run, std::size_t count, std::int64_t s,
                         OutputVector<std::int64_t>& out) {
    std::int64_t* r = out.append(count);
    for (std::size_t i = 0; i < count; ++i) r[i] = s = loop_detail::combine<Op>(s, run[i]);
  }
};

namespace loop_detail {

// Running values of a run by blocks of four: the block's own prefixes (a,
// a op b, ...) need not wait for the running value, which then takes one
// operation per block on its chain instead of four. For operations whose
// value no grouping changes (wrapping sums and products, signed extrema).
// `at(i)` gives element i; returns the last running value.
template <class T, class At, class Op>
[[gnu::always_inline]] inline T running_by_fours(std::size_t count, At at, Op op, T s, T* r) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const T a = at(i), b = at(i + 1), c = at(i + 2), d = at(i + 3);
    const T ab = op(a, b);
    const T abc = op(ab, c);
    const T abcd = op(ab, op(c, d));
    r[i] = op(s, a);
    r[i + 1] = op(s, ab);
    r[i + 2] = op(s, abc);
    r[i + 3] = s = op(s, abcd);
  }
  for (; i < count; ++i) r[i] = s = op(s, at(i));
  return s;
}

}  // namespace loop_detail

// int64 sums and products by a kernel that gives a run's sum or product
// modulo 2^64 outright, with no range test: wrapping addition and
// multiplication are associative and commutative, so that is the value the
// element by element fold gives, in whatever order the kernel works. Running
// sums and products by blocks of four (below).
//
// `Strided`, where given, folds a strided (or misaligned) run of any length
// where it lies, in one call, for the same reason.
template <Combine Op, WrappingKernel Whole, StridedInt64Kernel Strided = nullptr>
struct WrappingRun {
  // Any run may go to fold at once, not only a chunk: a contiguous second
  // input is folded in one call.
  static constexpr bool folds_whole_runs = true;
  static constexpr bool reads_strided = strided_kernel_given<Strided>;
  static std::int64_t fold(std::int64_t s, const std::int64_t* run, std::size_t count) {
    return loop_detail::combine<Op>(s, Whole(run, count));
  }
  static std::int64_t fold_strided(std::int64_t s, const char* base, std::intptr_t step, std::size_t count) {
    if constexpr (reads_strided) s = loop_detail::combine<Op>(s, Strided(base, step, count));
    return s;
  }
  // Running sums and products by blocks of four; modulo 2^64 the grouping
  // changes no value.
  static void accumulate(const std::int64_t* run, std::size_t count, std::int64_t s,
                         OutputVector<std::int64_t>& out) {
    loop_detail::running_by_fours(
        count, [run](std::size_t i) { return run[i]; },
        [](std::int64_t a, std::int64_t b) { return loop_detail::combine<Op>(a, b); }, s, out.append(count));
  }
};

// fmax and fmin: the chunk's extremum folded in with the pair operation
// (maximumNumber or minimumNumber for the float types, signed comparison for
// int64), the running value first.
//
// int64 only: `Strided`, where given, gives the extremum of a strided (or
// misaligned) run of any length read where it lies; the signed maximum of
// the chunks' maxima (minimum of minima) is the run's, whatever the chunks,
// so it is folded in once.
template <class T, ExtremumKernel<T> Reduce, AccumulateKernel<T> Accumulate, T (*Pair)(T, T),
          StridedInt64Kernel Strided = nullptr>
struct ExtremumReduction {
  static constexpr bool reads_strided = strided_kernel_given<Strided>;
  static_assert(!reads_strided || std::is_same_v<T, std::int64_t>);
  static T fold(T s, const T* run, std::size_t count) { return Pair(s, Reduce(run, count)); }
  static T fold_strided(T s, const char* base, std::intptr_t step, std::size_t count) {
    if constexpr (reads_strided) s = Pair(s, Strided(base, step, count));
    return s;
  }
  static void accumulate(const T* run, std::size_t count, T s, OutputVector<T>& out) {
    Accumulate(run, count, true, s, out);
  }
  // int64 with `Strided`: the running extrema of a strided chunk read where
  // it lies, by blocks of four; signed extrema have one value in any
  // grouping.
  static void accumulate_strided(const char* base, std::intptr_t step, std::size_t count, T s,
                                 OutputVector<T>& out) {
    loop_detail::running_by_fours(
        count, [base, step](std::size_t i) { return loop_detail::load<T>(base + loop_detail::offset(i, step)); }, Pair,
        s, out.append(count));
  }
};

namespace loop_detail {

// Whether the accumulate results may be written where they go as the kernel
// makes them: no byte of the n outputs (contiguous from args[2]) is one that
// input 2 reads. The first input is read once, before any result.
template <class T>
inline bool accumulates_in_place(char* const* args, const std::intptr_t* steps, std::size_t n) {
  const ByteRange in = byte_range(args[1], steps[1], n, sizeof(T));
  const auto lo = reinterpret_cast<std::uintptr_t>(args[2]);
  const std::uintptr_t hi = lo + n * sizeof(T);
  return in.hi <= lo || hi <= in.lo;
}

}  // namespace loop_detail

// The path itself; the caller has seen that the output feeds the first input
// and that the second input has a non-zero stride. Reduce mode when the
// output has stride 0 (the accumulator), accumulate mode otherwise.
template <class T, class Reduction>
void reduce_accumulate_path(char** args, const std::intptr_t* steps, std::size_t n) {
  T s = loop_detail::load<T>(args[0]);
  const bool in_place = steps[1] == static_cast<std::intptr_t>(sizeof(T)) && loop_detail::is_aligned<T>(args[1]);
  if constexpr (requires { Reduction::folds_whole_runs; }) {
    if (steps[2] == 0 && in_place) {
      loop_detail::store<T>(args[2], Reduction::fold(s, reinterpret_cast<const T*>(args[1]), n));
      return;
    }
  }
  if constexpr (requires { Reduction::reads_strided; }) {
    // A strided chunk is folded where it lies rather than gathered first.
    if (Reduction::reads_strided && steps[2] == 0 && !in_place) {
      loop_detail::store<T>(args[2], Reduction::fold_strided(s, args[1], steps[1], n));
      return;
    }
  }
  loop_detail::OperandSource<T> second(args[1], steps[1]);
  if (steps[2] == 0) {
    for (std::size_t start = 0; start < n; start += chunk_size) {
      const std::size_t count = n - start < chunk_size ? n - start : chunk_size;
      s = Reduction::fold(s, second.form(start, count).first(count), count);
    }
    loop_detail::store<T>(args[2], s);
    return;
  }
  // The running values of a chunk: a strided chunk read where it lies where
  // the reduction can, else through the operand's chunk form.
  const auto accumulate_chunk = [&](std::size_t start, std::size_t count, OutputVector<T>& out) {
    if constexpr (requires { Reduction::accumulate_strided; }) {
      if (Reduction::reads_strided && !in_place) {
        Reduction::accumulate_strided(args[1] + loop_detail::offset(start, steps[1]), steps[1], count, s, out);
        return;
      }
    }
    Reduction::accumulate(second.form(start, count).first(count), count, s, out);
  };
  loop_detail::ResultSink<T> sink(args[2], steps[2]);
  if (sink.is_block() && loop_detail::accumulates_in_place<T>(args, steps, n)) {
    // The running results go straight into the output, chunk by chunk: the
    // same values as through the results vector, without the copy.
    for (std::size_t start = 0; start < n; start += chunk_size) {
      const std::size_t count = n - start < chunk_size ? n - start : chunk_size;
      T* to = sink.block_at(start);
      OutputVector<T> direct = OutputVector<T>::over(to, count);
      accumulate_chunk(start, count, direct);
      loop_detail::check_result_count(direct.size(), count);
      check(direct.data() == to, "a chunk kernel grew the output it was given");
      s = to[count - 1];
    }
    return;
  }
  OutputVector<T> results(n < chunk_size ? n : chunk_size);
  for (std::size_t start = 0; start < n; start += chunk_size) {
    const std::size_t count = n - start < chunk_size ? n - start : chunk_size;
    results.clear();
    accumulate_chunk(start, count, results);
    loop_detail::check_result_count(results.size(), count);
    s = results[count - 1];
    sink.put(start, results);
  }
}

}  // namespace tembrolix
