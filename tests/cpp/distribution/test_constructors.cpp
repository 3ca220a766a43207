// The constructors: the words they store and the text each failed check
// gives, with finiteness deciding the text over the range test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "distribution/distribution.hpp"

namespace tembrolix::distribution {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct FailureCase {
  const char* call;
  std::function<DistributionOrError()> make;
  const char* text;
};

class ConstructorFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConstructorFailure, GivesTheFixedText) {
  const FailureCase& c = GetParam();
  DistributionOrError r = c.make();
  ASSERT_FALSE(r.ok()) << c.call;
  EXPECT_STREQ(r.error, c.text) << c.call;
}

constexpr const char* finite_text = "distribution parameters must be finite";

INSTANTIATE_TEST_SUITE_P(
    Texts, ConstructorFailure,
    ::testing::Values(
        FailureCase{"normal(0, 0)", [] { return new_normal(0, 0); }, "the standard deviation must be positive"},
        FailureCase{"normal(0, -1)", [] { return new_normal(0, -1); }, "the standard deviation must be positive"},
        FailureCase{"normal(nan, 1)", [] { return new_normal(nan, 1); }, finite_text},
        FailureCase{"normal(0, inf)", [] { return new_normal(0, inf); }, finite_text},
        FailureCase{"normal(inf, -1)", [] { return new_normal(inf, -1); }, finite_text},
        FailureCase{"uniform(1, 1)", [] { return new_uniform(1, 1); }, "the minimum must be below the maximum"},
        FailureCase{"uniform(-1e308, 1e308)", [] { return new_uniform(-1e308, 1e308); }, finite_text},
        FailureCase{"cauchy(0, 0)", [] { return new_cauchy(0, 0); }, "the scale must be positive"},
        FailureCase{"laplace(0, -1)", [] { return new_laplace(0, -1); }, "the scale must be positive"},
        FailureCase{"logistic(0, nan)", [] { return new_logistic(0, nan); }, finite_text},
        FailureCase{"log_normal(0, 0)", [] { return new_log_normal(0, 0); }, "the scale must be positive"},
        FailureCase{"exponential(0)", [] { return new_exponential(0); }, "the rate must be positive"},
        FailureCase{"exponential(inf)", [] { return new_exponential(inf); }, finite_text},
        FailureCase{"weibull(2, 0)", [] { return new_weibull(2, 0); }, "the shape and scale must be positive"},
        FailureCase{"weibull(-1, 1)", [] { return new_weibull(-1, 1); }, "the shape and scale must be positive"},
        FailureCase{"binomial(10, 1.5)", [] { return new_binomial(10, 1.5); }, "the probability must be from 0 to 1"},
        FailureCase{"binomial(10, -0.1)", [] { return new_binomial(10, -0.1); },
                    "the probability must be from 0 to 1"},
        FailureCase{"binomial(10, nan)", [] { return new_binomial(10, nan); }, finite_text},
        FailureCase{"poisson(-1)", [] { return new_poisson(-1); }, "the rate must not be negative"},
        FailureCase{"poisson(nan)", [] { return new_poisson(nan); }, finite_text},
        FailureCase{"beta(0, 1)", [] { return new_beta(0, 1); }, "the shapes must be positive"},
        FailureCase{"beta(1, inf)", [] { return new_beta(1, inf); }, finite_text},
        FailureCase{"chi_squared(0)", [] { return new_chi_squared(0); }, "the degrees of freedom must be positive"},
        FailureCase{"fisher(1, -1)", [] { return new_fisher(1, -1); }, "the degrees of freedom must be positive"},
        FailureCase{"gamma(2, 0)", [] { return new_gamma(2, 0); }, finite_text},
        FailureCase{"gamma(2, 1e-310)", [] { return new_gamma(2, 1e-310); }, finite_text},
        FailureCase{"gamma(2, -1)", [] { return new_gamma(2, -1); }, "the shape and scale must be positive"},
        FailureCase{"inverse_gamma(2, 0)", [] { return new_inverse_gamma(2, 0); },
                    "the shape and scale must be positive"}));

TEST(Constructors, StoreTheirWords) {
  DistributionOrError n = new_normal(1.5, 2);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n.value.kind, DistributionKind::normal);
  EXPECT_EQ(n.value.w1, 1.5);
  EXPECT_EQ(n.value.w2, 2.0);

  DistributionOrError b = new_binomial((std::uint64_t{1} << 53) + 1, 0.5);
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b.value.kind, DistributionKind::binomial);
  EXPECT_EQ(b.value.w1, 9007199254740992.0);
  EXPECT_TRUE(new_binomial(0, 0.5).ok());
  EXPECT_TRUE(new_binomial(~std::uint64_t{0}, 1).ok());
  EXPECT_TRUE(new_poisson(0).ok());
  EXPECT_TRUE(new_uniform(-1e307, 1e307).ok());

  // chi_squared(3) is the gamma kind (1.5, 2, ln Gamma(1.5)).
  DistributionOrError c = new_chi_squared(3);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.value.kind, DistributionKind::gamma);
  EXPECT_EQ(c.value.w1, 1.5);
  EXPECT_EQ(c.value.w2, 2.0);
  EXPECT_NEAR(c.value.w3, -0.12078223763524522, 1e-15);

  // fisher(4, 6): (4, 6, 2, 3, ln B(2, 3) = ln(1/12)).
  DistributionOrError f = new_fisher(4, 6);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f.value.kind, DistributionKind::fisher);
  EXPECT_EQ(f.value.w3, 2.0);
  EXPECT_EQ(f.value.w4, 3.0);
  EXPECT_NEAR(f.value.w5, -std::log(12.0), 2e-15);

  DistributionOrError be = new_beta(0.5, 0.5);
  ASSERT_TRUE(be.ok());
  EXPECT_NEAR(be.value.w3, std::log(3.141592653589793), 1e-15);
  DistributionOrError ig = new_inverse_gamma(3, 2);
  ASSERT_TRUE(ig.ok());
  EXPECT_NEAR(ig.value.w3, std::log(2.0), 1e-15);
}

TEST(Constructors, DiscreteKindsAreTheLastTags) {
  EXPECT_TRUE(is_discrete(new_binomial(3, 0.5).value));
  EXPECT_TRUE(is_discrete(new_poisson(1).value));
  EXPECT_FALSE(is_discrete(new_weibull(1, 1).value));
  EXPECT_FALSE(is_discrete(new_normal(0, 1).value));
}

}  // namespace
}  // namespace tembrolix::distribution
