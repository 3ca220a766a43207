#include "search.hpp"

#include <chrono>

namespace tembrolix {

std::uint64_t search_hash_seed() {
  // Drawn once per process from the load address (randomised by the system)
  // and the clock, through one round of the splitmix64 finaliser.
  static const std::uint64_t seed = [] {
    static const char anchor = 0;
    std::uint64_t z = reinterpret_cast<std::uintptr_t>(&anchor) ^
                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                      0x9e3779b97f4a7c15u;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }();
  return seed;
}

MaskVector first_mask(PositionVector&& class_ids, std::size_t start) {
  const PositionVector ids = std::move(class_ids);
  MaskVector mask = search_result<MaskVector>(ids.size());
  bool* out = mask.append(ids.size());
  for (std::size_t k = 0; k < ids.size(); ++k) out[k] = static_cast<std::size_t>(ids[k]) == start + k;
  return mask;
}

PairVector16 order_key_pairs_float16(std::span<const float16> x, std::uint32_t start) {
  return order_key_pairs<float16, std::uint32_t>(x, start);
}
PairVector32 order_key_pairs_float32(std::span<const float> x, std::uint32_t start) {
  return order_key_pairs<float, std::uint32_t>(x, start);
}
PairVector64 order_key_pairs_float64(std::span<const double> x, std::uint32_t start) {
  return order_key_pairs<double, std::uint32_t>(x, start);
}
void sort_key_index_pairs_float16(PairVector16& pairs) { sort_key_index_pairs(pairs); }
void sort_key_index_pairs_float32(PairVector32& pairs) { sort_key_index_pairs(pairs); }
void sort_key_index_pairs_float64(PairVector64& pairs) { sort_key_index_pairs(pairs); }

MaskVector firsts_exact_float16(std::span<const std::uint16_t> keys) { return firsts_exact(keys); }
MaskVector firsts_exact_float32(std::span<const std::uint32_t> keys) { return firsts_exact(keys); }
MaskVector firsts_exact_float64(std::span<const std::uint64_t> keys) { return firsts_exact(keys); }
PositionVector classes_exact_float16(std::span<const std::uint16_t> keys) { return classes_exact(keys); }
PositionVector classes_exact_float32(std::span<const std::uint32_t> keys) { return classes_exact(keys); }
PositionVector classes_exact_float64(std::span<const std::uint64_t> keys) { return classes_exact(keys); }
PositionVector index_of_exact_float16(std::span<const float16> x, std::span<const float16> y) {
  return index_of_exact(x, y);
}
PositionVector index_of_exact_float32(std::span<const float> x, std::span<const float> y) {
  return index_of_exact(x, y);
}
PositionVector index_of_exact_float64(std::span<const double> x, std::span<const double> y) {
  return index_of_exact(x, y);
}

std::optional<PositionVector> tolerant_class_ids_float16(std::span<const float16> x, double ct,
                                                         const SignalPoll* poll) {
  return tolerant_class_ids(x, ct, poll);
}
std::optional<PositionVector> tolerant_class_ids_float32(std::span<const float> x, double ct, const SignalPoll* poll) {
  return tolerant_class_ids(x, ct, poll);
}
std::optional<PositionVector> tolerant_class_ids_float64(std::span<const double> x, double ct,
                                                         const SignalPoll* poll) {
  return tolerant_class_ids(x, ct, poll);
}
std::optional<PositionVector> index_of_tolerant_float16(std::span<const float16> x, std::span<const float16> y,
                                                        double ct, const SignalPoll* poll) {
  return index_of_tolerant(x, y, ct, poll);
}
std::optional<PositionVector> index_of_tolerant_float32(std::span<const float> x, std::span<const float> y, double ct,
                                                        const SignalPoll* poll) {
  return index_of_tolerant(x, y, ct, poll);
}
std::optional<PositionVector> index_of_tolerant_float64(std::span<const double> x, std::span<const double> y,
                                                        double ct, const SignalPoll* poll) {
  return index_of_tolerant(x, y, ct, poll);
}

namespace {

template <class T>
MaskVector firsts_any(std::span<const T> x, double ct) {
  if (ct == 0) {
    const WorkArray<OrderKey<T>> keys = order_keys(x);
    return firsts_exact(std::span<const OrderKey<T>>(keys.data(), keys.size()));
  }
  return tolerant_first_mask(x, ct);
}

template <class T>
std::optional<PositionVector> classes_any(std::span<const T> x, double ct, const SignalPoll& poll) {
  if (ct == 0) {
    const WorkArray<OrderKey<T>> keys = order_keys(x);
    return classes_exact(std::span<const OrderKey<T>>(keys.data(), keys.size()));
  }
  return tolerant_class_ids(x, ct, &poll);
}

template <class T>
std::optional<PositionVector> index_of_any(std::span<const T> x, std::span<const T> y, double ct,
                                           const SignalPoll& poll) {
  if (ct == 0) return index_of_exact(x, y);
  return index_of_tolerant(x, y, ct, &poll);
}

}  // namespace

MaskVector search_firsts(std::span<const float16> x, double ct) { return firsts_any(x, ct); }
MaskVector search_firsts(std::span<const float> x, double ct) { return firsts_any(x, ct); }
MaskVector search_firsts(std::span<const double> x, double ct) { return firsts_any(x, ct); }

std::optional<PositionVector> search_classes(std::span<const float16> x, double ct, const SignalPoll& poll) {
  return classes_any(x, ct, poll);
}
std::optional<PositionVector> search_classes(std::span<const float> x, double ct, const SignalPoll& poll) {
  return classes_any(x, ct, poll);
}
std::optional<PositionVector> search_classes(std::span<const double> x, double ct, const SignalPoll& poll) {
  return classes_any(x, ct, poll);
}

std::optional<PositionVector> search_index_of(std::span<const float16> x, std::span<const float16> y, double ct,
                                              const SignalPoll& poll) {
  return index_of_any(x, y, ct, poll);
}
std::optional<PositionVector> search_index_of(std::span<const float> x, std::span<const float> y, double ct,
                                              const SignalPoll& poll) {
  return index_of_any(x, y, ct, poll);
}
std::optional<PositionVector> search_index_of(std::span<const double> x, std::span<const double> y, double ct,
                                              const SignalPoll& poll) {
  return index_of_any(x, y, ct, poll);
}

}  // namespace tembrolix
