// The frame of the split-parts drivers: chunks of at most 4096 positions,
// each split into a slice of real and a slice of imaginary parts (a
// broadcast value into copies), the chunk's core and redo, and the NaN rule
// once over everything the call appended.
#pragma once

#include <algorithm>
#include <complex>
#include <cstddef>

#include "complex/split_parts.hpp"
#include "slice/kernel_frame.hpp"

namespace tembrolix::split_driver {

// Positions [start, start + m) of a complex operand as two part slices.
template <class T>
void split(const SliceOrScalar<std::complex<T>>& operand, std::size_t start, std::size_t m, OutputVector<T>& re,
           OutputVector<T>& im) {
  re.clear();
  im.clear();
  T* r = re.append(m);
  T* i = im.append(m);
  if (operand.is_scalar()) {
    const T vr = operand.value.real();
    const T vi = operand.value.imag();
    std::fill(r, r + m, vr);
    std::fill(i, i + m, vi);
    return;
  }
  const std::complex<T>* z = operand.sub(start, m).data;
  for (std::size_t j = 0; j < m; ++j) {
    r[j] = z[j].real();
    i[j] = z[j].imag();
  }
}

// Scratch of one call, reused by its chunks; `out` is the caller's vector.
template <class T>
struct Chunk {
  explicit Chunk(OutputVector<std::complex<T>>& o) : out(o) {}
  OutputVector<T> re, im, first, second, negated;
  PartsScratch<T> scratch;
  std::size_t m = 0;
  OutputVector<std::complex<T>>& out;
};

// `chunk(c)` computes c.m results from c.re and c.im and appends them to c.out.
template <class T, class F>
bool run_unary(const SliceOrScalar<std::complex<T>>* operands, std::size_t count,
               OutputVector<std::complex<T>>& out, F chunk) {
  const std::size_t start = out.size();
  out.reserve(start + count);
  Chunk<T> c(out);
  for (std::size_t k = 0; k < count; k += chunk_size) {
    c.m = std::min(chunk_size, count - k);
    split(operands[0], k, c.m, c.re, c.im);
    c.first.clear();
    c.second.clear();
    chunk(c);
  }
  return nan_rule(out.data() + start, operands, 1, count);
}

}  // namespace tembrolix::split_driver
