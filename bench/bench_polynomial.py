"""polyval, polyfit, polyroots, polyder and polyfromroots against
numpy.polynomial.polynomial on the same data.

polyval overwrites its argument, so the large case copies the points into a
work array on every call and the copy is timed on our side. The small cases
use coefficients with sum |c| < 1, so repeated evaluation in place keeps the
items bounded and away from subnormals. polyroots takes complex128 only;
NumPy gets the same coefficients as float64, its faster real path."""

import numpy as np
import numpy.polynomial.polynomial as npp

from tembrolix import _core


def cases():
    rng = np.random.default_rng(2024)

    x = rng.uniform(-1, 1, 1_000_000)
    c = rng.uniform(-1, 1, 10)
    work = np.empty_like(x)

    def polyval_large():
        np.copyto(work, x)
        _core.polyval(work, c)

    yield "polyval deg 9, 1e6 float64 (with copy)", polyval_large, lambda: npp.polyval(x, c), 5.0

    xf = rng.uniform(-1, 1, 100_000)
    yf = np.sin(3 * xf) + 0.01 * rng.standard_normal(xf.size)
    yield "polyfit deg 5, 1e5 float64", lambda: _core.polyfit(xf, yf, 5), lambda: npp.polyfit(xf, yf, 5), 1.0

    c100 = rng.standard_normal(101)
    c100c = c100.astype(np.complex128)
    yield "polyroots deg 100 (real coefficients)", lambda: _core.polyroots(c100c), lambda: npp.polyroots(c100), 2.0

    cz = c100c + 1j * rng.standard_normal(101)
    yield "polyroots deg 100 (complex coefficients)", lambda: _core.polyroots(cz), lambda: npp.polyroots(cz), 0.0

    xs = rng.uniform(-1, 1, 10)  # overwritten by polyval
    xfit = rng.uniform(-1, 1, 10)
    yfit = np.cos(xfit)
    cs = np.array([0.3, -0.2, 0.25, 0.1])
    cs_c = cs.astype(np.complex128)
    roots = np.array([0.5, -1.0, 2.0])
    yield "polyval deg 3, 10 points", lambda: _core.polyval(xs, cs), lambda: npp.polyval(xs, cs), 5.0
    yield "polyfit deg 3, 10 points", lambda: _core.polyfit(xfit, yfit, 3), lambda: npp.polyfit(xfit, yfit, 3), 5.0
    yield "polyroots deg 3", lambda: _core.polyroots(cs_c), lambda: npp.polyroots(cs), 5.0
    yield "polyder deg 3", lambda: _core.polyder(cs), lambda: npp.polyder(cs), 5.0
    yield "polyfromroots 3 roots", lambda: _core.polyfromroots(roots), lambda: npp.polyfromroots(roots), 5.0
