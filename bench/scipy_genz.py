#!/usr/bin/python3
"""The Python stack's side of bench_genz_correlation: the enzyme correlation as pandas and scipy
compute it (spearmanr with nan_policy="omit" per glycoform and enzyme, the table written, both
axes ordered by average linkage on correlation distance, the Plotly heatmap built) on the same
generated values (integer hashing, so both sides hold the same numbers).

Run: /usr/bin/python3 bench/scipy_genz.py 1500 [20000]   (needs tests/demo/data/enzyme_genes.txt)"""
import os
import sys
import tempfile
import time

import numpy as np
import pandas as pd
import plotly.graph_objects as go
from scipy.cluster.hierarchy import leaves_list, linkage
from scipy.stats import spearmanr

here = os.path.dirname(os.path.abspath(__file__))
genes = open(os.path.join(here, "..", "tests", "demo", "data", "enzyme_genes.txt")).read().split()


def matrix(features, samples, salt):
    f = np.arange(len(features), dtype=np.int64)[None, :]
    s = np.arange(samples, dtype=np.int64)[:, None]
    x = ((f * 2654435761 + s * 40503 + salt * 97) % 65536) / 65536.0 + np.where(s % 7 == f % 7, 1.0, 0.0)
    return pd.DataFrame(x, index=[f"S{i + 1}" for i in range(samples)], columns=features)


def run(n):
    names = [f"GP{g}_N{2 + g % 3}H{3 + g % 6}F{g % 2}S{g % 3}G0" for g in range(n)]
    glyco = matrix(names, 60, 1).T.dropna()
    protein = matrix(genes, 60, 2).T
    enzymes = protein.loc[[g for g in protein.index if g in set(genes)]]
    samples = list(glyco.columns)
    start = time.perf_counter()
    rows = []
    for g in glyco.index:
        x = glyco.loc[g, samples].astype(float).values
        rows.append([spearmanr(x, enzymes.loc[e, samples].astype(float).values, nan_policy="omit")[0]
                     for e in enzymes.index])
    table = pd.DataFrame(rows, index=glyco.index, columns=enzymes.index)
    with tempfile.TemporaryDirectory() as folder:
        table.to_csv(os.path.join(folder, "corr_genz.txt"), sep="\t")
    y = leaves_list(linkage(table.T, method="average", metric="correlation"))
    x = leaves_list(linkage(table, method="average", metric="correlation"))
    z = table.T.iloc[y, x]
    fig = go.Figure(data=[go.Heatmap(z=z.values, x=list(z.columns), y=list(z.index), colorscale="RdBu_r", zmin=-1, zmax=1)])
    fig.update_layout(height=20 * len(z.index))
    fig.to_json()
    return time.perf_counter() - start


for n in [int(a) for a in sys.argv[1:]] or [1500]:
    print(f"calc_corr_genz {n} glycoforms x {len(genes)} enzymes x 60 samples: {run(n) * 1000:.0f} ms")
