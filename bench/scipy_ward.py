#!/usr/bin/python3
"""scipy's side of the Ward measures, on the matrix build/bench/ward_leaves wrote to DIR.

  build/bench/ward_leaves DIR FEATURES SAMPLES [WAY...]
  /usr/bin/python3 bench/scipy_ward.py DIR [--no-time]

Times scipy's linkage(method="ward") + leaves_list on DIR/scores.f64 (best of three runs up to
5,000 features, one above) with the process's peak RSS, then compares each DIR/WAY.txt that
ward_leaves wrote with scipy's answer: merges (pairs of Z), leaf order, and the flat clusters of
fcluster(maxclust) for the cluster counts ward_leaves used (equal labellings, and the adjusted
Rand index where they differ). Needs about twice the stored distances in memory (8 n^2 bytes)."""
import os
import resource
import sys
import time

import numpy as np
from scipy.cluster.hierarchy import fcluster, leaves_list, linkage
from sklearn.metrics import adjusted_rand_score

CLUSTER_COUNTS = (2, 3, 5, 10, 20, 50, 100)
WAYS = ("square", "stored", "filtered", "centroids")


def scores(folder):
    ways = [w for w in WAYS if os.path.exists(os.path.join(folder, w + ".txt"))]
    with open(os.path.join(folder, "shape.txt")) as f:
        n, m = (int(v) for v in f.read().split())
    return np.fromfile(os.path.join(folder, "scores.f64"), dtype="<f8").reshape(n, m), ways


def timed_linkage(x, timing):
    best, z = float("inf"), None
    for _ in range(3 if timing and x.shape[0] <= 5000 else 1):
        start = time.perf_counter()
        z = linkage(x, method="ward")
        leaves_list(z)
        best = min(best, time.perf_counter() - start)
    return z, best


def leaf_agreement(ours, theirs):
    """Positions equal, and the largest shift of a feature between the two orders."""
    pos_ours = np.empty_like(ours)
    pos_ours[ours] = np.arange(ours.size)
    pos_theirs = np.empty_like(theirs)
    pos_theirs[theirs] = np.arange(theirs.size)
    return int((ours == theirs).sum()), int(np.abs(pos_ours - pos_theirs).max())


def compare(folder, way, z):
    with open(os.path.join(folder, way + ".txt")) as f:
        lines = [np.array(line.split(), dtype=np.int64) for line in f]
    ours_z = np.fromfile(os.path.join(folder, way + "_z.f64"), dtype="<f8").reshape(-1, 4)
    n = ours_z.shape[0] + 1
    same_merges = int((ours_z[:, :2] == z[:, :2]).all(axis=1).sum())
    height = float(np.max(np.abs(ours_z[:, 2] - z[:, 2]) / np.maximum(1.0, np.abs(z[:, 2]))))
    equal, shift = leaf_agreement(lines[0], leaves_list(z))
    print(f"  {way}: merges equal {same_merges}/{n - 1}, largest height difference {height:.1e} (relative), "
          f"leaves in scipy's place {equal}/{n} (largest shift {shift})")
    for k, labels in zip(CLUSTER_COUNTS, lines[1:]):
        theirs = fcluster(z, k, criterion="maxclust")
        if not np.array_equal(labels, theirs):
            print(f"    maxclust {k}: labels differ, adjusted Rand index {adjusted_rand_score(theirs, labels):.6f}")
    equal_counts = [k for k, labels in zip(CLUSTER_COUNTS, lines[1:])
                    if np.array_equal(labels, fcluster(z, k, criterion="maxclust"))]
    print(f"    flat clusters equal for maxclust {equal_counts}")


def main():
    folder = sys.argv[1]
    timing = "--no-time" not in sys.argv
    x, ways = scores(folder)
    z, best = timed_linkage(x, timing)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"scipy ward {x.shape[0]} x {x.shape[1]}: {best:.2f} s, peak RSS {peak:.0f} MiB")
    for way in ways:
        compare(folder, way, z)


if __name__ == "__main__":
    main()
