#!/usr/bin/python3
"""Reference of the glycosylation-enzyme correlation, computed once with Debian's
python3-scipy (1.10.1) and kept in reference.json beside this script.

Run: /usr/bin/python3 make_reference.py  (writes reference.json)

Two samples-by-features matrices (glycoforms; genes, six of them enzymes of the workbook and
one not), the samples chosen, scipy's spearmanr(nan_policy="omit") of every glycoform with
every enzyme, and the leaves of linkage(method="average", metric="correlation") of the table
(glycoforms) and of its transpose (enzymes). The glycoform with a missing value outside the
chosen samples is left out; the enzyme with a missing value at a chosen sample loses that
sample in its own pairs only."""
import json

import numpy as np
from scipy.cluster.hierarchy import leaves_list, linkage
from scipy.stats import spearmanr

rng = np.random.default_rng(20261216)
samples_all = [f"S{i}" for i in range(1, 11)]
chosen = ["S3", "S1", "S2", "S5", "S4", "S7", "S6", "S9", "S8"]
glycoforms = [f"GP{i}_N{2 + i % 3}H{3 + i % 5}F{i % 2}S{i % 3}G0" for i in range(14)]
genes = ["ALG1", "TP53", "ALG2", "ALG3", "ALG5", "ALG6", "ALG8"]
enzymes = [g for g in genes if g != "TP53"]

base = rng.normal(0, 1, (3, 10))
glyco = np.round(base[np.arange(14) % 3] + rng.normal(0, 0.7, (14, 10)), 3)
glyco[4, 9] = np.nan                        # S10 is not chosen: GP4 still leaves
gene_values = np.round(base[np.arange(7) % 3] * 0.8 + rng.normal(0, 0.8, (7, 10)), 3)
gene_values[3, 2] = np.nan                   # ALG3 misses S3, a chosen sample

kept = [g for i, g in enumerate(glycoforms) if not np.isnan(glyco[i]).any()]
cols = [samples_all.index(s) for s in chosen]
table = []
for g in kept:
    x = glyco[glycoforms.index(g), cols]
    table.append([float(spearmanr(x, gene_values[genes.index(e), cols], nan_policy="omit")[0]) for e in enzymes])
t = np.array(table)
glyco_leaves = leaves_list(linkage(t, method="average", metric="correlation")).tolist()
enzyme_leaves = leaves_list(linkage(t.T, method="average", metric="correlation")).tolist()

json.dump({
    "samples": samples_all,
    "chosen": chosen,
    "glycoforms": glycoforms,
    "glyco": [[None if np.isnan(v) else float(v) for v in row] for row in glyco.T],   # samples by glycoforms
    "genes": genes,
    "gene_values": [[None if np.isnan(v) else float(v) for v in row] for row in gene_values.T],
    "kept": kept,
    "enzymes": enzymes,
    "table": table,
    "x": [kept[i] for i in glyco_leaves],
    "y": [enzymes[i] for i in enzyme_leaves],
}, open("reference.json", "w"), indent=1)
