// polyroots: trimming, the real and complex companion paths, hard cases for
// the double-shift iteration, and agreement with known roots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "polynomial/polynomial.hpp"

namespace tembrolix {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
using C = complex128;

// Each expected root is matched to a distinct computed root within tol.
void expect_roots(const std::vector<C>& got, std::vector<C> expect, double tol) {
  ASSERT_EQ(got.size(), expect.size());
  std::vector<bool> used(got.size(), false);
  for (const C& e : expect) {
    std::size_t best = got.size();
    double best_d = INFINITY;
    for (std::size_t i = 0; i < got.size(); ++i)
      if (!used[i] && std::abs(got[i] - e) < best_d) best_d = std::abs(got[i] - e), best = i;
    ASSERT_LT(best_d, tol * std::max(1.0, std::abs(e))) << "root " << e.real() << "+" << e.imag() << "j";
    used[best] = true;
  }
}

TEST(Polyroots, TrimmingGivesEmpty) {
  const std::vector<std::vector<C>> cases = {{}, {C(0, 0), C(0, 0)}, {C(5, 0)}, {C(5, 0), C(0, 0), C(-0.0, 0)}};
  for (const auto& c : cases) {
    const auto r = polyroots_core(c);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->empty());
  }
}

TEST(Polyroots, StatedRoots) {
  {
    const auto r = polyroots_core(std::vector<C>{C(-2, 0), C(1, 0)});
    ASSERT_TRUE(r && r->size() == 1);
    EXPECT_EQ((*r)[0], C(2, 0));
  }
  {
    const auto r = polyroots_core(std::vector<C>{C(2, 0), C(-3, 0), C(1, 0), C(0, 0)});
    ASSERT_TRUE(r);
    expect_roots(*r, {C(1, 0), C(2, 0)}, 1e-15);
    for (const C& z : *r) EXPECT_EQ(z.imag(), 0.0);
  }
  {
    const auto r = polyroots_core(std::vector<C>{C(1, 0), C(0, 0), C(1, 0)});
    ASSERT_TRUE(r);
    expect_roots(*r, {C(0, 1), C(0, -1)}, 1e-15);
  }
  {  // complex coefficients with a real ratio take the real path
    const auto r = polyroots_core(std::vector<C>{C(0, 2), C(0, 1)});
    ASSERT_TRUE(r && r->size() == 1);
    EXPECT_EQ((*r)[0].real(), -2.0);
    EXPECT_EQ((*r)[0].imag(), 0.0);
  }
  {  // genuinely complex: (x - i)(x - 2)
    const auto r = polyroots_core(std::vector<C>{C(0, 2), C(-2, -1), C(1, 0)});
    ASSERT_TRUE(r);
    expect_roots(*r, {C(0, 1), C(2, 0)}, 1e-14);
  }
}

// A NaN part stops the trimming; a companion matrix with a non-finite entry
// is reported as not converging, on either path and at any size.
TEST(Polyroots, NonFiniteCoefficientsDoNotConverge) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<C>> cases = {
      {C(1, 0), C(2, 0), C(nan, 0)},
      {C(1, 0), C(0, nan)},
      {C(1, 0), C(nan, 0), C(2, 0), C(3, 0), C(1, 0)},
      {C(inf, 0), C(1, 0)},
      {C(1, 1), C(0, 0), C(1e-320, 0)},  // -c_i / c_n overflows
  };
  for (const auto& c : cases) EXPECT_FALSE(polyroots_core(c).has_value());
  std::vector<C> large(2000, C(0.5, 0));
  large[3] = C(nan, 0);
  EXPECT_FALSE(polyroots_core(large).has_value());
}

// Coefficients of the monic polynomial with the given roots, in long double.
std::vector<C> from_roots(const std::vector<C>& roots) {
  std::vector<std::complex<long double>> c = {1.0L};
  for (const C& r : roots) {
    c.push_back(0.0L);
    for (std::size_t k = c.size() - 1; k >= 1; --k) c[k] = c[k - 1] - std::complex<long double>(r) * c[k];
    c[0] = -std::complex<long double>(r) * c[0];
  }
  return std::vector<C>(c.begin(), c.end());
}

// x^n - 1: the companion matrix is a cyclic permutation, on which the plain
// double-shift iteration stalls; the exceptional shifts must break it.
TEST(Polyroots, RootsOfUnity) {
  for (int n : {2, 3, 4, 5, 8, 13, 20}) {
    std::vector<C> c(static_cast<std::size_t>(n) + 1, C(0, 0));
    c[0] = C(-1, 0);
    c[static_cast<std::size_t>(n)] = C(1, 0);
    const auto r = polyroots_core(c);
    ASSERT_TRUE(r) << n;
    std::vector<C> expect;
    for (int k = 0; k < n; ++k) expect.push_back(std::polar(1.0, 2 * M_PI * k / n));
    expect_roots(*r, expect, 1e-13);
  }
}

TEST(Polyroots, KnownRealAndComplexRoots) {
  struct Case {
    std::vector<C> roots;
    double tol;
  };
  const std::vector<Case> cases = {
      {{C(1, 0), C(2, 0), C(3, 0), C(4, 0), C(5, 0), C(6, 0), C(7, 0), C(8, 0)}, 1e-9},
      {{C(1e-3, 0), C(1, 0), C(1e3, 0)}, 1e-12},
      {{C(0.5, 2), C(0.5, -2), C(-3, 0.25), C(-3, -0.25), C(0.1, 0)}, 1e-12},
      {{C(1, 1), C(-2, 0.5), C(0, -3)}, 1e-12},  // complex path
      {{C(1, 0), C(1, 0), C(1, 0)}, 1e-4},       // a triple root: eps^(1/3)
  };
  for (const Case& k : cases) {
    const auto r = polyroots_core(from_roots(k.roots));
    ASSERT_TRUE(r);
    expect_roots(*r, k.roots, k.tol);
  }
}

// Random roots inside the unit disc, real and complex paths: every computed
// root is close to a true one.
TEST(Polyroots, RandomWellConditioned) {
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 20; ++trial) {
    const bool real_path = trial % 2 == 0;
    std::vector<C> roots;
    const int pairs = 2 + trial / 2;
    for (int i = 0; i < pairs; ++i) {
      const C z(u(gen) * 2, u(gen) * 2);
      roots.push_back(z);
      roots.push_back(real_path ? std::conj(z) : C(u(gen) * 2, u(gen) * 2));
    }
    const auto r = polyroots_core(from_roots(roots));
    ASSERT_TRUE(r);
    expect_roots(*r, roots, 1e-6);
  }
}

}  // namespace
}  // namespace tembrolix
