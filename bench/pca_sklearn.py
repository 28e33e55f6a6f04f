#!/usr/bin/python3
"""scikit-learn's timing of the principal components on the matrices bench_decomposition
generates, for the comparison with BM_pca_tables.

Run: KALVORA_PCA_DUMP=/tmp/pca build/bench/bench_decomposition --benchmark_filter=BM_pca_tables
     /usr/bin/python3 bench/pca_sklearn.py /tmp/pca

For each dumped matrix (raw doubles, samples x features, row-major) the features with a missing
value are left out, as the dashboard does, and PCA(n_components=10).fit_transform is timed with
the default solver and with svd_solver="full" (best of three runs each)."""
import glob
import os
import re
import sys
import time

import numpy as np
from sklearn.decomposition import PCA


def best_of_three(x, **options):
    best = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        PCA(n_components=10, **options).fit_transform(x)
        best = min(best, time.perf_counter() - start)
    return best


for path in sorted(glob.glob(os.path.join(sys.argv[1], "pca_*.f64"))):
    n, p = map(int, re.search(r"pca_(\d+)x(\d+)\.f64", path).groups())
    x = np.fromfile(path, dtype=np.float64).reshape(n, p)
    x = x[:, np.isfinite(x).all(axis=0)]
    auto = best_of_three(x)
    full = best_of_three(x, svd_solver="full")
    print(f"{n} x {p}: PCA(n_components=10) {auto:.3f} s, svd_solver='full' {full:.3f} s")
