#pragma once
// The dashboard page as a tree of Dash components, card by card. Every builder returns a new
// tree on each call and reads the layout state (layout/layout_state.h) when it runs, so a page
// built after a setting changed shows the new value.

#include <string>

#include "layout/layout_state.h"
#include "web/dash/dash.h"

namespace kalvora::layout {

using web::Json;

// What the input card shows of the project: one "Source=file" line per expression source, the
// sample-information file and the output folder.
struct ShownProject {
  std::string expression_lines;
  std::string meta;
  std::string out_dir;
};
// The demo's file names, shown when no project is given.
ShownProject demo_files_shown();

// The whole page; `paths` is the project-paths text that the "Paths" store starts with, the
// same text the dashboard application is built from, and `shown` its files as the input card
// shows them.
Json build_layout(const std::string& paths, const ShownProject& shown);
Json build_layout(const std::string& paths);

// The twelve browser-side stores and the empty "test-div".
Json build_dcc_store_card(const std::string& paths);

Json build_input_card(const ShownProject& shown);
Json build_input_card();

Json build_profile_card();
Json build_profile_control_card();
Json build_profile_distr_card();
Json build_profile_corr_card();

Json build_preprocess_card();
Json build_preproc_control_card();
Json build_preproc_figure_card();

Json build_qc_card();
Json build_qc_control_card();
Json build_qc_corr_card();
Json build_qc_cv_card();

Json build_annotation_card();
Json build_annotation_control_card();
Json build_annotation_table_card();

Json build_diff_card();
Json build_diff_control_card();
Json build_diff_volcano_card();
Json build_diff_boxplot_card();

Json build_decomposition_card();
Json build_decomposition_control_card();
Json build_decomposition_figure_card();
Json build_decomposition_figure_control_card();
Json build_decomposition_figure_panels_card();

Json build_clustering_card();
Json build_clustering_control_card();
Json build_clustering_figure_card();

Json build_association_card();
Json build_association_control_card();
Json build_association_figure_card();
Json build_association_correlation_card();
Json build_association_roc_card();
// Built on request only: the page does not place it.
Json build_association_survival_card();

Json build_enrich_card();
Json build_enrich_control_card();
Json build_enrich_ora_card();
// Built on request only: the page does not place it.
Json build_enrich_gsea_card();

// The glycosylation-enzyme section: built on request only, the page does not place it.
Json build_genz_card();
Json build_genz_control_card();
Json build_genz_figure_card();

}  // namespace kalvora::layout
