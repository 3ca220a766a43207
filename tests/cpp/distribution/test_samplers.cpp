// The samplers: sample_fill against repeated sample_one on one generator,
// the number of draws the simple paths take, and the values at the edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "distribution/samplers.hpp"

namespace tembrolix::distribution {
namespace {

std::vector<Distribution> every_kind() {
  return {new_normal(1, 2).value,        new_uniform(-1, 3).value,        new_beta(2, 0.5).value,
          new_beta(0.001, 0.001).value,  new_cauchy(1, 2).value,          new_exponential(2).value,
          new_fisher(3, 0.4).value,      new_gamma(0.3, 2).value,         new_gamma(5, 2).value,
          new_inverse_gamma(3, 2).value, new_laplace(1, 2).value,         new_logistic(1, 2).value,
          new_log_normal(0.5, 2).value,  new_student_t(3).value,          new_weibull(0.5, 3).value,
          new_binomial(20, 0.3).value,   new_binomial(1000, 0.7).value,   new_binomial(0, 0.5).value,
          new_poisson(3).value,          new_poisson(30).value,           new_poisson(0).value};
}

std::uint64_t bits(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

// Every kind but normal: the array is the sequence of single values, and
// both leave the generator at the same place.
TEST(Samplers, FillDrawsLikeRepeatedSingleValues) {
  for (const Distribution& d : every_kind()) {
    if (d.kind == DistributionKind::normal) continue;
    for (std::size_t count : {1, 7, 300, 1000}) {
      SampleRng a = SampleRng::from_seed(5), b = SampleRng::from_seed(5);
      std::vector<double> filled(count);
      sample_fill(d, a, filled.data(), count);
      for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(bits(filled[i]), bits(sample_one(d, b))) << "kind " << static_cast<int>(d.kind) << " at " << i;
      EXPECT_EQ(a.draw_u64(), b.draw_u64());
    }
  }
}

// normal fills pairs from two draws: cosine then sine, M = sd sqrt(-2 ln U1).
TEST(Samplers, NormalFillUsesBothValuesOfAPair) {
  const Distribution d = new_normal(1, 2).value;
  for (std::size_t count : {1, 2, 9, 512, 513}) {
    SampleRng a = SampleRng::from_seed(9), b = SampleRng::from_seed(9);
    std::vector<double> filled(count);
    sample_fill(d, a, filled.data(), count);
    for (std::size_t i = 0; i < count; i += 2) {
      const double u1 = draw_open_unit(b), u2 = draw_unit(b);
      const double m = 2 * std::sqrt(std::log(u1) * -2);
      const double theta = u2 * 6.283185307179586;
      EXPECT_NEAR(filled[i], 1 + std::cos(theta) * m, 1e-13);
      if (i + 1 < count) {
        EXPECT_NEAR(filled[i + 1], 1 + m * std::sin(theta), 1e-13);
      }
    }
    EXPECT_EQ(a.draw_u64(), b.draw_u64()) << count;
  }
}

// The kinds of one draw per value take exactly one.
TEST(Samplers, OneDrawPerValue) {
  for (const Distribution& d : {new_uniform(0, 1).value, new_exponential(1).value, new_cauchy(0, 1).value,
                                new_laplace(0, 1).value, new_logistic(0, 1).value, new_weibull(2, 1).value,
                                new_poisson(0).value, new_binomial(0, 0.5).value}) {
    SampleRng a = SampleRng::from_seed(3), b = SampleRng::from_seed(3);
    sample_one(d, a);
    b.draw_u64();
    EXPECT_EQ(a.draw_u64(), b.draw_u64()) << static_cast<int>(d.kind);
  }
}

TEST(Samplers, ValuesStayInTheirRange) {
  SampleRng rng = SampleRng::from_seed(1);
  for (int i = 0; i < 20000; ++i) {
    const double e = sample_exponential(1, rng);
    ASSERT_TRUE(e > 0 && std::isfinite(e));
    const double g = standard_gamma(rng, 0.5);
    ASSERT_TRUE(g >= 0 && std::isfinite(g));
    const double k = binomial_inversion(rng, 5, 0.5);
    ASSERT_TRUE(k >= 0 && k <= 5 && k == std::floor(k));
    const double r = binomial_rejection(rng, 40, 0.5);
    ASSERT_TRUE(r >= 0 && r <= 40 && r == std::floor(r));
    const double bt = sample_one(new_beta(0.001, 0.001).value, rng);
    ASSERT_TRUE(bt >= 0 && bt <= 1) << bt;
    const double f = sample_one(new_fisher(0.001, 0.001).value, rng);
    ASSERT_FALSE(std::isnan(f));
  }
  EXPECT_EQ(sample_poisson(0, rng), 0.0);
  EXPECT_EQ(binomial_inversion(rng, 0, 0.5), 0.0);
  EXPECT_EQ(sample_one(new_binomial(10, 1).value, rng), 10.0);
}

}  // namespace
}  // namespace tembrolix::distribution
