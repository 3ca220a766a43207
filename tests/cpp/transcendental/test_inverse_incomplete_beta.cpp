// The inverse incomplete beta kernels with shapes shared by every position
// (the call a distribution's quantile makes), which refine the positions of
// a block side by side: their values must be the one-by-one core's, bit for
// bit, over shapes and probabilities that take every branch of the core.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "transcendental/incomplete_beta.hpp"

using namespace tembrolix;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Probabilities across (0, 1) and at its hard places: the ends, tails down
// to the subnormals, both sides of the floor below which the mirrored
// problem is not taken, next to 1, and values outside the domain. More than
// one block of positions.
std::vector<double> probabilities() {
  std::vector<double> p = {0.0,     -0.0,    1.0,     0.5,     nan,      -0.25,   1.5,    inf,
                           5e-324,  1e-310,  1e-300,  1e-200,   1e-100,  1e-30,  0x1p-24,
                           0x1.fffffffffffffp-25, 0x1.0000000000001p-24, 1e-8, 1 - 0x1p-53, 1 - 1e-12, 1 - 1e-8};
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 300; ++i) p.push_back(unit(rng));
  for (int i = 0; i < 150; ++i) p.push_back(std::pow(10.0, -300.0 * unit(rng)));
  for (int i = 0; i < 80; ++i) p.push_back(1.0 - std::pow(10.0, -16.0 * unit(rng)));
  return p;
}

bool same_bits(double u, double v) { return std::memcmp(&u, &v, sizeof u) == 0 || (u != u && v != v); }

TEST(BetaincinvSharedShapes, GivesTheCoreBits) {
  const double shapes[][2] = {
      {2, 4.5},     {4.5, 2},   {2.5, 7},   {1, 1},        {0.5, 0.5},   {0.5, 2.25},   {2.25, 0.5},
      {0.1, 0.1},   {1e-3, 5},  {5, 1e-3},  {1e-300, 1},   {1, 50},      {50, 1},       {15, 15},
      {100, 200},   {1e3, 1e3}, {0.7, 30},  {30, 0.7},     {1e5, 3},     {3, 1e5},      {0x1p36, 0.5},
      {0.5, 0x1p40},  {3, 1e20},  {149.0475358953669, 4.6721934855707525}, {0, 1},      {1, -1},       {inf, 2},
      {nan, 2},
  };
  const std::vector<double> p = probabilities();
  const std::vector<float> p32(p.begin(), p.end());
  for (const auto& s : shapes) {
    const double a = s[0], b = s[1];
    // The whole grid, and short slices, whose few positions go one by one.
    for (const auto& [first, count] : {std::pair<std::size_t, std::size_t>{0, p.size()}, {40, 1}, {45, 3}, {50, 5}}) {
      const SliceOrScalar<double> ops[3] = {SliceOrScalar<double>::scalar(a), SliceOrScalar<double>::scalar(b),
                                            SliceOrScalar<double>::slice(p.data() + first, count)};
      OutputVector<double> out;
      betaincinv_kernel_float64(nullptr, ops, count, out);
      ASSERT_EQ(out.size(), count);
      for (std::size_t i = 0; i < count; ++i) {
        const double want = betaincinv_core(a, b, p[first + i]);
        EXPECT_TRUE(same_bits(out[i], want)) << a << " " << b << " " << p[first + i] << ": " << out[i] << " vs " << want;
      }
    }
    const float a32 = static_cast<float>(a), b32 = static_cast<float>(b);
    const SliceOrScalar<float> ops32[3] = {SliceOrScalar<float>::scalar(a32), SliceOrScalar<float>::scalar(b32),
                                           SliceOrScalar<float>::slice(p32.data(), p32.size())};
    OutputVector<float> out32;
    betaincinv_kernel_float32(nullptr, ops32, p32.size(), out32);
    for (std::size_t i = 0; i < p32.size(); ++i) {
      const float want = static_cast<float>(betaincinv_core(a32, b32, p32[i]));
      EXPECT_TRUE(std::memcmp(&out32[i], &want, sizeof want) == 0 || (want != want && out32[i] != out32[i]))
          << a32 << " " << b32 << " " << p32[i];
    }
  }
}

}  // namespace
