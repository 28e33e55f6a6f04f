#!/usr/bin/python3
"""Reference principal components of two small matrices, computed once with Debian's
python3-sklearn (1.2.1) and kept beside this script: the matrices as wide.txt and tall.txt
(samples by features, TAB-separated, as the dashboard stores them) and the results in
reference.json.

Run: /usr/bin/python3 make_reference.py  (writes the three files)

wide: 8 samples by 30 features (more features than samples); three features hold a missing
or infinite value and are left out, so 7 components of 27 features remain.
tall: 40 samples by 14 features (more samples than features); two features hold a missing
value, so 10 components (the cap) of 12 features remain."""
import json

import numpy as np
import pandas as pd
from sklearn.decomposition import PCA

rng = np.random.default_rng(20261215)


def make_matrix(n, p, rank_scales):
    """Samples built from a few latent factors of decreasing scale plus noise, so that the
    components are well apart."""
    factors = rng.normal(size=(n, len(rank_scales))) * rank_scales
    weights = rng.normal(size=(len(rank_scales), p))
    return factors @ weights + rng.normal(scale=0.3, size=(n, p)) + rng.normal(5, 2, size=p)


def frame(values, prefix_s, prefix_f):
    n, p = values.shape
    return pd.DataFrame(values, index=pd.Index([f"{prefix_s}{i + 1:02d}" for i in range(n)], name="SampleID"),
                        columns=[f"{prefix_f}{j + 1:02d}" for j in range(p)])


def reference(df):
    kept = [c for c in df.columns if np.isfinite(df[c].to_numpy()).all()]
    x = df[kept].to_numpy(dtype=float)
    k = min(10, x.shape[0] - 1, x.shape[1])
    pca = PCA(n_components=k, svd_solver="full")
    scores = pca.fit_transform(x.copy())
    corr = np.array([[np.corrcoef(x[:, f], scores[:, i])[0, 1] for i in range(k)] for f in range(x.shape[1])])
    contribution = 100 * pca.components_ ** 2
    weights = pca.explained_variance_ratio_
    scaled = weights @ contribution / weights.sum()
    return {"features": kept, "samples": list(df.index), "scores": scores.tolist(),
            "components": pca.components_.tolist(), "explained_variance": pca.explained_variance_.tolist(),
            "explained_variance_ratio": pca.explained_variance_ratio_.tolist(), "corr": corr.tolist(),
            "scaled": scaled.tolist()}


wide = frame(make_matrix(8, 30, np.array([6.0, 4.0, 2.5, 1.5, 1.0])), "S", "F")
wide.iloc[2, 4] = np.nan
wide.iloc[7, 11] = np.nan
wide.iloc[0, 20] = np.inf
tall = frame(make_matrix(40, 14, np.array([5.0, 3.5, 2.5, 1.8, 1.2, 0.8])), "T", "G")
tall.iloc[5, 3] = np.nan
tall.iloc[39, 9] = np.nan

wide.to_csv("wide.txt", sep="\t", float_format=repr)
tall.to_csv("tall.txt", sep="\t", float_format=repr)
with open("reference.json", "w") as out:
    json.dump({"wide": reference(wide), "tall": reference(tall)}, out, indent=1)
