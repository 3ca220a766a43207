// Runs a table of cases through a chunk kernel in every operand case: slice
// and slice over the whole table, then per row slice and scalar, scalar and
// slice, scalar and scalar (five positions each). Results are compared bit
// for bit, any NaN matching any NaN.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "slice/kernel_frame.hpp"

namespace tembrolix::testing {

template <class T>
bool same_value(T a, T b) {
  if constexpr (std::is_same_v<T, complex64> || std::is_same_v<T, complex128>) {
    return same_value(a.real(), b.real()) && same_value(a.imag(), b.imag());
  } else if constexpr (std::is_floating_point_v<T> || std::is_same_v<T, float16>) {
    if (a != a || b != b) return a != a && b != b;
    unsigned char ba[sizeof(T)], bb[sizeof(T)];
    std::memcpy(ba, &a, sizeof(T));
    std::memcpy(bb, &b, sizeof(T));
    return std::memcmp(ba, bb, sizeof(T)) == 0;
  } else {
    return a == b;
  }
}

template <class T>
std::string show(T v) {
  std::ostringstream s;
  s.precision(17);
  if constexpr (std::is_same_v<T, complex64> || std::is_same_v<T, complex128>)
    s << "(" << v.real() << ", " << v.imag() << ")";
  else if constexpr (std::is_same_v<T, float16>)
    s << static_cast<float>(v);
  else
    s << +v;
  return s.str();
}

template <class In, class Out>
struct BinaryCase {
  In x;  // operand 1
  In y;  // operand 2
  Out expected;
  bool flag = true;
};

template <class In, class Out>
using BinaryKernel = bool (*)(const void*, const SliceOrScalar<In>*, std::size_t, OutputVector<Out>&);

template <class In, class Out>
void expect_binary(BinaryKernel<In, Out> kernel, double ct, const std::vector<BinaryCase<In, Out>>& cases,
                   const char* name) {
  std::vector<In> xs, ys;
  bool all_flags = true;
  for (const auto& c : cases) {
    xs.push_back(c.x);
    ys.push_back(c.y);
    all_flags &= c.flag;
  }
  {
    SliceOrScalar<In> ops[2] = {SliceOrScalar<In>::slice(xs.data(), xs.size()),
                                SliceOrScalar<In>::slice(ys.data(), ys.size())};
    OutputVector<Out> out;
    const bool flag = kernel(&ct, ops, cases.size(), out);
    ASSERT_EQ(out.size(), cases.size());
    EXPECT_EQ(flag, all_flags) << name << " slice-slice, ct " << ct;
    for (std::size_t i = 0; i < cases.size(); ++i)
      EXPECT_TRUE(same_value(out[i], cases[i].expected))
          << name << "(" << show(cases[i].x) << ", " << show(cases[i].y) << ") ct " << ct << " slice-slice: got "
          << show(out[i]) << ", expected " << show(cases[i].expected);
  }
  constexpr std::size_t n = 5;
  for (const auto& c : cases) {
    const std::vector<In> x5(n, c.x), y5(n, c.y);
    const SliceOrScalar<In> xs5 = SliceOrScalar<In>::slice(x5.data(), n), xv = SliceOrScalar<In>::scalar(c.x);
    const SliceOrScalar<In> ys5 = SliceOrScalar<In>::slice(y5.data(), n), yv = SliceOrScalar<In>::scalar(c.y);
    const SliceOrScalar<In> forms[3][2] = {{xs5, yv}, {xv, ys5}, {xv, yv}};
    const char* form_names[3] = {"slice-scalar", "scalar-slice", "scalar-scalar"};
    for (int f = 0; f < 3; ++f) {
      OutputVector<Out> out;
      out.push_back(cases.front().expected);  // earlier contents stay untouched
      const bool flag = kernel(&ct, forms[f], n, out);
      ASSERT_EQ(out.size(), n + 1);
      EXPECT_TRUE(same_value(out[0], cases.front().expected));
      EXPECT_EQ(flag, c.flag) << name << "(" << show(c.x) << ", " << show(c.y) << ") " << form_names[f];
      for (std::size_t i = 1; i <= n; ++i)
        EXPECT_TRUE(same_value(out[i], c.expected))
            << name << "(" << show(c.x) << ", " << show(c.y) << ") ct " << ct << " " << form_names[f] << ": got "
            << show(out[i]) << ", expected " << show(c.expected);
    }
  }
}

template <class T>
struct UnaryCase {
  T x;
  T expected;
};

template <class T>
void expect_unary(BinaryKernel<T, T> kernel, double ct, const std::vector<UnaryCase<T>>& cases, const char* name) {
  std::vector<T> xs;
  for (const auto& c : cases) xs.push_back(c.x);
  {
    SliceOrScalar<T> op = SliceOrScalar<T>::slice(xs.data(), xs.size());
    OutputVector<T> out;
    EXPECT_TRUE(kernel(&ct, &op, cases.size(), out)) << name;
    ASSERT_EQ(out.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
      EXPECT_TRUE(same_value(out[i], cases[i].expected))
          << name << "(" << show(cases[i].x) << ") ct " << ct << " slice: got " << show(out[i]) << ", expected "
          << show(cases[i].expected);
  }
  for (const auto& c : cases) {
    SliceOrScalar<T> op = SliceOrScalar<T>::scalar(c.x);
    OutputVector<T> out;
    EXPECT_TRUE(kernel(&ct, &op, 3, out)) << name;
    ASSERT_EQ(out.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_TRUE(same_value(out[i], c.expected))
          << name << "(" << show(c.x) << ") ct " << ct << " scalar: got " << show(out[i]) << ", expected "
          << show(c.expected);
  }
}

}  // namespace tembrolix::testing

namespace tembrolix::testing {

// Random values with the hard places mixed in: zeros of both signs,
// subnormals, infinities, NaN, huge and tiny magnitudes, near neighbours.
template <class T>
std::vector<T> awkward_values(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  const T specials[] = {T(0), T(-0.0), std::numeric_limits<T>::denorm_min(), -std::numeric_limits<T>::denorm_min(),
                        std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity(),
                        std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::max(),
                        -std::numeric_limits<T>::max(), T(1), T(-1), T(2.5), T(0.5)};
  std::vector<T> v;
  std::uniform_real_distribution<double> unit(-1, 1);
  while (v.size() < n) {
    switch (rng() % 4) {
      case 0: v.push_back(specials[rng() % std::size(specials)]); break;
      case 1: v.push_back(T(unit(rng) * std::ldexp(1.0, static_cast<int>(rng() % 60) - 30))); break;
      case 2: v.push_back(v.empty() ? T(1) : std::nextafter(v.back(), T(rng() % 2 ? 1e30 : -1e30))); break;
      default: v.push_back(T(static_cast<double>(static_cast<std::int64_t>(rng() % 2001) - 1000) / 8)); break;
    }
  }
  return v;
}

// A chunk over slices and broadcast values gives, at every position, what a
// one-position call gives: lanes, blocks and tail compute the same rule.
template <class In, class Out, std::size_t Arity>
void expect_chunk_matches_positions(BinaryKernel<In, Out> kernel, double ct, const std::vector<In> (&values)[Arity],
                                    const char* name) {
  const std::size_t n = values[0].size();
  for (unsigned scalar_mask = 0; scalar_mask < (1u << Arity); ++scalar_mask) {
    SliceOrScalar<In> ops[Arity];
    for (std::size_t k = 0; k < Arity; ++k)
      ops[k] = (scalar_mask >> k) & 1 ? SliceOrScalar<In>::scalar(values[k][n / 2])
                                      : SliceOrScalar<In>::slice(values[k].data(), n);
    OutputVector<Out> chunk;
    const bool chunk_flag = kernel(&ct, ops, n, chunk);
    ASSERT_EQ(chunk.size(), n);
    bool flags = true;
    for (std::size_t i = 0; i < n; ++i) {
      SliceOrScalar<In> one[Arity];
      for (std::size_t k = 0; k < Arity; ++k) one[k] = SliceOrScalar<In>::scalar(ops[k].at(i));
      OutputVector<Out> single;
      flags &= kernel(&ct, one, 1, single);
      ASSERT_TRUE(same_value(chunk[i], single[0]))
          << name << " ct " << ct << " position " << i << " operand case " << scalar_mask << ": chunk "
          << show(chunk[i]) << ", alone " << show(single[0]) << " for " << show(ops[0].at(i))
          << (Arity > 1 ? ", " + show(ops[Arity - 1].at(i)) : std::string());
    }
    EXPECT_EQ(chunk_flag, flags) << name << " ct " << ct;
  }
}

}  // namespace tembrolix::testing
