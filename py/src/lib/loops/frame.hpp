// The inner-loop frame shared by every ufunc loop: how a stretch that NumPy
// hands over becomes chunks of at most 4096 elements, how each operand reaches
// the kernel (one value, the array memory itself, or a gathered copy), how the
// results go back (one block copy or a scatter), the element-by-element path
// for calls whose output feeds their first input, the tolerance input, and the
// report through the floating-point status flags.
//
// No Python or NumPy header is included here: the loops only see NumPy's
// inner-loop signature in plain integer types, so the C++ unit tests drive
// them directly with test kernels.
#pragma once

#include <array>
#include <cfenv>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__)
#define TEMBROLIX_SSE_STATUS_REGISTER 1
#include <immintrin.h>
#include <xmmintrin.h>
#endif

#include "slice/kernel_frame.hpp"

namespace tembrolix {

// The four flags that a loop clears at its end; FE_INEXACT is never touched.
inline constexpr int loop_status_flags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;

// What the loops of kernels without parameters pass as the environment.
struct EmptyEnvironment {};
inline constexpr EmptyEnvironment empty_environment{};

// A comparison tolerance as the tolerant kernels use it: ct when 0 <= ct < 1
// (ordered comparisons, so -0.0 passes and NaN does not), otherwise +0.0,
// which selects the exact rules.
inline double effective_tolerance(double ct) { return (ct < 1.0 && ct >= 0.0) ? ct : 0.0; }

namespace loop_detail {

// A complex element is aligned as one of its parts; the slice handed to a
// kernel is a plain pointer to elements, so the two must agree.
static_assert(alignof(complex64) == alignof(float) && alignof(complex128) == alignof(double));

template <class T>
inline bool is_aligned(const char* p) {
  return reinterpret_cast<std::uintptr_t>(p) % alignof(T) == 0;
}

// Element reads and writes through memcpy: strided and broadcast operands may
// sit at any address.
template <class T>
inline T load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

template <class T>
inline void store(char* p, const T& v) {
  std::memcpy(p, &v, sizeof(T));
}

#if defined(__SSE2__)
// The low and the high 8 bytes of a vector to any address, through memcpy (the
// intrinsics store through a typed pointer, which must be aligned).
inline void store_low(char* p, __m128d v) { store<double>(p, _mm_cvtsd_f64(v)); }
inline void store_high(char* p, __m128d v) { store<double>(p, _mm_cvtsd_f64(_mm_unpackhi_pd(v, v))); }
#endif

inline std::intptr_t offset(std::size_t position, std::intptr_t step) {
  return static_cast<std::intptr_t>(position) * step;
}

// The block copy of a chunk's results (at most 64 KiB, from a scratch that
// is still in the first-level cache). Written as plain 16-byte moves: the C
// library's memcpy turns to `rep movsb` at this size, which on some
// processors costs as much as the kernel that made the results.
inline void block_copy(char* to, const char* from, std::size_t bytes) {
#if defined(__SSE2__)
  std::size_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 32), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 48), d);
  }
  for (; i + 16 <= bytes; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
  if (i < bytes) std::memcpy(to + i, from + i, bytes - i);
#else
  std::memcpy(to, from, bytes);
#endif
}

// Copies count elements lying `step` bytes apart, from `from` on, into `to`.
// The step is held in a local and the pointer advanced by it, four elements
// a round: through the memcpy stores the compiler would otherwise reload the
// step from the caller's object and multiply it out for every element. A step
// of exactly one element is a plain block copy (a contiguous operand whose
// address is not aligned).
template <class T>
inline void gather_strided(T* to, const char* from, std::intptr_t step, std::size_t count) {
  if (step == static_cast<std::intptr_t>(sizeof(T))) {
    block_copy(reinterpret_cast<char*>(to), from, count * sizeof(T));
    return;
  }
  std::size_t j = 0;
#if defined(__SSE2__)
  // Elements of 4 and 8 bytes (float32, float64, int64, complex64) are
  // assembled in registers, so that one 16-byte store takes two or four of
  // them: the stores, not the loads, bound a gather. At a step of two
  // elements whole 16-byte vectors are read and their even elements kept;
  // such a read also takes the element after the last one it keeps, so the
  // last element is left to the loops below, and every byte read lies
  // between the first element and the last.
  constexpr auto pair_step = static_cast<std::intptr_t>(2 * sizeof(T));
  if constexpr (sizeof(T) == 8 && std::is_trivially_copyable_v<T>) {
    char* dst = reinterpret_cast<char*>(to);
    if (step == pair_step) {
      for (; j + 4 < count; j += 4) {
        const double* f = reinterpret_cast<const double*>(from);
        _mm_storeu_pd(reinterpret_cast<double*>(dst + 8 * j), _mm_unpacklo_pd(_mm_loadu_pd(f), _mm_loadu_pd(f + 2)));
        _mm_storeu_pd(reinterpret_cast<double*>(dst + 8 * j + 16),
                      _mm_unpacklo_pd(_mm_loadu_pd(f + 4), _mm_loadu_pd(f + 6)));
        from += 4 * step;
      }
    }
    for (; j + 4 <= count; j += 4) {
      const __m128d a = _mm_loadh_pd(_mm_set_sd(load<double>(from)),
                                     reinterpret_cast<const double*>(from + step));
      const __m128d b = _mm_loadh_pd(_mm_set_sd(load<double>(from + 2 * step)),
                                     reinterpret_cast<const double*>(from + 3 * step));
      _mm_storeu_pd(reinterpret_cast<double*>(dst + 8 * j), a);
      _mm_storeu_pd(reinterpret_cast<double*>(dst + 8 * j + 16), b);
      from += 4 * step;
    }
  } else if constexpr (sizeof(T) == 4 && std::is_trivially_copyable_v<T>) {
    char* dst = reinterpret_cast<char*>(to);
    if (step == pair_step) {
      for (; j + 8 < count; j += 8) {
        const float* f = reinterpret_cast<const float*>(from);
        _mm_storeu_ps(reinterpret_cast<float*>(dst + 4 * j),
                      _mm_shuffle_ps(_mm_loadu_ps(f), _mm_loadu_ps(f + 4), _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(reinterpret_cast<float*>(dst + 4 * j + 16),
                      _mm_shuffle_ps(_mm_loadu_ps(f + 8), _mm_loadu_ps(f + 12), _MM_SHUFFLE(2, 0, 2, 0)));
        from += 8 * step;
      }
    }
    for (; j + 4 <= count; j += 4) {
      const __m128 a = _mm_load_ss(reinterpret_cast<const float*>(from));
      const __m128 b = _mm_load_ss(reinterpret_cast<const float*>(from + step));
      const __m128 c = _mm_load_ss(reinterpret_cast<const float*>(from + 2 * step));
      const __m128 d = _mm_load_ss(reinterpret_cast<const float*>(from + 3 * step));
      _mm_storeu_ps(reinterpret_cast<float*>(dst + 4 * j), _mm_movelh_ps(_mm_unpacklo_ps(a, b), _mm_unpacklo_ps(c, d)));
      from += 4 * step;
    }
  }
#endif
  for (; j + 4 <= count; j += 4) {
    const T a = load<T>(from);
    const T b = load<T>(from + step);
    const T c = load<T>(from + 2 * step);
    const T d = load<T>(from + 3 * step);
    to[j] = a;
    to[j + 1] = b;
    to[j + 2] = c;
    to[j + 3] = d;
    from += 4 * step;
  }
  for (; j < count; ++j, from += step) to[j] = load<T>(from);
}

// The reverse: count elements of `from` to positions `step` bytes apart.
template <class T>
inline void scatter_strided(char* to, std::intptr_t step, const T* from, std::size_t count) {
  std::size_t j = 0;
#if defined(__SSE2__)
  // Elements of 8 bytes are read from the scratch two to a 16-byte vector
  // and stored from its halves.
  if constexpr (sizeof(T) == 8 && std::is_trivially_copyable_v<T>) {
    const char* src = reinterpret_cast<const char*>(from);
    for (; j + 4 <= count; j += 4) {
      const __m128d a = _mm_loadu_pd(reinterpret_cast<const double*>(src + 8 * j));
      const __m128d b = _mm_loadu_pd(reinterpret_cast<const double*>(src + 8 * j + 16));
      store_low(to, a);
      store_high(to + step, a);
      store_low(to + 2 * step, b);
      store_high(to + 3 * step, b);
      to += 4 * step;
    }
  }
#endif
  for (; j + 4 <= count; j += 4) {
    const T a = from[j];
    const T b = from[j + 1];
    const T c = from[j + 2];
    const T d = from[j + 3];
    store<T>(to, a);
    store<T>(to + step, b);
    store<T>(to + 2 * step, c);
    store<T>(to + 3 * step, d);
    to += 4 * step;
  }
  for (; j < count; ++j, to += step) store<T>(to, from[j]);
}

// The bytes between consecutive elements `step` apart, whatever the direction.
inline std::size_t stride_bytes(std::intptr_t step) { return static_cast<std::size_t>(step < 0 ? -step : step); }

// Asks for the cache lines of count elements `step` bytes apart, for
// reading (Write 0) or writing (1).
template <int Write>
inline void prefetch_strided(const char* from, std::intptr_t step, std::size_t count) {
  const std::size_t magnitude = stride_bytes(step);
  const std::size_t every = magnitude >= 64 ? 1 : 64 / magnitude;
  for (std::size_t j = 0; j < count; j += every) __builtin_prefetch(from + offset(j, step), Write, 3);
}

// Forms the operand of each chunk from one input of the call. The choice
// between value, slice and gathered copy is the same for every chunk, since
// strides and pointers do not change and chunk starts advance by whole
// elements.
template <class T>
class OperandSource {
 public:
  OperandSource() = default;
  OperandSource(const char* base, std::intptr_t step)
      : base_(base),
        step_(step),
        in_place_(step == static_cast<std::intptr_t>(sizeof(T)) && is_aligned<T>(base)) {}

  // Positions [start, start + count). A broadcast value is read again for
  // every chunk, so a chunk sees what an earlier chunk stored there.
  SliceOrScalar<T> form(std::size_t start, std::size_t count) {
    if (step_ == 0) return SliceOrScalar<T>::scalar(load<T>(base_));
    if (in_place_) return SliceOrScalar<T>::slice(reinterpret_cast<const T*>(base_) + start, count);
    gather_.clear();
    gather_.reserve(count);
    T* g = gather_.append(count);
    gather_strided<T>(g, base_ + offset(start, step_), step_, count);
    return SliceOrScalar<T>::slice(g, count);
  }

  bool gathers() const { return step_ != 0 && !in_place_; }

  // Bytes between the first and the last of n elements.
  std::size_t span(std::size_t n) const { return n * stride_bytes(step_); }

  void prefetch(std::size_t start, std::size_t count) const {
    if (gathers()) prefetch_strided<0>(base_ + offset(start, step_), step_, count);
  }

  // The element at one position, for the element-by-element path.
  T at(std::size_t position) const { return load<T>(base_ + offset(position, step_)); }

  // Whether the operand lies on exactly the positions of an output of the
  // same element size at `base`, `step` apart.
  bool lies_on(const char* base, std::intptr_t step) const {
    return in_place_ && base_ == base && step_ == step;
  }

  // Whether the first n elements are read where they lie and share a byte
  // with [first, last).
  bool reads_in_place_within(const char* first, const char* last, std::size_t n) const {
    if (!in_place_) return false;
    const auto lo = reinterpret_cast<std::uintptr_t>(base_);
    const auto hi = lo + n * sizeof(T);
    return lo < reinterpret_cast<std::uintptr_t>(last) && reinterpret_cast<std::uintptr_t>(first) < hi;
  }

 private:
  const char* base_ = nullptr;
  std::intptr_t step_ = 0;
  bool in_place_ = false;
  OutputVector<T> gather_;
};

// Stores each chunk's results: one block copy into a contiguous, aligned
// output, else one element at a time at the output's stride.
template <class Out>
class ResultSink {
 public:
  ResultSink(char* base, std::intptr_t step)
      : base_(base),
        step_(step),
        block_(step == static_cast<std::intptr_t>(sizeof(Out)) && is_aligned<Out>(base)) {}

  void put(std::size_t start, const OutputVector<Out>& results) {
    if (block_) {
      block_copy(base_ + start * sizeof(Out), reinterpret_cast<const char*>(results.data()),
                 results.size() * sizeof(Out));
      return;
    }
    scatter_strided<Out>(base_ + offset(start, step_), step_, results.data(), results.size());
  }

  std::size_t span(std::size_t n) const { return n * stride_bytes(step_); }

  void prefetch(std::size_t start, std::size_t count) const {
    if (!block_) prefetch_strided<1>(base_ + offset(start, step_), step_, count);
  }

  void put_one(std::size_t position, const Out& value) { store<Out>(base_ + offset(position, step_), value); }

  bool is_block() const { return block_; }
  Out* block_at(std::size_t position) const { return reinterpret_cast<Out*>(base_) + position; }

 private:
  char* base_;
  std::intptr_t step_;
  bool block_;
};

// A kernel that appended other than count results broke its contract; the
// loop cannot store such a chunk.
inline void check_result_count(std::size_t appended, std::size_t count) {
  check(appended == count, "a chunk kernel appended other than count results");
}

}  // namespace loop_detail

// A call that gathers an input and scatters its output over more memory
// than this goes in runs of memory_run elements, prefetching the next run's
// lines: the stores of one run then drain while the next is gathered and
// computed, where runs of a whole chunk leave the memory idle during each
// kernel call and the core idle during each scatter. exp of 1e6 float64
// from and to every other element: 3.2 -> 2.7 ms. Operands that the caches
// hold gain nothing from it and lose the longer kernel calls.
inline constexpr std::size_t memory_span = std::size_t{16} << 20;
inline constexpr std::size_t memory_run = 128;

// The chunked path: chunks of 4096 elements from the start of each run, one
// kernel call per chunk (runs of memory_run for operands far beyond the
// caches; the kernels are elementwise, so the results are the same). Results
// reach the output only after the call, or straight from the kernel when no
// input slice lies in the output, so in-place use gives the same results as
// separate arrays. `call` is
// bool(const SliceOrScalar<In>* operands, std::size_t count, OutputVector<Out>& out).
template <class In, class Out, std::size_t Arity>
class ChunkedFrame {
 public:
  // `in_place_direct`: the kernel reads every input position before it
  // writes the result of that position and never reads it again (add,
  // multiply, fmax, fmin), so an input that lies exactly on the output may
  // share its memory with the results.
  ChunkedFrame(const std::array<const char*, Arity>& inputs, const std::array<std::intptr_t, Arity>& steps,
               char* output, std::intptr_t output_step, std::size_t n, bool in_place_direct = false)
      : sources_(make_sources(inputs, steps, std::make_index_sequence<Arity>{})), sink_(output, output_step) {
    // A contiguous, aligned output that no input slice reaches into takes
    // the kernel's results directly, saving the pass through the scratch.
    // Any other overlap, in-place use included, keeps the scratch: a kernel
    // may read an input position again after it wrote that result.
    direct_ = sink_.is_block();
    const char* first = output;
    const char* last = output + n * sizeof(Out);
    for (std::size_t k = 0; k < Arity && direct_; ++k) {
      if (in_place_direct && sizeof(In) == sizeof(Out) && sources_[k].lies_on(output, output_step)) continue;
      direct_ = !sources_[k].reads_in_place_within(first, last, n);
    }
    if (!direct_) results_.reserve(n < chunk_size ? n : chunk_size);
    if (!sink_.is_block() && n > chunk_size) {
      std::size_t gathered = 0;
      for (std::size_t k = 0; k < Arity; ++k)
        if (sources_[k].gathers()) gathered += sources_[k].span(n);
      if (gathered != 0 && gathered + sink_.span(n) > memory_span) run_ = memory_run;
    }
  }

  // Positions [start, start + len); returns the AND of the kernels' flags.
  // A false flag stops nothing: later chunks are computed and stored.
  template <class Call>
  bool run(std::size_t start, std::size_t len, Call& call) {
    bool valid = true;
    for (std::size_t done = 0; done < len; done += run_) {
      const std::size_t count = len - done < run_ ? len - done : run_;
      const std::size_t position = start + done;
      if (run_ != chunk_size && done + run_ < len) {
        const std::size_t next = len - done - run_ < run_ ? len - done - run_ : run_;
        for (std::size_t k = 0; k < Arity; ++k) sources_[k].prefetch(position + run_, next);
        sink_.prefetch(position + run_, next);
      }
      SliceOrScalar<In> operands[Arity];
      for (std::size_t k = 0; k < Arity; ++k) operands[k] = sources_[k].form(position, count);
      if (direct_) {
        Out* target = sink_.block_at(position);
        OutputVector<Out> results = OutputVector<Out>::over(target, count);
        valid &= call(static_cast<const SliceOrScalar<In>*>(operands), count, results);
        loop_detail::check_result_count(results.size(), count);
        // A kernel that reserved more room moved to storage of its own.
        if (results.data() != target) sink_.put(position, results);
        continue;
      }
      results_.clear();
      valid &= call(static_cast<const SliceOrScalar<In>*>(operands), count, results_);
      loop_detail::check_result_count(results_.size(), count);
      sink_.put(position, results_);
    }
    return valid;
  }

 private:
  template <std::size_t... K>
  static std::array<loop_detail::OperandSource<In>, Arity> make_sources(
      const std::array<const char*, Arity>& inputs, const std::array<std::intptr_t, Arity>& steps,
      std::index_sequence<K...>) {
    return {loop_detail::OperandSource<In>(inputs[K], steps[K])...};
  }

  std::array<loop_detail::OperandSource<In>, Arity> sources_;
  loop_detail::ResultSink<Out> sink_;
  OutputVector<Out> results_;
  bool direct_ = false;
  std::size_t run_ = chunk_size;
};

namespace loop_detail {

// This test, run_single_direct_chunk and cannot_unwind are inlined into every
// loop: theirs is the path of most short calls, where each call they made
// cost about 2-5 ns (exp of one value 27.8 -> 24.7 ns in a hot loop).
//
// Whether a call of n positions is one chunk that the chunked frame would run
// straight on the arrays: every input a broadcast value or contiguous and
// aligned, shares no byte with the output or (`in_place_direct`, as for
// ChunkedFrame) lies exactly on it; the output contiguous and aligned.
template <class In, class Out, std::size_t Arity>
[[gnu::always_inline]] inline bool is_single_direct_chunk(const std::array<const char*, Arity>& inputs,
                                                          const std::array<std::intptr_t, Arity>& steps,
                                                          const char* output, std::intptr_t output_step,
                                                          std::size_t n, bool in_place_direct = false) {
  if (n > chunk_size || output_step != static_cast<std::intptr_t>(sizeof(Out)) || !is_aligned<Out>(output))
    return false;
  const auto first = reinterpret_cast<std::uintptr_t>(output);
  const auto last = first + n * sizeof(Out);
  for (std::size_t k = 0; k < Arity; ++k) {
    if (steps[k] == 0) continue;
    if (steps[k] != static_cast<std::intptr_t>(sizeof(In)) || !is_aligned<In>(inputs[k])) return false;
    if (in_place_direct && sizeof(In) == sizeof(Out) && inputs[k] == output) continue;
    const auto lo = reinterpret_cast<std::uintptr_t>(inputs[k]);
    if (lo < last && first < lo + n * sizeof(In)) return false;
  }
  return true;
}

// Runs such a call as the chunked frame does, without building one: a single
// kernel call on the arrays themselves, the broadcast values read first.
template <class In, class Out, std::size_t Arity, class Call>
[[gnu::always_inline]] inline bool run_single_direct_chunk(const std::array<const char*, Arity>& inputs,
                                                           const std::array<std::intptr_t, Arity>& steps,
                                                           char* output, std::size_t n, Call& call) {
  SliceOrScalar<In> operands[Arity];
  for (std::size_t k = 0; k < Arity; ++k)
    operands[k] = steps[k] == 0 ? SliceOrScalar<In>::scalar(load<In>(inputs[k]))
                                : SliceOrScalar<In>::slice(reinterpret_cast<const In*>(inputs[k]), n);
  Out* target = reinterpret_cast<Out*>(output);
  OutputVector<Out> results = OutputVector<Out>::over(target, n);
  const bool valid = call(static_cast<const SliceOrScalar<In>*>(operands), n, results);
  check_result_count(results.size(), n);
  // A kernel that reserved more room moved to storage of its own.
  if (results.data() != target)
    block_copy(output, reinterpret_cast<const char*>(results.data()), n * sizeof(Out));
  return valid;
}

}  // namespace loop_detail

// The element-by-element path: element i of every input is read only after
// the result of element i - 1 has been stored, and each kernel call takes
// single values with count 1. This is what makes NumPy's accumulate and its
// innermost-axis reduce, whose output feeds the first input, come out right.
template <class In, class Out, std::size_t Arity>
class SequentialFrame {
 public:
  SequentialFrame(const std::array<const char*, Arity>& inputs, const std::array<std::intptr_t, Arity>& steps,
                  char* output, std::intptr_t output_step, std::size_t /*n*/)
      : sink_(output, output_step), result_(1) {
    for (std::size_t k = 0; k < Arity; ++k) sources_[k] = loop_detail::OperandSource<In>(inputs[k], steps[k]);
  }

  template <class Call>
  bool run(std::size_t start, std::size_t len, Call& call) {
    bool valid = true;
    for (std::size_t i = start; i < start + len; ++i) {
      SliceOrScalar<In> operands[Arity];
      for (std::size_t k = 0; k < Arity; ++k) operands[k] = SliceOrScalar<In>::scalar(sources_[k].at(i));
      result_.clear();
      valid &= call(static_cast<const SliceOrScalar<In>*>(operands), std::size_t{1}, result_);
      loop_detail::check_result_count(result_.size(), 1);
      sink_.put_one(i, result_[0]);
    }
    return valid;
  }

 private:
  std::array<loop_detail::OperandSource<In>, Arity> sources_;
  loop_detail::ResultSink<Out> sink_;
  OutputVector<Out> result_;
};

// True in the two layouts of NumPy's accumulate (the output one element ahead
// of the first input, same stride) and of its innermost-axis reduce (first
// input and output the same element, both of stride 0). Raw byte addresses
// and strides; nothing else enters the test.
inline bool output_feeds_first_input(char* const* args, const std::intptr_t* steps, std::size_t out) {
  const auto first = reinterpret_cast<std::uintptr_t>(args[0]);
  const auto output = reinterpret_cast<std::uintptr_t>(args[out]);
  if (steps[out] != 0) return steps[0] == steps[out] && output == first + static_cast<std::uintptr_t>(steps[0]);
  return steps[0] == 0 && output == first;
}

// The element pass: loops whose kernel applies one element rule position by
// position (add, multiply, fmax, fmin, sqrt) run strided operands through
// that rule directly, one element read, computed and stored at a time, where
// gathering into the chunk and scattering the results would cost more than
// the arithmetic. The rule is the kernel's own, so each result has the
// kernel's bits; its flags are discarded like the kernel's. A Rule has
//   static Out apply(In...);         // the element rule
//   static constexpr bool nan_rule;  // a NaN result from numbers is a failure
// and NoElementRule marks a loop without one.
struct NoElementRule {};

namespace loop_detail {

template <class Rule>
inline constexpr bool has_element_rule = !std::is_same_v<Rule, NoElementRule>;

// The bytes [lo, hi) that n elements of `size` bytes, `step` apart from
// `base`, occupy.
struct ByteRange {
  std::uintptr_t lo, hi;
};
inline ByteRange byte_range(const char* base, std::intptr_t step, std::size_t n, std::size_t size) {
  const auto b = reinterpret_cast<std::uintptr_t>(base);
  const std::intptr_t span = offset(n - 1, step);
  if (span >= 0) return {b, b + static_cast<std::uintptr_t>(span) + size};
  return {b - static_cast<std::uintptr_t>(-span), b + size};
}

// Whether the chunked frame would gather an input or scatter the results.
template <class In, class Out, std::size_t Arity>
bool gathers_or_scatters(const std::array<const char*, Arity>& inputs, const std::array<std::intptr_t, Arity>& steps,
                         const char* output, std::intptr_t output_step) {
  if (output_step != static_cast<std::intptr_t>(sizeof(Out)) || !is_aligned<Out>(output)) return true;
  for (std::size_t k = 0; k < Arity; ++k)
    if (steps[k] != 0 && (steps[k] != static_cast<std::intptr_t>(sizeof(In)) || !is_aligned<In>(inputs[k])))
      return true;
  return false;
}

// Whether storing each result right after reading its operands gives what
// the chunked frame gives, which reads a whole chunk before storing it: true
// when every input, broadcast values included, shares no byte with the
// output or lies exactly on its positions.
template <class In, class Out, std::size_t Arity>
bool element_pass_agrees(const std::array<const char*, Arity>& inputs, const std::array<std::intptr_t, Arity>& steps,
                         const char* output, std::intptr_t output_step, std::size_t n) {
  const ByteRange out = byte_range(output, output_step, n, sizeof(Out));
  for (std::size_t k = 0; k < Arity; ++k) {
    if (sizeof(In) == sizeof(Out) && inputs[k] == output && steps[k] == output_step) continue;
    const ByteRange in = byte_range(inputs[k], steps[k], n, sizeof(In));
    if (in.lo < out.hi && out.lo < in.hi) return false;
  }
  return true;
}

// A NaN result where no operand is NaN.
template <class Rule, class Out, class... In>
inline bool breaks_nan_rule(Out r, In... x) {
  if constexpr (Rule::nan_rule) return is_nan(r) & !(is_nan(x) | ...);
  return false;
}

// n positions through the rule, four a round with the steps in registers;
// returns false when the NaN rule fails somewhere.
template <class In, class Out, class Rule>
bool element_pass(const char* x, std::intptr_t sx, char* z, std::intptr_t sz, std::size_t n) {
  bool failed = false;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const In a0 = load<In>(x), a1 = load<In>(x + sx), a2 = load<In>(x + 2 * sx), a3 = load<In>(x + 3 * sx);
    const Out r0 = Rule::apply(a0), r1 = Rule::apply(a1), r2 = Rule::apply(a2), r3 = Rule::apply(a3);
    store<Out>(z, r0);
    store<Out>(z + sz, r1);
    store<Out>(z + 2 * sz, r2);
    store<Out>(z + 3 * sz, r3);
    failed |= breaks_nan_rule<Rule>(r0, a0) | breaks_nan_rule<Rule>(r1, a1) | breaks_nan_rule<Rule>(r2, a2) |
              breaks_nan_rule<Rule>(r3, a3);
    x += 4 * sx;
    z += 4 * sz;
  }
  for (; i < n; ++i, x += sx, z += sz) {
    const In a = load<In>(x);
    const Out r = Rule::apply(a);
    store<Out>(z, r);
    failed |= breaks_nan_rule<Rule>(r, a);
  }
  return !failed;
}

template <class In, class Out, class Rule>
bool element_pass(const char* x, std::intptr_t sx, const char* y, std::intptr_t sy, char* z, std::intptr_t sz,
                  std::size_t n) {
  bool failed = false;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const In a0 = load<In>(x), a1 = load<In>(x + sx), a2 = load<In>(x + 2 * sx), a3 = load<In>(x + 3 * sx);
    const In b0 = load<In>(y), b1 = load<In>(y + sy), b2 = load<In>(y + 2 * sy), b3 = load<In>(y + 3 * sy);
    const Out r0 = Rule::apply(a0, b0), r1 = Rule::apply(a1, b1), r2 = Rule::apply(a2, b2),
              r3 = Rule::apply(a3, b3);
    store<Out>(z, r0);
    store<Out>(z + sz, r1);
    store<Out>(z + 2 * sz, r2);
    store<Out>(z + 3 * sz, r3);
    failed |= breaks_nan_rule<Rule>(r0, a0, b0) | breaks_nan_rule<Rule>(r1, a1, b1) |
              breaks_nan_rule<Rule>(r2, a2, b2) | breaks_nan_rule<Rule>(r3, a3, b3);
    x += 4 * sx;
    y += 4 * sy;
    z += 4 * sz;
  }
  for (; i < n; ++i, x += sx, y += sy, z += sz) {
    const In a = load<In>(x), b = load<In>(y);
    const Out r = Rule::apply(a, b);
    store<Out>(z, r);
    failed |= breaks_nan_rule<Rule>(r, a, b);
  }
  return !failed;
}

#if defined(__SSE2__)
// The element pass of a rule that also applies to SSE registers,
//   static __m128 apply_lanes(__m128...);  static __m128d apply_lanes(__m128d...);
// with the same bits lane by lane as apply: four float32 or float64 elements
// of each operand a round are assembled in registers, computed together and
// stored lane by lane, as NumPy's strided loops do.
template <class Rule>
concept HasLanes = requires(__m128 f, __m128d d) {
  Rule::apply_lanes(f);
  Rule::apply_lanes(d);
} || requires(__m128 f, __m128d d) {
  Rule::apply_lanes(f, f);
  Rule::apply_lanes(d, d);
};

// Element reads and writes through memcpy (load, store): strided operands
// may sit at any address.
inline __m128 load_lanes(const float* p, std::intptr_t step) {
  const char* c = reinterpret_cast<const char*>(p);
  const __m128 a = _mm_set_ss(load<float>(c)), b = _mm_set_ss(load<float>(c + step));
  const __m128 e = _mm_set_ss(load<float>(c + 2 * step)), d = _mm_set_ss(load<float>(c + 3 * step));
  return _mm_movelh_ps(_mm_unpacklo_ps(a, b), _mm_unpacklo_ps(e, d));
}
inline __m128d load_lanes(const double* p, std::intptr_t step) {
  const char* c = reinterpret_cast<const char*>(p);
  return _mm_unpacklo_pd(_mm_set_sd(load<double>(c)), _mm_set_sd(load<double>(c + step)));
}
inline void store_lanes(char* to, std::intptr_t step, __m128 v) {
  store<float>(to, _mm_cvtss_f32(v));
  store<float>(to + step, _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1)));
  store<float>(to + 2 * step, _mm_cvtss_f32(_mm_movehl_ps(v, v)));
  store<float>(to + 3 * step, _mm_cvtss_f32(_mm_shuffle_ps(v, v, 3)));
}
inline void store_lanes(char* to, std::intptr_t step, __m128d v) {
  store<double>(to, _mm_cvtsd_f64(v));
  store<double>(to + step, _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)));
}
// All ones in the lanes holding a NaN result where no operand is NaN; the
// lane pass gathers them with or_lanes and tests them once, at its end.
inline __m128 nan_rule_lanes(__m128 r, __m128 x) { return _mm_and_ps(_mm_cmpunord_ps(r, r), _mm_cmpord_ps(x, x)); }
inline __m128 nan_rule_lanes(__m128 r, __m128 x, __m128 y) {
  return _mm_and_ps(_mm_cmpunord_ps(r, r), _mm_and_ps(_mm_cmpord_ps(x, x), _mm_cmpord_ps(y, y)));
}
inline __m128d nan_rule_lanes(__m128d r, __m128d x) { return _mm_and_pd(_mm_cmpunord_pd(r, r), _mm_cmpord_pd(x, x)); }
inline __m128d nan_rule_lanes(__m128d r, __m128d x, __m128d y) {
  return _mm_and_pd(_mm_cmpunord_pd(r, r), _mm_and_pd(_mm_cmpord_pd(x, x), _mm_cmpord_pd(y, y)));
}
inline __m128 or_lanes(__m128 a, __m128 b) { return _mm_or_ps(a, b); }
inline __m128d or_lanes(__m128d a, __m128d b) { return _mm_or_pd(a, b); }
inline bool any_lane(__m128 a) { return _mm_movemask_ps(a) != 0; }
inline bool any_lane(__m128d a) { return _mm_movemask_pd(a) != 0; }

// How an operand of the lane pass lies: contiguous (one vector read a
// vector), every other element (`pairs`: a step of two elements, two vectors
// read and their even lanes kept), or at any other step (element by element).
// A pairs read also takes the odd element after the last one it keeps, which
// lies before the operand's next element: the lane pass stops one element
// short of the end where an operand is read in pairs, so that every byte it
// reads lies between the operand's first and last elements.
enum class Lay { contiguous, pairs, strided };

template <class T>
inline Lay lay_of(std::intptr_t step) {
  constexpr auto size = static_cast<std::intptr_t>(sizeof(T));
  return step == size ? Lay::contiguous : step == 2 * size ? Lay::pairs : Lay::strided;
}

// The even lanes of two vectors, in order.
inline __m128 even_lanes(__m128 a, __m128 b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)); }
inline __m128d even_lanes(__m128d a, __m128d b) { return _mm_unpacklo_pd(a, b); }

// Four elements (float32) or two (float64) of one operand in registers.
template <Lay L>
inline void load_vector(__m128& v, const char* p, std::intptr_t step) {
  const float* f = reinterpret_cast<const float*>(p);
  if constexpr (L == Lay::contiguous) v = _mm_loadu_ps(f);
  else if constexpr (L == Lay::pairs) v = even_lanes(_mm_loadu_ps(f), _mm_loadu_ps(f + 4));
  else v = load_lanes(f, step);
}
template <Lay L>
inline void load_vector(__m128d& v, const char* p, std::intptr_t step) {
  const double* d = reinterpret_cast<const double*>(p);
  if constexpr (L == Lay::contiguous) v = _mm_loadu_pd(d);
  else if constexpr (L == Lay::pairs) v = even_lanes(_mm_loadu_pd(d), _mm_loadu_pd(d + 2));
  else v = load_lanes(d, step);
}
template <bool Contiguous>
inline void put_lanes(char* to, std::intptr_t step, __m128 v) {
  if constexpr (Contiguous) _mm_storeu_ps(reinterpret_cast<float*>(to), v);
  else store_lanes(to, step, v);
}
template <bool Contiguous>
inline void put_lanes(char* to, std::intptr_t step, __m128d v) {
  if constexpr (Contiguous) _mm_storeu_pd(reinterpret_cast<double*>(to), v);
  else store_lanes(to, step, v);
}

#endif

#if defined(TEMBROLIX_SSE_STATUS_REGISTER)
// The lanes of AVX registers, eight elements a round, on processors with
// AVX2: a rule that also has
//   static __m256 apply_lanes(__m256...);  static __m256d apply_lanes(__m256d...);
// (built for AVX2, the same bits lane by lane) runs through them first.
template <class Rule>
concept HasWideLanes = requires(__m256 f, __m256d d) {
  Rule::apply_lanes(f);
  Rule::apply_lanes(d);
} || requires(__m256 f, __m256d d) {
  Rule::apply_lanes(f, f);
  Rule::apply_lanes(d, d);
};

inline const bool avx2_in_hardware = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

// The NaN rule of AVX lanes. Not always_inline: it is called from the one
// lane pass below, which is built for the baseline processor and reaches
// AVX code only once inlined into wide_lane_pass.
#define TEMBROLIX_AVX2 [[gnu::target("avx2")]] inline

// The even elements of 64 bytes at p in AVX lanes, in the order the in-lane
// shuffle leaves them: float32 elements 0 1 4 5 2 3 6 7, float64 0 2 1 3
// (the second argument only selects the type). in_order puts them in order;
// put_paired_lanes stores them in that order at a step, which spares the
// reordering where the output is strided.
TEMBROLIX_AVX2 __m256 paired_lanes(const char* p, __m256) {
  const float* f = reinterpret_cast<const float*>(p);
  return _mm256_shuffle_ps(_mm256_loadu_ps(f), _mm256_loadu_ps(f + 8), _MM_SHUFFLE(2, 0, 2, 0));
}
TEMBROLIX_AVX2 __m256d paired_lanes(const char* p, __m256d) {
  const double* d = reinterpret_cast<const double*>(p);
  return _mm256_unpacklo_pd(_mm256_loadu_pd(d), _mm256_loadu_pd(d + 4));
}
TEMBROLIX_AVX2 __m256 in_order(__m256 v) {
  return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), _MM_SHUFFLE(3, 1, 2, 0)));
}
TEMBROLIX_AVX2 __m256d in_order(__m256d v) { return _mm256_permute4x64_pd(v, _MM_SHUFFLE(3, 1, 2, 0)); }
TEMBROLIX_AVX2 void put_paired_lanes(char* to, std::intptr_t step, __m256 v) {
  const __m128 lo = _mm256_castps256_ps128(v), hi = _mm256_extractf128_ps(v, 1);
  store<float>(to, _mm_cvtss_f32(lo));
  store<float>(to + step, _mm_cvtss_f32(_mm_shuffle_ps(lo, lo, 1)));
  store<float>(to + 4 * step, _mm_cvtss_f32(_mm_movehl_ps(lo, lo)));
  store<float>(to + 5 * step, _mm_cvtss_f32(_mm_shuffle_ps(lo, lo, 3)));
  store<float>(to + 2 * step, _mm_cvtss_f32(hi));
  store<float>(to + 3 * step, _mm_cvtss_f32(_mm_shuffle_ps(hi, hi, 1)));
  store<float>(to + 6 * step, _mm_cvtss_f32(_mm_movehl_ps(hi, hi)));
  store<float>(to + 7 * step, _mm_cvtss_f32(_mm_shuffle_ps(hi, hi, 3)));
}
TEMBROLIX_AVX2 void put_paired_lanes(char* to, std::intptr_t step, __m256d v) {
  const __m128d lo = _mm256_castpd256_pd128(v), hi = _mm256_extractf128_pd(v, 1);
  store_low(to, lo);
  store_high(to + 2 * step, lo);
  store_low(to + step, hi);
  store_high(to + 3 * step, hi);
}

// The AVX reads and writes below are built for the baseline processor and
// run only inlined into wide_lane_pass (built for AVX2), so the convention
// for passing AVX vectors without AVX, which the compiler warns of, never
// applies.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// Reads and writes of AVX lanes in plain vector operations (whole vectors
// through memcpy, halves joined and split by shuffles; pairs through the
// AVX2 helpers above), so that they inline into the lane pass.
template <Lay L>
[[gnu::always_inline]] inline void load_vector(__m256& v, const char* p, std::intptr_t step) {
  if constexpr (L == Lay::contiguous) {
    std::memcpy(&v, p, sizeof v);
  } else if constexpr (L == Lay::pairs) {
    v = in_order(paired_lanes(p, v));
  } else {
    __m128 lo, hi;
    load_vector<Lay::strided>(lo, p, step);
    load_vector<Lay::strided>(hi, p + 4 * step, step);
    v = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
  }
}
template <Lay L>
[[gnu::always_inline]] inline void load_vector(__m256d& v, const char* p, std::intptr_t step) {
  if constexpr (L == Lay::contiguous) {
    std::memcpy(&v, p, sizeof v);
  } else if constexpr (L == Lay::pairs) {
    v = in_order(paired_lanes(p, v));
  } else {
    __m128d lo, hi;
    load_vector<Lay::strided>(lo, p, step);
    load_vector<Lay::strided>(hi, p + 2 * step, step);
    v = __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
  }
}
template <bool Contiguous>
[[gnu::always_inline]] inline void put_lanes(char* to, std::intptr_t step, const __m256& v) {
  if constexpr (Contiguous) {
    std::memcpy(to, &v, sizeof v);
  } else {
    store_lanes(to, step, __builtin_shufflevector(v, v, 0, 1, 2, 3));
    store_lanes(to + 4 * step, step, __builtin_shufflevector(v, v, 4, 5, 6, 7));
  }
}
template <bool Contiguous>
[[gnu::always_inline]] inline void put_lanes(char* to, std::intptr_t step, const __m256d& v) {
  if constexpr (Contiguous) {
    std::memcpy(to, &v, sizeof v);
  } else {
    store_lanes(to, step, __builtin_shufflevector(v, v, 0, 1));
    store_lanes(to + 2 * step, step, __builtin_shufflevector(v, v, 2, 3));
  }
}
#pragma GCC diagnostic pop
TEMBROLIX_AVX2 __m256 nan_rule_lanes(__m256 r, __m256 x) {
  return _mm256_and_ps(_mm256_cmp_ps(r, r, _CMP_UNORD_Q), _mm256_cmp_ps(x, x, _CMP_ORD_Q));
}
TEMBROLIX_AVX2 __m256 nan_rule_lanes(__m256 r, __m256 x, __m256 y) {
  const __m256 numbers = _mm256_and_ps(_mm256_cmp_ps(x, x, _CMP_ORD_Q), _mm256_cmp_ps(y, y, _CMP_ORD_Q));
  return _mm256_and_ps(_mm256_cmp_ps(r, r, _CMP_UNORD_Q), numbers);
}
TEMBROLIX_AVX2 __m256d nan_rule_lanes(__m256d r, __m256d x) {
  return _mm256_and_pd(_mm256_cmp_pd(r, r, _CMP_UNORD_Q), _mm256_cmp_pd(x, x, _CMP_ORD_Q));
}
TEMBROLIX_AVX2 __m256d nan_rule_lanes(__m256d r, __m256d x, __m256d y) {
  const __m256d numbers = _mm256_and_pd(_mm256_cmp_pd(x, x, _CMP_ORD_Q), _mm256_cmp_pd(y, y, _CMP_ORD_Q));
  return _mm256_and_pd(_mm256_cmp_pd(r, r, _CMP_UNORD_Q), numbers);
}
TEMBROLIX_AVX2 __m256 or_lanes(__m256 a, __m256 b) { return _mm256_or_ps(a, b); }
TEMBROLIX_AVX2 __m256d or_lanes(__m256d a, __m256d b) { return _mm256_or_pd(a, b); }
TEMBROLIX_AVX2 bool any_lane(__m256 a) { return _mm256_movemask_ps(a) != 0; }
TEMBROLIX_AVX2 bool any_lane(__m256d a) { return _mm256_movemask_pd(a) != 0; }

#undef TEMBROLIX_AVX2
#endif

#if defined(__SSE2__)
// The vector of Bytes bytes (16: SSE, four elements a round; 32: AVX, eight)
// holding elements of type T.
template <std::size_t Bytes, class T>
struct LaneVector;
template <> struct LaneVector<16, float> { using type = __m128; };
template <> struct LaneVector<16, double> { using type = __m128d; };
#if defined(TEMBROLIX_SSE_STATUS_REGISTER)
template <> struct LaneVector<32, float> { using type = __m256; };
template <> struct LaneVector<32, double> { using type = __m256d; };
#endif

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// One vector of an operand, and the results of one vector, in the lane
// order of paired_lanes (Paired) or in order.
template <Lay L, bool Paired, class V>
[[gnu::always_inline]] inline void load_lanes_of(V& v, const char* p, std::intptr_t step) {
#if defined(TEMBROLIX_SSE_STATUS_REGISTER)
  if constexpr (Paired) {
    v = paired_lanes(p, v);
    return;
  }
#endif
  load_vector<L>(v, p, step);
}
template <bool Contiguous, bool Paired, class V>
[[gnu::always_inline]] inline void store_lanes_of(char* to, std::intptr_t step, const V& v) {
#if defined(TEMBROLIX_SSE_STATUS_REGISTER)
  if constexpr (Paired) {
    put_paired_lanes(to, step, v);
    return;
  }
#endif
  put_lanes<Contiguous>(to, step, v);
}
#pragma GCC diagnostic pop

// Positions [0, n - n % round) of the element pass through lanes of Bytes
// bytes, a round being 4 (SSE) or 8 (AVX) elements, with the layout of each
// input (X, Y) and the contiguity of the output (Z) fixed; returns how many it
// did, and false through `valid` when the NaN rule fails there.
// Built for the baseline processor; the AVX one runs only inlined into
// wide_lane_pass, which is built for AVX2, so the convention for passing AVX
// vectors without AVX, which the compiler warns of, never applies.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <std::size_t Bytes, class T, class Rule, std::size_t Arity, Lay X, Lay Y, bool Z>
[[gnu::always_inline]] inline std::size_t lane_pass_in(const std::array<const char*, Arity>& inputs,
                                                       const std::array<std::intptr_t, Arity>& steps, char* z,
                                                       std::intptr_t sz, std::size_t n, bool& valid) {
  using V = typename LaneVector<Bytes, T>::type;
  constexpr std::size_t round = Bytes / 4;
  constexpr std::size_t per_vector = Bytes / sizeof(T);
  constexpr std::size_t vectors = round / per_vector;
  const char* x = inputs[0];
  const char* y = inputs[Arity - 1];
  const std::intptr_t sx = steps[0], sy = steps[Arity - 1];
  // AVX lanes read in pairs into a strided output stay in the order the
  // in-lane shuffle leaves them (paired_lanes).
  constexpr bool Paired = Bytes == 32 && X == Lay::pairs && (Arity == 1 || Y == Lay::pairs) && !Z;
  [[maybe_unused]] V failed{};
  std::size_t i = 0;
  for (; i + round <= n; i += round) {
    for (std::size_t v = 0; v < vectors; ++v) {
      V a;
      load_lanes_of<X, Paired>(a, x, sx);
      if constexpr (Arity == 1) {
        const V r = Rule::apply_lanes(a);
        store_lanes_of<Z, Paired>(z, sz, r);
        if constexpr (Rule::nan_rule) failed = or_lanes(failed, nan_rule_lanes(r, a));
      } else {
        V b;
        load_lanes_of<Y, Paired>(b, y, sy);
        const V r = Rule::apply_lanes(a, b);
        store_lanes_of<Z, Paired>(z, sz, r);
        if constexpr (Rule::nan_rule) failed = or_lanes(failed, nan_rule_lanes(r, a, b));
        y += per_vector * sy;
      }
      x += per_vector * sx;
      z += per_vector * sz;
    }
  }
  if constexpr (Rule::nan_rule) valid = !any_lane(failed);
  else valid = true;
  return i;
}
#pragma GCC diagnostic pop

// The lane pass of one call, its layout chosen once. An input read in pairs
// leaves the last position to the element loop (see Lay).
template <std::size_t Bytes, class T, class Rule, std::size_t Arity>
[[gnu::always_inline]] inline std::size_t lane_pass(const std::array<const char*, Arity>& inputs,
                                                    const std::array<std::intptr_t, Arity>& steps, char* z,
                                                    std::intptr_t sz, std::size_t n, bool& valid) {
  constexpr auto size = static_cast<std::intptr_t>(sizeof(T));
  constexpr Lay C = Lay::contiguous, P = Lay::pairs, S = Lay::strided;
  const Lay x = lay_of<T>(steps[0]), y = lay_of<T>(steps[Arity - 1]);
  const bool out = sz == size;
  const std::size_t short_of_end = n == 0 ? 0 : n - 1;
  if constexpr (Arity == 1) {
    if (x == C) return lane_pass_in<Bytes, T, Rule, 1, C, C, false>(inputs, steps, z, sz, n, valid);
    if (x == P) {
      if (out) return lane_pass_in<Bytes, T, Rule, 1, P, P, true>(inputs, steps, z, sz, short_of_end, valid);
      return lane_pass_in<Bytes, T, Rule, 1, P, P, false>(inputs, steps, z, sz, short_of_end, valid);
    }
    if (out) return lane_pass_in<Bytes, T, Rule, 1, S, S, true>(inputs, steps, z, sz, n, valid);
    return lane_pass_in<Bytes, T, Rule, 1, S, S, false>(inputs, steps, z, sz, n, valid);
  } else {
    if (x == C && y == C) return lane_pass_in<Bytes, T, Rule, 2, C, C, false>(inputs, steps, z, sz, n, valid);
    if (x == P && y == P) {
      // float64 pairs into a strided output without the NaN rule go through
      // SSE lanes alone: in AVX ones, half the 32-byte reads straddle two
      // cache lines, and the stores bound the pass anyway.
      if constexpr (Bytes == 32 && sizeof(T) == 8 && !Rule::nan_rule) {
        if (!out) {
          valid = true;
          return 0;
        }
      }
      if (out) return lane_pass_in<Bytes, T, Rule, 2, P, P, true>(inputs, steps, z, sz, short_of_end, valid);
      return lane_pass_in<Bytes, T, Rule, 2, P, P, false>(inputs, steps, z, sz, short_of_end, valid);
    }
    if (out) {
      if (x == C) return lane_pass_in<Bytes, T, Rule, 2, C, S, true>(inputs, steps, z, sz, n, valid);
      if (y == C) return lane_pass_in<Bytes, T, Rule, 2, S, C, true>(inputs, steps, z, sz, n, valid);
      return lane_pass_in<Bytes, T, Rule, 2, S, S, true>(inputs, steps, z, sz, n, valid);
    }
    // All three strided in AVX lanes, the inputs element by element: the
    // halves assembled and taken apart cost more than one addition or
    // multiplication saves.
    if constexpr (Bytes == 32 && !Rule::nan_rule) {
      valid = true;
      return 0;
    }
    return lane_pass_in<Bytes, T, Rule, 2, S, S, false>(inputs, steps, z, sz, n, valid);
  }
}

#if defined(TEMBROLIX_SSE_STATUS_REGISTER)
// The AVX lane pass, built for AVX2 with everything above inlined into it.
template <class T, class Rule, std::size_t Arity>
[[gnu::target("avx2"), gnu::flatten]] std::size_t wide_lane_pass(const std::array<const char*, Arity>& inputs,
                                                   const std::array<std::intptr_t, Arity>& steps, char* z,
                                                   std::intptr_t sz, std::size_t n, bool& valid) {
  return lane_pass<32, T, Rule, Arity>(inputs, steps, z, sz, n, valid);
}
#endif
#endif

// The element pass of one call: the lanes where the rule has them (AVX ones
// first, where the processor and the rule have them), then element by
// element.
template <class In, class Out, class Rule, std::size_t Arity>
bool run_element_pass(const std::array<const char*, Arity>& inputs, const std::array<std::intptr_t, Arity>& steps,
                      char* z, std::intptr_t sz, std::size_t n) {
  std::size_t done = 0;
  bool valid = true;
#if defined(__SSE2__)
  constexpr bool float_lanes = std::is_same_v<In, Out> && (std::is_same_v<In, float> || std::is_same_v<In, double>);
  if constexpr (HasLanes<Rule> && float_lanes) {
    std::array<const char*, Arity> at = inputs;
#if defined(TEMBROLIX_SSE_STATUS_REGISTER)
    if constexpr (HasWideLanes<Rule>) {
      if (avx2_in_hardware) {
        done = wide_lane_pass<In, Rule, Arity>(inputs, steps, z, sz, n, valid);
        for (std::size_t k = 0; k < Arity; ++k) at[k] += offset(done, steps[k]);
      }
    }
#endif
    bool narrow_valid = true;
    done += lane_pass<16, In, Rule, Arity>(at, steps, z + offset(done, sz), sz, n - done, narrow_valid);
    valid &= narrow_valid;
  }
#endif
  const std::size_t rest = n - done;
  if (rest == 0) return valid;
  z += offset(done, sz);
  if constexpr (Arity == 1) {
    return element_pass<In, Out, Rule>(inputs[0] + offset(done, steps[0]), steps[0], z, sz, rest) && valid;
  } else {
    return element_pass<In, Out, Rule>(inputs[0] + offset(done, steps[0]), steps[0], inputs[1] + offset(done, steps[1]),
                                       steps[1], z, sz, rest) &&
           valid;
  }
}

// Below this many elements a loop with an element rule takes the element pass
// whatever the layout: the kernel call and its frame cost more than the
// arithmetic.
inline constexpr std::size_t short_run = 16;

// Whether a loop with an element rule takes the element pass for this call.
template <class In, class Out, std::size_t Arity>
bool takes_element_pass(const std::array<const char*, Arity>& inputs, const std::array<std::intptr_t, Arity>& steps,
                        const char* output, std::intptr_t output_step, std::size_t n) {
  return (n < short_run || gathers_or_scatters<In, Out, Arity>(inputs, steps, output, output_step)) &&
         element_pass_agrees<In, Out, Arity>(inputs, steps, output, output_step, n);
}

}  // namespace loop_detail

namespace loop_detail {

// Builds the frame of the chosen path and lets `drive(frame)` run the stretch:
// element by element when `sequential`, chunked otherwise.
// `in_place_direct` as for ChunkedFrame.
template <class In, class Out, std::size_t Arity, class Drive>
bool run_on_path(bool sequential, const std::array<const char*, Arity>& inputs,
                 const std::array<std::intptr_t, Arity>& steps, char* output, std::intptr_t output_step,
                 std::size_t n, Drive&& drive, bool in_place_direct = false) {
  if (sequential) {
    SequentialFrame<In, Out, Arity> frame(inputs, steps, output, output_step, n);
    return drive(frame);
  }
  ChunkedFrame<In, Out, Arity> frame(inputs, steps, output, output_step, n, in_place_direct);
  return drive(frame);
}

}  // namespace loop_detail

// Runs `body(start, len, tolerance)` over runs of positions that share one
// effective tolerance. A broadcast tolerance (stride 0) is read once and
// gives one run; a tolerance array is honoured element by element, so results
// do not depend on how NumPy cuts a call into stretches.
template <class Body>
bool for_each_tolerance_run(const char* ct, std::intptr_t step, std::size_t n, Body&& body) {
  using loop_detail::load;
  double tolerance = effective_tolerance(load<double>(ct));
  if (step == 0) return body(std::size_t{0}, n, static_cast<const double*>(&tolerance));
  bool valid = true;
  std::size_t start = 0;
  for (std::size_t i = 1; i < n; ++i) {
    const double next = effective_tolerance(load<double>(ct + loop_detail::offset(i, step)));
    if (std::memcmp(&next, &tolerance, sizeof(double)) == 0) continue;
    const double current = tolerance;
    valid &= body(start, i - start, static_cast<const double*>(&current));
    start = i;
    tolerance = next;
  }
  valid &= body(start, n - start, static_cast<const double*>(&tolerance));
  return valid;
}

namespace loop_detail {

#if defined(TEMBROLIX_SSE_STATUS_REGISTER)
// The four flags are the same bits in MXCSR as in fenv.h.
static_assert(FE_INVALID == 0x01 && FE_DIVBYZERO == 0x04 && FE_OVERFLOW == 0x08 && FE_UNDERFLOW == 0x10);

// Where a loop's kernels keep their flags. Their arithmetic runs in SSE
// registers, so its flags land in MXCSR, with two exceptions that reach the
// x87 status word: the float16 conversions of processors without F16C go
// through the compiler's software routines, which raise overflow and underflow
// there, and so does the C library's fma on processors without the
// instruction. Loops of other element types on processors with fma read and
// write MXCSR alone, which costs a third of fetestexcept and feclearexcept.
inline const bool fma_in_hardware = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("fma") != 0;
}();

template <class... Types>
inline bool flags_may_reach_x87() {
  return (std::is_same_v<Types, float16> || ...) || !fma_in_hardware;
}
#else
template <class... Types>
inline bool flags_may_reach_x87() {
  return true;
}
#endif

}  // namespace loop_detail

// The status-flag report of one loop call over elements of Types. The four
// flags are saved at entry, so that what earlier calls within the same ufunc
// call raised survives; the end clears them (discarding whatever the kernels'
// own arithmetic raised) and raises the saved ones again, with the family's
// flag when a kernel reported a failure. Where the kernels' flags can only be
// in MXCSR, the report reads and writes MXCSR alone and leaves the x87 status
// word as it found it, which keeps whatever was raised there before.
template <class... Types>
class StatusFlagReport {
 public:
  // Inlined into every loop, as the end check: each costs little beside the
  // read of the status register itself.
  // `quiet`: the kernels raise none of the four flags on this call's inputs
  // (see inputs_in_quiet_domain), so there is nothing to save or clear: the
  // report only raises the family's flag on a failure.
  [[gnu::always_inline]] explicit StatusFlagReport(bool quiet = false)
      : quiet_(quiet), x87_(loop_detail::flags_may_reach_x87<Types...>()) {
    if (quiet_) return;
#if defined(TEMBROLIX_SSE_STATUS_REGISTER)
    if (!x87_) {
      saved_ = static_cast<int>(_mm_getcsr()) & loop_status_flags;
      return;
    }
#endif
    saved_ = std::fetestexcept(loop_status_flags);
  }

  [[gnu::always_inline]] void finish(bool valid, int family_flag) const {
    if (quiet_) {
      if (!valid) std::feraiseexcept(family_flag);
      return;
    }
    const int wanted = saved_ | (valid ? 0 : family_flag);
#if defined(TEMBROLIX_SSE_STATUS_REGISTER)
    if (!x87_) {
      const unsigned status = _mm_getcsr();
      if ((static_cast<int>(status) & loop_status_flags) != wanted) restore_status_register(status, valid, family_flag);
      return;
    }
#endif
    // Clearing costs a save and reload of the x87 environment; most calls
    // end with the flags already as they must be.
    if (std::fetestexcept(loop_status_flags) != wanted) restore_flags(wanted);
  }

 private:
#if defined(TEMBROLIX_SSE_STATUS_REGISTER)
  [[gnu::noinline]] void restore_status_register(unsigned status, bool valid, int family_flag) const {
    _mm_setcsr((status & ~static_cast<unsigned>(loop_status_flags)) | static_cast<unsigned>(saved_));
    if (!valid) std::feraiseexcept(family_flag);
  }
#endif
  [[gnu::noinline]] static void restore_flags(int wanted) {
    std::feclearexcept(loop_status_flags);
    if (wanted != 0) std::feraiseexcept(wanted);
  }

  bool quiet_;
  bool x87_;
  int saved_ = 0;
};

// The quiet domain of a loop's kernels: inputs on which they raise none of
// the four flags (their arithmetic stays among normal numbers: no overflow,
// no underflow, no invalid operation, no division by zero). A Quiet has
//   static bool holds(T x);  or  static bool holds(T x, T y);
// NoQuietDomain marks a loop without one. A short call whose inputs all lie
// in it skips the two reads of the status register, which would cost more
// than the arithmetic; longer calls read them, since checking every input
// would cost more than the reads.
struct NoQuietDomain {};
inline constexpr std::size_t quiet_run = 16;

template <class Quiet, class T, std::size_t Arity>
[[gnu::always_inline]] inline bool inputs_in_quiet_domain(char* const* args, const std::intptr_t* steps, std::size_t n) {
  if constexpr (std::is_same_v<Quiet, NoQuietDomain>) {
    return false;
  } else {
    if (n > quiet_run || loop_detail::flags_may_reach_x87<T>()) return false;
    for (std::size_t i = 0; i < n; ++i) {
      const T x = loop_detail::load<T>(args[0] + loop_detail::offset(i, steps[0]));
      if constexpr (Arity == 1) {
        if (!Quiet::holds(x)) return false;
      } else {
        if (!Quiet::holds(x, loop_detail::load<T>(args[1] + loop_detail::offset(i, steps[1])))) return false;
      }
    }
    return true;
  }
}

// An inner loop has no error channel into NumPy: an internal failure inside
// it ends the process.
template <class Body>
[[gnu::always_inline]] inline void cannot_unwind(Body&& body) noexcept {
  try {
    body();
  } catch (const Panic& failure) {
    std::fprintf(stderr, "%s at %s:%u\n", failure.message().c_str(), failure.where().file_name(),
                 static_cast<unsigned>(failure.where().line()));
    abort_with_message("panic in a function that cannot unwind");
  } catch (...) {
    abort_with_message("panic in a function that cannot unwind");
  }
}

// Adapts an ElementKernel to the frames' call form with a fixed environment.
template <class In, class Out, ElementKernel<In, Out> Kernel>
struct KernelCall {
  const void* environment;
  bool operator()(const SliceOrScalar<In>* operands, std::size_t count, OutputVector<Out>& out) const {
    return Kernel(environment, operands, count, out);
  }
};

}  // namespace tembrolix
