"""Distributions against scipy.stats and NumPy's Generator.

Scalar pdf calls (every kind, where the overhead of the call dominates)
against scipy.stats' frozen distributions; sampling 1e6 values of normal,
uniform and exponential against numpy.random.Generator (PCG64), each side
making its generator for every call, as `sample(seed=...)` does.
"""

import numpy as np
from scipy import stats

import tembrolix as tx

D = tx.distribution

KINDS = [
    ("normal", D.normal(1, 2), stats.norm(1, 2)),
    ("gamma", D.gamma(2, 3), stats.gamma(2, scale=3)),
    ("beta", D.beta(2, 3), stats.beta(2, 3)),
    ("student_t", D.student_t(5), stats.t(5)),
    ("poisson", D.poisson(4), stats.poisson(4)),
]

SAMPLED = [
    ("normal", D.normal(1, 2), lambda g, n: g.normal(1, 2, n)),
    ("uniform", D.uniform(2, 4), lambda g, n: g.uniform(2, 4, n)),
    ("exponential", D.exponential(2), lambda g, n: g.exponential(0.5, n)),
]


def cases():
    for name, ours, theirs in KINDS:
        density = theirs.pmf if name == "poisson" else theirs.pdf
        yield f"distribution {name} pdf, one float", (lambda d=ours: d.pdf(3.0)), (lambda f=density: f(3.0)), 20
    n = 10**6
    for name, ours, draw in SAMPLED:
        yield (f"distribution {name} sample 1e6", (lambda d=ours: d.sample(size=n, seed=1)),
               (lambda draw=draw: draw(np.random.default_rng(1), n)), 1)
