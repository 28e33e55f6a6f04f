#pragma once
// Over-representation of a gene list among the terms of a gene-set library, counted inside a
// universe of genes: libraries read from .gmt files (each version of a file parsed once and
// shared), or fetched from an Enrichr-compatible web service, and tested here.

#include "enrich/enrichr_client.h"
#include "enrich/gene_set_cache.h"
#include "enrich/gene_sets.h"
#include "enrich/over_representation.h"
