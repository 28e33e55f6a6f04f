#!/usr/bin/python3
"""The local over-representation test with the Python stack, for comparison with
bench_enrichment on the same generated data:

    KALVORA_BENCH_DATA=/tmp/enrich build/bench/bench_enrichment
    /usr/bin/python3 bench/enrichment_scipy.py /tmp/enrich

Reads library.gmt and list.txt, then for every term with a hit takes scipy's hypergeom.sf
and fisher_exact's odds ratio and adjusts the p-values (Benjamini-Hochberg), as a gseapy-style
loop does. Prints the median time of five runs, with and without reading the file.
"""
import statistics
import sys
import time

import numpy as np
from scipy.stats import fisher_exact, hypergeom

BACKGROUND = 20000


def read_gmt(path):
    sets = {}
    with open(path) as f:
        for line in f:
            fields = line.rstrip("\r\n").split("\t")
            if fields[0]:
                sets[fields[0]] = set(g for g in fields[2:] if g)
    return sets


def enrichment(genes, sets):
    query = set(genes)
    k = len(query)
    terms, p, odds, hits = [], [], [], []
    for term, members in sets.items():
        found = query & members
        x, m = len(found), len(members)
        if x == 0:
            continue
        terms.append(term)
        p.append(hypergeom.sf(x - 1, BACKGROUND, m, k))
        odds.append(fisher_exact([[x, k - x], [m - x, BACKGROUND - m - k + x]])[0])
        hits.append(";".join(sorted(found)))
    p = np.asarray(p)
    order = np.argsort(p)
    scaled = p[order] * len(p) / np.arange(1, len(p) + 1)
    adjusted = np.empty_like(p)
    adjusted[order] = np.minimum.accumulate(scaled[::-1])[::-1].clip(max=1)
    return terms, p, adjusted, odds, hits


def timed(run):
    times = []
    for _ in range(5):
        start = time.perf_counter()
        result = run()
        times.append(time.perf_counter() - start)
    return statistics.median(times) * 1000, result


def main(folder):
    genes = [g for g in open(folder + "/list.txt").read().split("\n") if g]
    sets = read_gmt(folder + "/library.gmt")
    test_ms, result = timed(lambda: enrichment(genes, sets))
    file_ms, _ = timed(lambda: enrichment(genes, read_gmt(folder + "/library.gmt")))
    print("terms reported: %d" % len(result[0]))
    print("test only: %.1f ms   read and test: %.1f ms" % (test_ms, file_ms))


if __name__ == "__main__":
    main(sys.argv[1])
