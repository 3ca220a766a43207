// The add, multiply, fmax and fmin loops (x, y -> z). Like every two-input
// loop they run chunked, or element by element when the output feeds the
// first input; the real and int64 loops take the reduce and accumulate path
// instead when, in that layout, the second input has a stride.
#pragma once

#include <type_traits>

#include "loops/reduce_accumulate.hpp"
#include "loops/short_quiet.hpp"
#include "loops/two_input.hpp"

namespace tembrolix {

// No reduce and accumulate path (the complex add and multiply loops).
struct NoReduction {};

namespace loop_detail {

template <class T, AddMulKernel<T> Kernel>
struct AddMulCall {
  bool operator()(const SliceOrScalar<T>* operands, std::size_t count, OutputVector<T>& out) const {
    Kernel(operands, count, out);
    return true;
  }
};

// The kernels of these loops read each position once, before they write its
// result, so an input lying exactly on the output (NumPy's reduce over an
// outer axis adds each row into the accumulator row) shares its memory with
// the results instead of going through the scratch.
template <class T, class Reduction, int Flag, class Rule, class Quiet, class Call>
void reducible_two_input_loop(char** args, const std::intptr_t* dimensions, const std::intptr_t* steps,
                              Call call) {
  const auto n = static_cast<std::size_t>(dimensions[0]);
  if (n == 0) return;
  // The int64 kernels of these loops are integer arithmetic alone: they
  // cannot touch the floating-point status, so their report has nothing to
  // save or clear (two status-register reads less a call: a tenth of a
  // 100-element row of a reduction along rows).
  constexpr bool integer = std::is_integral_v<T>;
  // One chunk of contiguous aligned runs, the commonest call past the short
  // ones, is tested for first and taken straight to the kernel, past the
  // tests of the other layouts: 15-20 ns less a call of 1000 float64 elements
  // when the call follows other code, as it always does inside NumPy. No
  // other path takes such a call: the output of the reduce and accumulate
  // layouts lies partly over the first input.
  if (n > quiet_lanes_run &&
      is_single_direct_chunk<T, T, 2>({args[0], args[1]}, {steps[0], steps[1]}, args[2], steps[2], n, true)) {
    cannot_unwind([&] {
      StatusFlagReport<T> report(integer);
      report.finish(run_single_direct_chunk<T, T, 2>({args[0], args[1]}, {steps[0], steps[1]}, args[2], n, call), Flag);
    });
    return;
  }
  const bool feeds = output_feeds_first_input(args, steps, 2);
  if constexpr (has_element_rule<Rule> && !std::is_same_v<Quiet, NoQuietDomain>) {
    if (!feeds && n <= quiet_lanes_run && run_short_quiet<T, Rule, Quiet, 2>(args, steps, n)) return;
  }
  cannot_unwind([&] {
    StatusFlagReport<T> report(integer || (!feeds && inputs_in_quiet_domain<Quiet, T, 2>(args, steps, n)));
    if constexpr (!std::is_same_v<Reduction, NoReduction>) {
      if (feeds && steps[1] != 0) {
        reduce_accumulate_path<T, Reduction>(args, steps, n);
        report.finish(true, Flag);
        return;
      }
    }
    if constexpr (has_element_rule<Rule>) {
      if (!feeds && takes_element_pass<T, T, 2>({args[0], args[1]}, {steps[0], steps[1]}, args[2], steps[2], n)) {
        report.finish(run_element_pass<T, T, Rule, 2>({args[0], args[1]}, {steps[0], steps[1]}, args[2], steps[2], n),
                      Flag);
        return;
      }
    }
    if (!feeds && is_single_direct_chunk<T, T, 2>({args[0], args[1]}, {steps[0], steps[1]}, args[2], steps[2], n,
                                                  true)) {
      report.finish(run_single_direct_chunk<T, T, 2>({args[0], args[1]}, {steps[0], steps[1]}, args[2], n, call), Flag);
      return;
    }
    const bool valid = run_on_path<T, T, 2>(
        feeds, {args[0], args[1]}, {steps[0], steps[1]}, args[2], steps[2], n,
        [&](auto& frame) { return frame.run(0, n, call); }, true);
    report.finish(valid, Flag);
  });
}

}  // namespace loop_detail

// `Rule`, where given, is the kernel's element rule for the element pass of
// frame.hpp (strided operands and short runs); `Quiet` its quiet domain.
//
// add and multiply: an AddMulKernel, which cannot fail, so no flag is ever
// raised; overflow, inf - inf and int64 wrap-around pass silently.
template <class T, AddMulKernel<T> Kernel, class Reduction = NoReduction, class Rule = NoElementRule,
          class Quiet = NoQuietDomain>
void add_multiply_loop(char** args, const std::intptr_t* dimensions, const std::intptr_t* steps, void*) {
  loop_detail::reducible_two_input_loop<T, Reduction, FE_INVALID, Rule, Quiet>(args, dimensions, steps,
                                                                                loop_detail::AddMulCall<T, Kernel>{});
}

// fmax and fmin: an ElementKernel without parameters; Flag is FE_INVALID for
// the float loops and FE_OVERFLOW for int64 (their kernels never fail).
template <class T, ElementKernel<T> Kernel, int Flag, class Reduction, class Rule = NoElementRule,
          class Quiet = NoQuietDomain>
void fmax_fmin_loop(char** args, const std::intptr_t* dimensions, const std::intptr_t* steps, void*) {
  loop_detail::reducible_two_input_loop<T, Reduction, Flag, Rule, Quiet>(args, dimensions, steps,
                                                                         KernelCall<T, T, Kernel>{&empty_environment});
}

}  // namespace tembrolix
