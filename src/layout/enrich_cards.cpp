/*
 * Builds the enrichment section: a row with the control card wrapped in a third-width Div and the
 * ORA card wrapped in a two-thirds Div. The GSEA card has a builder of its own but is not placed
 * in that row. Figure heights come from the layout state at call time, with no 100-pixel
 * reduction.
 */
#include "layout/card_parts.h"
#include "layout/layout.h"

namespace kalvora::layout {

Json build_enrich_card() {
  // The grid classes sit on wrapping Divs; the cards inside carry none of their own.
  return row(Json::array({div(Json::array({build_enrich_control_card()}), "four columns", "enrich-control-div"),
                          div(Json::array({build_enrich_ora_card()}), "eight columns", "enrich-pathway-div")}),
             "enrich-analysis");
}

// The empty class string leaves the width to the "four columns" Div that wraps this card.
Json build_enrich_control_card() {
  return div(Json::array({heading("Enrichment Analysis"), caption("Select data source"),
                          empty_dropdown("enrich-data-source-dropdown", ""), line_break(),
                          caption("Select feature set"), empty_dropdown("enrich-feature-set-dropdown", ""),
                          line_break(), caption("Gene sets"), empty_dropdown("enrich-gene-sets-dropdown", "")}),
             "", "enrich_control_card");
}

Json build_enrich_ora_card() {
  const int height = layout_state().default_figure_height;
  return div(Json::array({caption("ORA analysis"), spinner("phenotype-enrich-figure1", "circle"),
                          framed_graph("enrich-ora-fig", height)}),
             "", "enrich-enrichr-card");
}

// Unlike the ORA card, this graph has no spinner or frame; its pathway chooser stands directly
// above it.
Json build_enrich_gsea_card() {
  const int height = layout_state().default_figure_height;
  return div(Json::array({caption("GSEA analysis"), empty_dropdown("enrich-gsea-pathway-dropdown", ""), line_break(),
                          graph("enrich-gsea-fig", placeholder_figure(height))}),
             "", "enrich-gsea-card");
}

}  // namespace kalvora::layout
