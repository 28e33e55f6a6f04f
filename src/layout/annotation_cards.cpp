#include "layout/card_parts.h"
#include "layout/layout.h"

namespace kalvora::layout {

namespace dash_table = web::dash_table;

namespace {

// What the table shows before its handler has run: 14 alternating rows, two pages of ten.
Json placeholder_records() {
  Json records = Json::array();
  for (int i = 0; i < 14; ++i) {
    const bool first = i % 2 == 0;
    records.push_back({{"Gene", first ? "G1" : "G2"}, {"ProteinName", first ? "P1" : "P2"}});
  }
  return records;
}

Json placeholder_columns() {
  Json columns = Json::array();
  for (const char* name : {"Gene", "ProteinName"})
    columns.push_back({{"name", name}, {"id", name}, {"deletable", false}, {"selectable", false}});
  return columns;
}

}  // namespace

Json build_annotation_card() {
  return row(Json::array({build_annotation_control_card(), build_annotation_table_card()}), "annotation-card");
}

Json build_annotation_control_card() {
  return div(Json::array({heading("Knowledge Database Annotation"), caption("Select data source"),
                          empty_dropdown("annotation-source-dropdown", "NA"), line_break(), line_break(),
                          spinner("annotation-table", "default")}),
             "four columns", "annotation-control-card");
}

Json build_annotation_table_card() {
  Json table = dash_table::DataTable({{"style_cell", {{"whiteSpace", "normal"}, {"height", "auto"}}},
                                      {"id", "annotation-id-datatable"},
                                      {"columns", placeholder_columns()},
                                      {"data", placeholder_records()},
                                      {"editable", false},
                                      {"row_deletable", false},
                                      {"filter_action", "native"},
                                      {"sort_action", "native"},
                                      {"sort_mode", "multi"},
                                      {"row_selectable", "single"},
                                      {"selected_rows", Json::array()},
                                      {"page_action", "native"},
                                      {"page_current", 0},
                                      {"page_size", 10}});
  // The card's id names the association section although it belongs to the annotation one;
  // nothing refers to it, so it keeps the name the page has always had.
  return div(Json::array({caption("Identification table"), std::move(table)}), "eight columns",
             "association-table-card");
}

}  // namespace kalvora::layout
