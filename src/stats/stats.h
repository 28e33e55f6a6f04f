#pragma once
// The statistics library: ranks, summaries, two-sample tests and multiple-testing correction.
// Every test follows scipy.stats in its statistic and p-value.

#include "stats/event_counts.h"
#include "stats/fdr.h"
#include "stats/kaplan_meier.h"
#include "stats/log_rank.h"
#include "stats/mann_whitney.h"
#include "stats/normal.h"
#include "stats/ranks.h"
#include "stats/summary.h"
#include "stats/t_tests.h"
#include "stats/test_result.h"
#include "stats/wilcoxon.h"
