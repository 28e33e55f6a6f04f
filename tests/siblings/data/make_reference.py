#!/usr/bin/python3
"""Spearman correlations between the phenotype columns of info.txt, by scipy, over the
pairwise complete samples; for the toolkit tests.

Run once with Debian's interpreter: /usr/bin/python3 make_reference.py > spearman_reference.json
"""
import json
import math

import numpy as np
import pandas as pd
from scipy.stats import spearmanr

INFO = """Sample\tStatus\tAge\tStage\tScore\tFlat
s1\tTumor\t61\tII\t1.5\t3
s2\tNormal\t45\tI\t\t3
s3\tTumor\t70\tIII\t2.5\t3
s4\tNormal\t45\t\t0.5\t3
s5\tTumor\t52\tII\t2.5\t3
s6\tNormal\t38\tI\t-1\t3
"""

# The same coding as the numeric phenotype table: text columns 0..k-1 in sorted order.
info = pd.read_csv(pd.io.common.StringIO(INFO), sep="\t", index_col=0)
numeric = info.copy()
for c in info.columns:
    if not pd.api.types.is_numeric_dtype(info[c]):
        levels = sorted(info[c].dropna().astype(str).unique())
        numeric[c] = info[c].map(lambda v: levels.index(str(v)) if isinstance(v, str) else np.nan)

names = list(numeric.columns)
corr = []
for a in names:
    row = []
    for b in names:
        both = pd.DataFrame({"x": numeric[a], "y": numeric[b]}).dropna()
        if len(both) < 3 or both["x"].nunique() < 2 or both["y"].nunique() < 2:
            row.append(None)
        else:
            r = spearmanr(both["x"], both["y"]).correlation
            row.append(None if math.isnan(r) else r)
    corr.append(row)
print(json.dumps({"info": INFO, "columns": names, "corr": corr}, indent=1))
