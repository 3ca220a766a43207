// Three-input loops (a, b, x -> y): betainc and betaincinv. No element-by-
// element path: every call runs the chunked frame, reading each chunk's
// inputs before it stores that chunk's results.
#pragma once

#include "loops/frame.hpp"

namespace tembrolix {

// args: a, b, x, y. The kernel receives [a, b, x].
template <class T, ElementKernel<T> Kernel, int Flag = FE_INVALID>
void three_input_loop(char** args, const std::intptr_t* dimensions, const std::intptr_t* steps, void*) {
  const auto n = static_cast<std::size_t>(dimensions[0]);
  if (n == 0) return;
  cannot_unwind([&] {
    StatusFlagReport report;
    bool valid;
    {
      ChunkedFrame<T, T, 3> frame({args[0], args[1], args[2]}, {steps[0], steps[1], steps[2]}, args[3], steps[3], n);
      KernelCall<T, T, Kernel> call{&empty_environment};
      valid = frame.run(0, n, call);
    }
    report.finish(valid, Flag);
  });
}

}  // namespace tembrolix
