#pragma once
// The callbacks library: project paths and the output tree, the table readers, preprocessing,
// phenotype profiling, quality control, the expression-paths text and the analyses, every
// function under the name the dashboard's handlers call it by. Its folders, by topic:
//   project/        the project layer: paths of the output tree, confined reads and writes, the
//                   folder replacement and locks, shared runs, result tables, what results
//                   were computed from, the reference-data folder and the handlers' helpers
//   prep/           preprocessing, phenotype profiling, quality control, the expression paths
//   differential/   the two-group run and its groups
//   decomposition/  principal components and their figures
//   clustering/     the feature clustering run, its heatmap and its order of samples
//   assoc/          phenotype-feature association, the feature-sets table and its gathering
//   enrich/         over-representation runs, gene-set libraries, the chart on display
//   annotation/     the annotation table and its reference lookups
//   genz/           the glycosylation-enzyme correlation and table
// Their tests stand in folders of the same names under tests/; the runs are also tested through
// the dashboard's handlers in tests/servane.

#include "callbacks/annotation/annotation.h"
#include "callbacks/assoc/assoc_choices.h"
#include "callbacks/assoc/assoc_run.h"
#include "callbacks/assoc/feature_set_collection.h"
#include "callbacks/assoc/feature_sets.h"
#include "callbacks/clustering/clustering_figure.h"
#include "callbacks/clustering/clustering_run.h"
#include "callbacks/clustering/sample_order.h"
#include "callbacks/decomposition/decomposition_figures.h"
#include "callbacks/decomposition/decomposition_run.h"
#include "callbacks/differential/diff_run.h"
#include "callbacks/enrich/enrich_libraries.h"
#include "callbacks/enrich/enrich_run.h"
#include "callbacks/prep/expression_paths.h"
#include "callbacks/prep/phenotype_profiling.h"
#include "callbacks/prep/preprocess_refresh.h"
#include "callbacks/prep/preprocess_run.h"
#include "callbacks/prep/preprocess_settings.h"
#include "callbacks/prep/quality_control.h"
#include "callbacks/project/callback_helpers.h"
#include "callbacks/project/data_tables.h"
#include "callbacks/project/folder_lock.h"
#include "callbacks/project/my_path.h"
#include "callbacks/project/option_list.h"
#include "callbacks/project/progress.h"
#include "callbacks/project/project.h"
#include "callbacks/project/reference_data.h"
#include "callbacks/project/result_folder.h"
#include "callbacks/project/result_tables.h"
#include "chartora/chartora.h"

namespace kalvora::callbacks {

// The placeholder figure is chartora's own.
using chartora::build_default_fig;

}  // namespace kalvora::callbacks
