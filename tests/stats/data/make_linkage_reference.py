#!/usr/bin/python3
"""Reference linkages, leaf orders and flat clusters, computed once with Debian's
python3-scipy (1.10.1) and kept in linkage_reference.json beside this script.

Run: /usr/bin/python3 make_linkage_reference.py  (writes linkage_reference.json)

Each case holds the observations (rows), the method ("ward" on Euclidean distances, or
"average" on correlation distances), scipy's linkage matrix Z, leaves_list(Z) and
fcluster(Z, k, criterion="maxclust") for several k. "zscore" cases standardise each row with
scipy.stats.zscore first, as the clustering run does, and keep the raw rows."""
import json

import numpy as np
from scipy import stats
from scipy.cluster.hierarchy import fcluster, leaves_list, linkage

rng = np.random.default_rng(20261215)


def structured(n_features, n_samples, n_groups, decimals):
    """Features drawn around a few profiles, rounded as measured values are (so ties occur)."""
    profiles = rng.normal(0, 1.5, (n_groups, n_samples))
    member = rng.integers(0, n_groups, n_features)
    x = profiles[member] + rng.normal(0, 0.8, (n_features, n_samples))
    return np.round(x, decimals)


def case(name, rows, method, zscore=False, ks=(1, 2, 3, 5)):
    rows = np.asarray(rows, dtype=float)
    x = np.array([stats.zscore(list(r)) for r in rows]) if zscore else rows
    if method == "ward":
        z = linkage(x, method="ward")
    else:
        z = linkage(x, method="average", metric="correlation")
    return {
        "name": name,
        "method": method,
        "zscore": zscore,
        "rows": rows.tolist(),
        "z": z.tolist(),
        "leaves": leaves_list(z).tolist(),
        "maxclust": {str(k): fcluster(z, k, criterion="maxclust").tolist() for k in ks},
    }


cases = [
    # The hand-worked example of the tests: two tight pairs and one far point.
    case("five features by hand", [[0, 0], [0, 1], [4, 0], [4, 1], [10, 0]], "ward"),
    # Unit grid: many merges at exactly the same height.
    case("grid of tied distances", [[i % 4, i // 4] for i in range(12)], "ward"),
    # Points on a line at equal steps, and repeated points (zero distances).
    case("equal steps on a line", [[i] for i in range(9)], "ward", ks=(1, 2, 3, 4, 9)),
    case("repeated observations", [[1, 2], [1, 2], [3, 1], [1, 2], [3, 1], [0, 0], [0, 0]], "ward"),
    case("measured-like features, z-scored", structured(400, 30, 6, 2), "ward", zscore=True,
         ks=(1, 2, 3, 4, 6, 10, 50)),
    case("coarsely rounded features, z-scored", structured(300, 12, 4, 0), "ward", zscore=True,
         ks=(2, 3, 7)),
    case("correlation, tied profiles", [[1, 2, 3, 4], [2, 4, 6, 8], [4, 3, 2, 1], [1, 3, 2, 4],
                                        [0, 1, 0, 1], [5, 5, 6, 6], [8, 6, 4, 2]], "average"),
    case("correlation, measured-like", structured(200, 60, 5, 3), "average", ks=(1, 2, 3, 8)),
    # Every pair at the same distance (unit vectors), more of them than the neighbours a cluster
    # remembers: each step decided by scipy's tie rule alone.
    case("equal distances everywhere", np.eye(60), "ward", ks=(1, 2, 3, 7)),
]

with open("linkage_reference.json", "w") as f:
    json.dump({"scipy": "1.10.1", "cases": cases}, f, separators=(",", ":"))
