"""What the Python forms of the benchmarks share: the best of repeated timings and the
Benjamini-Hochberg adjustment as a user would vectorise it."""
import time

import numpy as np


def best_time(fn, repeat):
    """The shortest of `repeat` calls of fn, in seconds, and the last call's result."""
    best, result = None, None
    for _ in range(repeat):
        start = time.perf_counter()
        result = fn()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, result


def bh(p):
    p = np.asarray(p, dtype=float)
    out = np.full(p.shape, np.nan)
    ok = ~np.isnan(p)
    q = p[ok]
    order = np.argsort(q)
    ranked = q[order] * len(q) / np.arange(1, len(q) + 1)
    ranked = np.minimum.accumulate(ranked[::-1])[::-1]
    adjusted = np.empty_like(q)
    adjusted[order] = np.minimum(ranked, 1)
    out[ok] = adjusted
    return out
