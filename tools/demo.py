"""A short tour of tembrolix: each section runs if its functions are there."""

import numpy as np

import tembrolix as tx
from tembrolix import _core


def section(title, names, body, owner=_core):
    if all(hasattr(owner, n) for n in names):
        print(f"\n== {title}")
        body()


print(f"tembrolix {_core.__version__}: {len(_core.__all__)} names, default tolerance CT = {_core.CT}")

section("arithmetic with tembrolix's sums", ["add", "fmax"], lambda: (
    print("add.reduce(0.1 x 10)       =", tx.add.reduce(np.full(10, 0.1))),
    print("fmax([nan, 2], [1, nan])   =", tx.fmax(np.array([np.nan, 2.0]), np.array([1.0, np.nan]))),
    print("add(2048, 1) in float16    =", tx.add(np.float16(2048), np.float16(1))),
))

section("elementary functions", ["exp", "sin", "power"], lambda: (
    print("exp(1)                     =", tx.exp(1.0)),
    print("sin(1e22)                  =", tx.sin(1e22)),
    print("power(2, 0.5)              =", tx.power(2.0, 0.5)),
))

section("special functions", ["gamma", "erfc", "lambertw", "betainc"], lambda: (
    print("gammaln(1000)              =", tx.gammaln(1000.0)),
    print("erfc(10)                   =", tx.erfc(10.0)),
    print("lambertw(1 + 1j)           =", tx.lambertw(1 + 1j)),
    print("betainc(2, 3, 0.4)         =", tx.betainc(2.0, 3.0, 0.4)),
))

section("tolerant comparison", ["equal", "floor"], lambda: (
    print("equal(1, 1 + 1e-15, CT)    =", tx.equal(1.0, 1.0 + 1e-15, tx.CT)),
    print("floor(2.9999999999999996)  =", tx.floor(2.9999999999999996, tx.CT)),
))

section("tolerant search", ["classes", "index_of"], lambda: (
    print("classes([1, 2, 1+1e-15])   =", tx.classes(np.array([1.0, 2.0, 1.0 + 1e-15]), tx.CT)),
    print("index_of([3, 1], [1, 5])   =", tx.index_of(np.array([3.0, 1.0]), np.array([1.0, 5.0]), tx.CT)),
))

section("polynomials", ["polyfit", "polyroots"], lambda: (
    print("polyfit(x, 1 + 2x + 3x^2)  =", tx.polyfit(np.arange(5.0), 1 + 2 * np.arange(5.0) + 3 * np.arange(5.0) ** 2, 2)),
    print("polyroots([-2, 0, 1])      =", tx.polyroots(np.array([-2, 0, 1], dtype=complex))),
))

section("number theory", ["is_prime", "factor", "prime_count"], lambda: (
    print("is_prime(2**89 - 1)        =", tx.number_theory.is_prime(2**89 - 1)),
    print("factor(2**64 + 1)          =", tx.number_theory.factor(2**64 + 1)),
    print("prime_count(10**9)         =", tx.number_theory.prime_count(10**9)),
), owner=_core.number_theory)

section("distributions", ["normal", "poisson"], lambda: (
    print("normal(0, 1).cdf(1.96)     =", tx.distribution.normal(0, 1).cdf(1.96)),
    print("poisson(4).quantile(0.5)   =", tx.distribution.poisson(4).quantile(0.5)),
    print("uniform(2, 4) seeded draws =", tx.distribution.uniform(2, 4).sample(size=3, seed=7)),
), owner=_core.distribution)
