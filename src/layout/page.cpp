/*
 * Assembles the whole page inside the app-container Div. The store card comes first, then each
 * section in turn followed by one line break, then the enrichment section and five trailing
 * breaks.
 */
#include "layout/card_parts.h"
#include "layout/layout.h"

namespace kalvora::layout {

namespace html = web::html;

// Without a project, the input card shows the demo file names.
Json build_layout(const std::string& paths) { return build_layout(paths, demo_files_shown()); }

Json build_layout(const std::string& paths, const ShownProject& shown) {
  // n_clicks is given explicitly as 0, so the button starts with a click count of zero.
  Json run_button = html::Button({{"id", "run-button"},
                                  {"children", "Phenotype association Analysis"},
                                  {"n_clicks", 0},
                                  {"style", {{"background-color", "red"}, {"color", "white"}}}});
  // Sections from top to bottom, a line break after each; none between the invisible store
  // card and the input card.
  Json sections = Json::array({build_input_card(shown), build_profile_card(), build_preprocess_card(), build_qc_card(),
                               build_annotation_card(), std::move(run_button), build_diff_card(),
                               build_decomposition_card(), build_clustering_card(), build_association_card()});
  Json children = Json::array({build_dcc_store_card(paths)});
  for (auto& section : sections) {
    children.push_back(std::move(section));
    children.push_back(line_break());
  }
  // Enrichment follows the association section's break and gets none of its own; the five breaks
  // after it leave room at the foot of the page.
  children.push_back(build_enrich_card());
  for (int i = 0; i < 5; ++i) children.push_back(line_break());
  return div(std::move(children), "", "app-container");
}

}  // namespace kalvora::layout
