#pragma once
// Over-representation of a gene list among the terms of a gene-set library: libraries read
// from .gmt files and tested here, or tested by an Enrichr-compatible web service.

#include "enrich/enrichr_client.h"
#include "enrich/gene_sets.h"
#include "enrich/over_representation.h"
