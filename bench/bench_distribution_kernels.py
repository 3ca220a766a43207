"""pdf, cdf and quantile of every distribution on 1e6 points against
scipy.stats' frozen distributions on the same points. Target: at least twice
SciPy's speed for every kind and method."""

import math

import numpy as np
from scipy import stats

from tembrolix._core import distribution as dist

N = 1_000_000
TARGET = 2.0

KINDS = [
    ("normal", dist.normal(1.5, 2.0), stats.norm(1.5, 2.0)),
    ("uniform", dist.uniform(-1.0, 3.0), stats.uniform(-1.0, 4.0)),
    ("beta", dist.beta(2.5, 0.7), stats.beta(2.5, 0.7)),
    ("cauchy", dist.cauchy(-0.5, 1.5), stats.cauchy(-0.5, 1.5)),
    ("chi_squared", dist.chi_squared(5.0), stats.chi2(5.0)),
    ("exponential", dist.exponential(2.5), stats.expon(scale=1 / 2.5)),
    ("fisher", dist.fisher(4.0, 9.0), stats.f(4.0, 9.0)),
    ("gamma", dist.gamma(3.5, 0.5), stats.gamma(3.5, scale=0.5)),
    ("inverse_gamma", dist.inverse_gamma(2.5, 1.5), stats.invgamma(2.5, scale=1.5)),
    ("laplace", dist.laplace(0.5, 2.0), stats.laplace(0.5, 2.0)),
    ("logistic", dist.logistic(-1.0, 0.7), stats.logistic(-1.0, 0.7)),
    ("log_normal", dist.log_normal(0.3, 0.8), stats.lognorm(0.8, scale=math.exp(0.3))),
    ("student_t", dist.student_t(4.5), stats.t(4.5)),
    ("weibull", dist.weibull(1.7, 2.5), stats.weibull_min(1.7, scale=2.5)),
    ("binomial", dist.binomial(40, 0.3), stats.binom(40, 0.3)),
    ("poisson", dist.poisson(6.5), stats.poisson(6.5)),
]


def cases():
    rng = np.random.default_rng(11)
    p = rng.uniform(0.0, 1.0, N)
    for name, ours, peer in KINDS:
        # Points spread as the distribution spreads them (whole numbers for
        # the discrete kinds).
        x = peer.ppf(rng.uniform(0.001, 0.999, N))
        density = peer.pmf if hasattr(peer, "pmf") else peer.pdf
        yield (f"distribution {name} pdf {N:g}", lambda o=ours, x=x: o.pdf(x), lambda f=density, x=x: f(x), TARGET)
        yield (f"distribution {name} cdf {N:g}", lambda o=ours, x=x: o.cdf(x), lambda f=peer.cdf, x=x: f(x), TARGET)
        yield (f"distribution {name} quantile {N:g}", lambda o=ours, p=p: o.quantile(p),
               lambda f=peer.ppf, p=p: f(p), TARGET)
