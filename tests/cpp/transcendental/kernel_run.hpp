// Runs a one-operand element kernel over a vector, as a loop would, and
// returns its results with the kernel's flag.
#pragma once

#include <utility>
#include <vector>

#include "slice/kernel_frame.hpp"

namespace tembrolix::test {

template <class T>
using Kernel = bool (*)(const void*, const SliceOrScalar<T>*, std::size_t, OutputVector<T>&);

template <class T>
std::pair<std::vector<T>, bool> run(Kernel<T> kernel, const std::vector<T>& x) {
  OutputVector<T> out;
  const SliceOrScalar<T> operand = SliceOrScalar<T>::slice(x.data(), x.size());
  const bool flag = kernel(nullptr, &operand, x.size(), out);
  return {std::vector<T>(out.begin(), out.end()), flag};
}

}  // namespace tembrolix::test
