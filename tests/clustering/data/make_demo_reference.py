#!/usr/bin/python3
"""The feature clustering of the demo project's Protein source as the reference tools compute
it, once, with Debian's python3-scipy (1.10.1) and python3-pandas; kept in
demo_reference.json beside this script.

Run: /usr/bin/python3 make_demo_reference.py DEMO_FOLDER  (a folder `kalvora demo` wrote)

The run's steps on phenotype "Pathological_Status": groups in ascending text order, each
group's samples ranked by the median of their Spearman coefficients (spearmanr of whole value
rows, missing values propagating), features with a missing value dropped, each feature
z-scored over the ordered samples (scipy.stats.zscore), then linkage(method="ward"),
leaves_list and fcluster(criterion="maxclust"). The preprocessing defaults drop features
missing in more than half the samples and change nothing else."""
import json
import os
import sys
import warnings

import numpy as np
import pandas as pd
from scipy import stats
from scipy.cluster.hierarchy import fcluster, leaves_list, linkage

warnings.simplefilter("ignore")
folder = sys.argv[1]
info = pd.read_csv(os.path.join(folder, "clinical_information3.txt"), sep="\t", index_col=0)
data = pd.read_csv(os.path.join(folder, "protein_log2r_20210811.txt"), sep="\t", index_col=0)
data = data.loc[:, data.isna().mean() * 100 <= 50]

phenotype = info["Pathological_Status"]
groups = sorted({str(v) for v in phenotype.dropna() if str(v) != "NA"})
ordered, labels = [], []
for group in groups:
    members = sorted(s for s in phenotype.index[phenotype.astype(str) == group] if s in data.index)
    medians = []
    for i in members:
        coefficients = [stats.spearmanr(data.loc[i].values, data.loc[j].values)[0] for j in members if j != i]
        medians.append(np.median(coefficients) if coefficients else np.nan)
    ranking = pd.DataFrame({"Sample": members, "MeanCorr": medians}).sort_values("MeanCorr", ascending=False,
                                                                                kind="stable")
    ordered += list(ranking["Sample"])
    labels += [group] * len(members)

features = data.T.dropna()[ordered]
z = np.array([stats.zscore(list(row)) for row in features.values])
tree = linkage(z, method="ward")
leaves = leaves_list(tree).tolist()
json.dump({
    "samples": ordered,
    "groups": labels,
    "features_in_leaf_order": [features.index[i] for i in leaves],
    "leaves": leaves,
    "maxclust": {str(k): fcluster(tree, k, criterion="maxclust").tolist() for k in (3, 5)},
}, open("demo_reference.json", "w"), separators=(",", ":"))
