// The three search functions on plain arrays, as the Python binding calls
// them: a tolerance of 0 runs the exact search on order keys, any other
// (0 < ct < 1, the effective tolerance) the tolerant one. Only tolerant
// classes and tolerant index_of poll; they give no value when the poll says
// stop.
#pragma once

#include <optional>
#include <span>

#include "exact_search.hpp"
#include "tolerant_search.hpp"

namespace tembrolix {

MaskVector search_firsts(std::span<const float16> x, double ct);
MaskVector search_firsts(std::span<const float> x, double ct);
MaskVector search_firsts(std::span<const double> x, double ct);

std::optional<PositionVector> search_classes(std::span<const float16> x, double ct, const SignalPoll& poll);
std::optional<PositionVector> search_classes(std::span<const float> x, double ct, const SignalPoll& poll);
std::optional<PositionVector> search_classes(std::span<const double> x, double ct, const SignalPoll& poll);

std::optional<PositionVector> search_index_of(std::span<const float16> x, std::span<const float16> y, double ct,
                                              const SignalPoll& poll);
std::optional<PositionVector> search_index_of(std::span<const float> x, std::span<const float> y, double ct,
                                              const SignalPoll& poll);
std::optional<PositionVector> search_index_of(std::span<const double> x, std::span<const double> y, double ct,
                                              const SignalPoll& poll);

}  // namespace tembrolix
