// Drawing values of a distribution from a SampleRng. The order and number of
// draws of every kind is part of the behaviour: a seed fixes the whole
// stream, and sample_fill draws the same words in the same order as repeated
// sample_one calls (normal aside, which uses both Box-Muller values).
#pragma once

#include <cstddef>

#include "distribution/distribution.hpp"
#include "distribution/sample_rng.hpp"

namespace tembrolix::distribution {

// One value.
double sample_one(const Distribution& d, SampleRng& rng);
// count values into out, in order.
void sample_fill(const Distribution& d, SampleRng& rng, double* out, std::size_t count);

// Box-Muller, cosine branch: an open-unit draw, then a unit draw for the angle.
double standard_normal(SampleRng& rng);
// -ln U / rate.
double sample_exponential(double rate, SampleRng& rng);
// scale (-ln U)^(1/shape).
double sample_weibull(double shape, double scale, SampleRng& rng);

// Gamma with this shape (> 0) and scale 1 (Marsaglia and Tsang 2000).
double standard_gamma(SampleRng& rng, double shape);
// Binomial with n trials (a float64 whole number) and p <= 0.5: sequential
// inversion for n p < 10, BTRD (Hörmann 1993) from there up.
double binomial_inversion(SampleRng& rng, double n, double p);
double binomial_rejection(SampleRng& rng, double n, double p);
// Poisson: multiplication below rate 10, PTRS (Hörmann 1993) from 10 up.
double sample_poisson(double rate, SampleRng& rng);

}  // namespace tembrolix::distribution
