// One-input loops (x -> y): the elementary real and complex functions, absolute
// and angle of a complex input with a real output, and the tolerant floor and
// ceiling (x, ct -> y), whose tolerance input reaches the kernel as its
// environment. The one-input loops always run the chunked frame.
#pragma once

#include "loops/frame.hpp"
#include "loops/short_quiet.hpp"

namespace tembrolix {

// args: x, y. Every call runs the chunked frame or its one-chunk shortcut; a kernel failure raises Flag
// once at the end of the call.
// `Rule`, where given, is the kernel's element rule for the element pass of
// frame.hpp (strided operands and short runs). A call that is one chunk
// lying where the kernel can read and write it calls the kernel once, with no
// frame.
// `Quiet`, where given, is the kernel's quiet domain (frame.hpp).
template <class In, class Out, ElementKernel<In, Out> Kernel, int Flag = FE_INVALID, class Rule = NoElementRule,
          class Quiet = NoQuietDomain>
void one_input_loop(char** args, const std::intptr_t* dimensions, const std::intptr_t* steps, void*) {
  const auto n = static_cast<std::size_t>(dimensions[0]);
  if (n == 0) return;
  if constexpr (std::is_same_v<In, Out> && loop_detail::has_element_rule<Rule> && !std::is_same_v<Quiet, NoQuietDomain>) {
    if (loop_detail::run_short_quiet<In, Rule, Quiet, 1>(args, steps, n)) return;
  }
  cannot_unwind([&] {
    StatusFlagReport<In, Out> report(inputs_in_quiet_domain<Quiet, In, 1>(args, steps, n));
    if constexpr (loop_detail::has_element_rule<Rule>) {
      if (loop_detail::takes_element_pass<In, Out, 1>({args[0]}, {steps[0]}, args[1], steps[1], n)) {
        report.finish(loop_detail::run_element_pass<In, Out, Rule, 1>({args[0]}, {steps[0]}, args[1], steps[1], n),
                      Flag);
        return;
      }
    }
    KernelCall<In, Out, Kernel> call{&empty_environment};
    if (loop_detail::is_single_direct_chunk<In, Out, 1>({args[0]}, {steps[0]}, args[1], steps[1], n)) {
      report.finish(loop_detail::run_single_direct_chunk<In, Out, 1>({args[0]}, {steps[0]}, args[1], n, call), Flag);
      return;
    }
    bool valid;
    {
      ChunkedFrame<In, Out, 1> frame({args[0]}, {steps[0]}, args[1], steps[1], n);
      valid = frame.run(0, n, call);
    }
    report.finish(valid, Flag);
  });
}

// args: x, ct, y. The kernel receives the address of the effective tolerance.
// With two inputs, floor and ceil have an accumulate and a reduce in NumPy,
// whose output feeds the first input: such a call goes element by element.
template <class T, ElementKernel<T> Kernel, int Flag = FE_INVALID>
void tolerant_one_input_loop(char** args, const std::intptr_t* dimensions, const std::intptr_t* steps, void*) {
  const auto n = static_cast<std::size_t>(dimensions[0]);
  if (n == 0) return;
  cannot_unwind([&] {
    StatusFlagReport<T> report;
    const bool valid = loop_detail::run_on_path<T, T, 1>(
        output_feeds_first_input(args, steps, 2), {args[0]}, {steps[0]}, args[2], steps[2], n, [&](auto& frame) {
          return for_each_tolerance_run(args[1], steps[1], n,
                                        [&](std::size_t start, std::size_t len, const double* tolerance) {
                                          KernelCall<T, T, Kernel> call{tolerance};
                                          return frame.run(start, len, call);
                                        });
        });
    report.finish(valid, Flag);
  });
}

}  // namespace tembrolix
