"""Distributions against scipy.stats and NumPy's Generator.

Scalar pdf, cdf and quantile calls of every kind (where the overhead of the
call dominates) against scipy.stats' frozen distributions, target 20 times
SciPy's speed; sampling 1e6 values of normal, uniform and exponential against
numpy.random.Generator (PCG64), each side making its generator for every
call, as `sample(seed=...)` does.
"""

import math

import numpy as np
from scipy import stats

import tembrolix as tx

D = tx.distribution

# (name, ours, scipy's, a point of the support)
KINDS = [
    ("normal", D.normal(1, 2), stats.norm(1, 2), 3.0),
    ("uniform", D.uniform(-1, 3), stats.uniform(-1, 4), 0.5),
    ("beta", D.beta(2, 3), stats.beta(2, 3), 0.3),
    ("cauchy", D.cauchy(-0.5, 1.5), stats.cauchy(-0.5, 1.5), 1.0),
    ("chi_squared", D.chi_squared(5), stats.chi2(5), 3.0),
    ("exponential", D.exponential(2.5), stats.expon(scale=1 / 2.5), 0.7),
    ("fisher", D.fisher(4, 9), stats.f(4, 9), 1.2),
    ("gamma", D.gamma(2, 3), stats.gamma(2, scale=3), 3.0),
    ("inverse_gamma", D.inverse_gamma(2.5, 1.5), stats.invgamma(2.5, scale=1.5), 0.8),
    ("laplace", D.laplace(0.5, 2), stats.laplace(0.5, 2), 1.0),
    ("logistic", D.logistic(-1, 0.7), stats.logistic(-1, 0.7), 0.0),
    ("log_normal", D.log_normal(0.3, 0.8), stats.lognorm(0.8, scale=math.exp(0.3)), 1.5),
    ("student_t", D.student_t(5), stats.t(5), 1.0),
    ("weibull", D.weibull(1.7, 2.5), stats.weibull_min(1.7, scale=2.5), 2.0),
    ("binomial", D.binomial(40, 0.3), stats.binom(40, 0.3), 12.0),
    ("poisson", D.poisson(4), stats.poisson(4), 3.0),
]

SAMPLED = [
    ("normal", D.normal(1, 2), lambda g, n: g.normal(1, 2, n)),
    ("uniform", D.uniform(2, 4), lambda g, n: g.uniform(2, 4, n)),
    ("exponential", D.exponential(2), lambda g, n: g.exponential(0.5, n)),
]


def cases():
    for name, ours, theirs, x in KINDS:
        density = theirs.pmf if hasattr(theirs, "pmf") else theirs.pdf
        yield f"distribution {name} pdf, one float", (lambda d=ours, x=x: d.pdf(x)), (lambda f=density, x=x: f(x)), 20
        yield (f"distribution {name} cdf, one float", (lambda d=ours, x=x: d.cdf(x)),
               (lambda f=theirs.cdf, x=x: f(x)), 20)
        yield (f"distribution {name} quantile, one float", (lambda d=ours: d.quantile(0.3)),
               (lambda f=theirs.ppf: f(0.3)), 20)
    n = 10**6
    for name, ours, draw in SAMPLED:
        yield (f"distribution {name} sample 1e6", (lambda d=ours: d.sample(size=n, seed=1)),
               (lambda draw=draw: draw(np.random.default_rng(1), n)), 1)
