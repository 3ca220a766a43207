// polyval: Horner's rule over blocks of 32 items.
//
// Each block holds its 32 accumulators in vector registers and applies every
// coefficient in turn, so the coefficients are read once per block and the
// items once per call. The recurrence per item is exactly the scalar one,
// acc = fma(acc, x, c[k]) from the top coefficient down, so the result does
// not depend on the blocking or on the instruction set the clone runs on.
#include <algorithm>
#include <cmath>

#include "polynomial/polynomial.hpp"

namespace tembrolix {
namespace {

constexpr std::size_t block = 32;

// The highest index with a nonzero coefficient, or c.size() when there is
// none. NaN counts as nonzero, both zeros as zero.
template <class T>
std::size_t top_index(std::span<const T> c) {
  std::size_t t = c.size();
  while (t > 0 && c[t - 1] == T(0)) --t;
  return t == 0 ? c.size() : t - 1;
}

// Acc is the type the recurrence runs in: float for float16 items.
template <class Acc, class T>
[[gnu::always_inline]] inline void horner_block(const T* c, std::size_t top, const T* in, T* out) {
  Acc xs[block];
  Acc acc[block];
  const Acc lead = static_cast<Acc>(c[top]);
  for (std::size_t i = 0; i < block; ++i) {
    xs[i] = static_cast<Acc>(in[i]);
    acc[i] = lead;
  }
  for (std::size_t k = top; k-- > 0;) {
    const Acc ck = static_cast<Acc>(c[k]);
    for (std::size_t i = 0; i < block; ++i) acc[i] = std::fma(acc[i], xs[i], ck);
  }
  for (std::size_t i = 0; i < block; ++i) out[i] = static_cast<T>(acc[i]);
}

template <class Acc, class T>
[[gnu::always_inline]] inline void polyval_body(std::span<const T> c, std::span<T> x) {
  const std::size_t top = top_index(c);
  if (top == c.size()) {
    std::fill(x.begin(), x.end(), T(0));
    return;
  }
  T* data = x.data();
  const std::size_t n = x.size();
  const std::size_t full = n - n % block;
  for (std::size_t i = 0; i < full; i += block) horner_block<Acc>(c.data(), top, data + i, data + i);
  if (full < n) {
    // The tail goes through a zero-filled block of its own.
    T tail[block] = {};
    std::copy(data + full, data + n, tail);
    horner_block<Acc>(c.data(), top, tail, tail);
    std::copy(tail, tail + (n - full), data + full);
  }
}

}  // namespace

[[gnu::target_clones("default", "arch=x86-64-v3")]] void polyval_kernel_float16(std::span<const float16> c,
                                                                               std::span<float16> x) {
  polyval_body<float>(c, x);
}

[[gnu::target_clones("default", "arch=x86-64-v3")]] void polyval_kernel_float32(std::span<const float> c,
                                                                               std::span<float> x) {
  polyval_body<float>(c, x);
}

[[gnu::target_clones("default", "arch=x86-64-v3")]] void polyval_kernel_float64(std::span<const double> c,
                                                                               std::span<double> x) {
  polyval_body<double>(c, x);
}

}  // namespace tembrolix
