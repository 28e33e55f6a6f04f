#pragma once
// The statistics library: ranks, summaries, two-sample tests, multiple-testing correction, rank
// correlation, hierarchical clustering, logistic regression, ROC curves and survival. Every test follows
// scipy.stats in its statistic and p-value; the classifier pieces follow scikit-learn.

#include "stats/event_counts.h"
#include "stats/fdr.h"
#include "stats/kaplan_meier.h"
#include "stats/linkage.h"
#include "stats/log_rank.h"
#include "stats/logistic.h"
#include "stats/mann_whitney.h"
#include "stats/normal.h"
#include "stats/random_split.h"
#include "stats/ranks.h"
#include "stats/roc.h"
#include "stats/spearman.h"
#include "stats/summary.h"
#include "stats/t_tests.h"
#include "stats/test_result.h"
#include "stats/wilcoxon.h"
#include "stats/zscore.h"
