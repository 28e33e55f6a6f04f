#!/usr/bin/python3
"""scipy's side of bench_clustering: linkage(method="ward") + leaves_list on the same generated
features x 200 samples (integer hashing, so both sides hold the same values), best of a few runs.

Run: /usr/bin/python3 bench/scipy_ward.py 2000 4000 5000 [20000]"""
import resource
import sys
import time

import numpy as np
from scipy import stats
from scipy.cluster.hierarchy import leaves_list, linkage


def generated_scores(features, samples=200):
    f = np.arange(features, dtype=np.int64)[:, None]
    s = np.arange(samples, dtype=np.int64)[None, :]
    x = ((f * 2654435761 + s * 40503) % 65536) / 65536.0 + np.where(s % 10 == f % 10, 1.5, 0.0)
    return np.array([stats.zscore(list(row)) for row in x])


for n in [int(a) for a in sys.argv[1:]] or [2000, 4000, 5000]:
    x = generated_scores(n)
    best = float("inf")
    for _ in range(1 if n > 5000 else 3):
        start = time.perf_counter()
        leaves_list(linkage(x, method="ward"))
        best = min(best, time.perf_counter() - start)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"ward {n} x 200: {best * 1000:.0f} ms, peak RSS {peak:.0f} MiB")
