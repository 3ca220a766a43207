// Three-input loops (a, b, x -> y): betainc and betaincinv. Like the two-input
// loops, a call whose output feeds its first input goes element by element,
// so that y[i] = f(y[i - 1], b[i], x[i]); every other call is chunked.
#pragma once

#include "loops/frame.hpp"

namespace tembrolix {

// args: a, b, x, y. The kernel receives [a, b, x].
template <class T, ElementKernel<T> Kernel, int Flag = FE_INVALID>
void three_input_loop(char** args, const std::intptr_t* dimensions, const std::intptr_t* steps, void*) {
  const auto n = static_cast<std::size_t>(dimensions[0]);
  if (n == 0) return;
  cannot_unwind([&] {
    StatusFlagReport<T> report;
    const bool valid = loop_detail::run_on_path<T, T, 3>(
        output_feeds_first_input(args, steps, 3), {args[0], args[1], args[2]}, {steps[0], steps[1], steps[2]},
        args[3], steps[3], n, [&](auto& frame) {
          KernelCall<T, T, Kernel> call{&empty_environment};
          return frame.run(0, n, call);
        });
    report.finish(valid, Flag);
  });
}

}  // namespace tembrolix
