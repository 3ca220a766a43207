"""Runs the benchmarks: our function and the NumPy or SciPy peer on the same
data in one process, printing the time ratio (peer time / our time, so above
1 means we are faster) and whether the target ratio is met.

Each bench/bench_<area>.py defines cases(), yielding tuples
(name, ours, theirs, target): two callables taking no arguments and the
ratio the case must reach; a fifth element, a callable, is timed and taken
off the peer's time (the start of a peer program). Calls of more than two
seconds are timed twice, not calibrated. Usage: run.py [substring ...]
filters case names; a substring of a file's name (e.g. "layouts") takes all
the cases of that file.
"""

import importlib.util
import pathlib
import sys
import time
import timeit


def best_time(fn, min_total=0.2, repeats=5):
    began = time.perf_counter()
    fn()  # warm up
    first = time.perf_counter() - began
    if first > 2:
        # Calls of seconds: the better of the warm-up and one more run.
        return min(first, timeit.timeit(fn, number=1))
    number = 1
    while True:
        t = timeit.timeit(fn, number=number)
        if t >= min_total / repeats or number >= 1 << 20:
            break
        number *= 4
    return min(timeit.repeat(fn, number=number, repeat=repeats)) / number


def load_cases(path):
    spec = importlib.util.spec_from_file_location(path.stem, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return list(module.cases())


def main(filters):
    here = pathlib.Path(__file__).parent
    missed = []
    print(f"{'case':58} {'ours':>11} {'peer':>11} {'ratio':>7} {'target':>7}")
    for path in sorted(here.glob("bench_*.py")):
        whole_file = any(f in path.stem for f in filters)
        for name, ours, theirs, target, *peer_start in load_cases(path):
            if filters and not whole_file and not any(f in name for f in filters):
                continue
            t_ours, t_peer = best_time(ours), best_time(theirs)
            if peer_start:
                t_peer -= best_time(peer_start[0])
            ratio = t_peer / t_ours
            mark = "" if ratio >= target else "  MISSED"
            if mark:
                missed.append(name)
            print(f"{name:58} {t_ours * 1e6:9.1f}us {t_peer * 1e6:9.1f}us {ratio:7.2f} {target:7.2f}{mark}",
                  flush=True)
    print(f"{len(missed)} targets missed" + (": " + ", ".join(missed) if missed else ""))


if __name__ == "__main__":
    main(sys.argv[1:])
