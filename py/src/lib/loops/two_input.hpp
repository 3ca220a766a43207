// Two-input loops (x, y -> z), the tolerant comparisons (x, y, ct -> bool) and
// the tolerant two-input loops of remainder, gcd and lcm (x, y, ct -> z). Each
// call chooses its path once, before it allocates anything: element by element
// when the output feeds the first input (NumPy's accumulate and innermost-axis
// reduce), chunked otherwise.
#pragma once

#include <cstdint>

#include "loops/frame.hpp"

namespace tembrolix {

namespace loop_detail {

// The lcm loops store magnitudes. Floats lose their sign bit (a NaN keeps its
// payload); an int64 -2^63 has no magnitude in int64 and becomes 0 and a
// failure.
template <class T>
bool make_magnitudes(OutputVector<T>& results) {
  bool valid = true;
  if constexpr (std::is_same_v<T, std::int64_t>) {
    for (std::int64_t& r : results) {
      if (r == INT64_MIN) {
        r = 0;
        valid = false;
      } else if (r < 0) {
        r = -r;
      }
    }
  } else {
    using Bits = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                    std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
    constexpr Bits magnitude_mask = static_cast<Bits>(~(Bits{1} << (8 * sizeof(T) - 1)));
    for (T& r : results) {
      Bits b;
      std::memcpy(&b, &r, sizeof(T));
      b &= magnitude_mask;
      std::memcpy(&r, &b, sizeof(T));
    }
  }
  return valid;
}

}  // namespace loop_detail

// args: x, y, z. The kernel receives [x, y]; a call that is one chunk lying
// where the kernel can read and write it calls the kernel once, with no frame.
// `Quiet`, where given, is the kernel's quiet domain (frame.hpp).
template <class T, ElementKernel<T> Kernel, int Flag = FE_INVALID, class Quiet = NoQuietDomain>
void two_input_loop(char** args, const std::intptr_t* dimensions, const std::intptr_t* steps, void*) {
  const auto n = static_cast<std::size_t>(dimensions[0]);
  if (n == 0) return;
  cannot_unwind([&] {
    const bool feeds = output_feeds_first_input(args, steps, 2);
    StatusFlagReport<T> report(!feeds && inputs_in_quiet_domain<Quiet, T, 2>(args, steps, n));
    KernelCall<T, T, Kernel> call{&empty_environment};
    if (!feeds && loop_detail::is_single_direct_chunk<T, T, 2>({args[0], args[1]}, {steps[0], steps[1]}, args[2],
                                                              steps[2], n)) {
      report.finish(loop_detail::run_single_direct_chunk<T, T, 2>({args[0], args[1]}, {steps[0], steps[1]}, args[2], n,
                                                                  call),
                    Flag);
      return;
    }
    const bool valid = loop_detail::run_on_path<T, T, 2>(feeds, {args[0], args[1]}, {steps[0], steps[1]}, args[2],
                                                         steps[2], n,
                                                         [&](auto& frame) { return frame.run(0, n, call); });
    report.finish(valid, Flag);
  });
}

// args: x, y, ct, out (bool). The kernel receives [x, y] and the effective
// tolerance; its results are bytes of 0 or 1, stored as they are.
template <class T, ElementKernel<T, bool> Kernel, int Flag = FE_INVALID>
void comparison_loop(char** args, const std::intptr_t* dimensions, const std::intptr_t* steps, void*) {
  const auto n = static_cast<std::size_t>(dimensions[0]);
  if (n == 0) return;
  cannot_unwind([&] {
    StatusFlagReport<T> report;
    const bool valid = loop_detail::run_on_path<T, bool, 2>(
        output_feeds_first_input(args, steps, 3), {args[0], args[1]}, {steps[0], steps[1]}, args[3], steps[3], n,
        [&](auto& frame) {
          return for_each_tolerance_run(args[2], steps[2], n,
                                        [&](std::size_t start, std::size_t len, const double* tolerance) {
                                          KernelCall<T, bool, Kernel> call{tolerance};
                                          return frame.run(start, len, call);
                                        });
        });
    report.finish(valid, Flag);
  });
}

// What distinguishes remainder, gcd and lcm: remainder hands its kernel the
// divisor (the second input) first; lcm stores the magnitude of each result.
struct TolerantTwoInput {
  bool divisor_first = false;
  bool absolute_value = false;
};

// args: x, y, ct, out.
template <class T, ElementKernel<T> Kernel, int Flag, TolerantTwoInput Options = TolerantTwoInput{}>
void tolerant_two_input_loop(char** args, const std::intptr_t* dimensions, const std::intptr_t* steps, void*) {
  const auto n = static_cast<std::size_t>(dimensions[0]);
  if (n == 0) return;
  cannot_unwind([&] {
    StatusFlagReport<T> report;
    constexpr std::size_t first = Options.divisor_first ? 1 : 0;
    constexpr std::size_t second = 1 - first;
    const bool valid = loop_detail::run_on_path<T, T, 2>(
        output_feeds_first_input(args, steps, 3), {args[first], args[second]}, {steps[first], steps[second]},
        args[3], steps[3], n, [&](auto& frame) {
          return for_each_tolerance_run(
              args[2], steps[2], n, [&](std::size_t start, std::size_t len, const double* tolerance) {
                auto call = [tolerance](const SliceOrScalar<T>* operands, std::size_t count, OutputVector<T>& out) {
                  const bool ok = Kernel(tolerance, operands, count, out);
                  if constexpr (Options.absolute_value) return loop_detail::make_magnitudes(out) && ok;
                  return ok;
                };
                return frame.run(start, len, call);
              });
        });
    report.finish(valid, Flag);
  });
}

}  // namespace tembrolix
