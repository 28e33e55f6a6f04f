#pragma once
// The callbacks library: project paths and the output tree, the table readers, preprocessing,
// phenotype profiling, quality control, the expression-paths text and the analyses, every
// function under the name the dashboard's handlers call it by.

#include "callbacks/annotation.h"
#include "callbacks/assoc_choices.h"
#include "callbacks/assoc_run.h"
#include "callbacks/callback_helpers.h"
#include "callbacks/clustering_figure.h"
#include "callbacks/clustering_run.h"
#include "callbacks/data_tables.h"
#include "callbacks/decomposition_figures.h"
#include "callbacks/decomposition_run.h"
#include "callbacks/diff_run.h"
#include "callbacks/enrich_libraries.h"
#include "callbacks/enrich_run.h"
#include "callbacks/expression_paths.h"
#include "callbacks/feature_set_collection.h"
#include "callbacks/feature_sets.h"
#include "callbacks/folder_lock.h"
#include "callbacks/my_path.h"
#include "callbacks/option_list.h"
#include "callbacks/phenotype_profiling.h"
#include "callbacks/preprocess_refresh.h"
#include "callbacks/preprocess_run.h"
#include "callbacks/preprocess_settings.h"
#include "callbacks/progress.h"
#include "callbacks/project.h"
#include "callbacks/reference_data.h"
#include "callbacks/quality_control.h"
#include "callbacks/result_folder.h"
#include "callbacks/result_tables.h"
#include "callbacks/sample_order.h"
#include "chartora/chartora.h"

namespace kalvora::callbacks {

// The placeholder figure is chartora's own.
using chartora::build_default_fig;

}  // namespace kalvora::callbacks
