/*
 * Builds the input card: a text area with one "source=file" line per expression source, inputs for
 * the sample-information path and the output folder, and a checklist to confirm the paths. Without
 * a project, it shows the demo file names taken from the layout state.
 */
#include "layout/card_parts.h"
#include "layout/layout.h"

namespace kalvora::layout {

namespace html = web::html;
namespace dcc = web::dcc;

namespace {

// This full-width input also keeps a right margin. The flex rule for #input-card in the grid sheet
// keeps it inside the page's width.
Json path_input(const std::string& id, const std::string& value) {
  return dcc::Input({{"id", id},
                     {"type", "text"},
                     {"placeholder", ""},
                     {"value", value},
                     {"style", {{"marginRight", "10px"}, {"width", "100%"}}}});
}

}  // namespace

// With the defaults, expression_lines holds two lines, "Protein=" and "Glycoform=" each followed
// by a file name, and the output folder stays empty.
ShownProject demo_files_shown() {
  const LayoutState& state = layout_state();
  // One "source=file" line per expression source, with no line end after the last.
  return {"Protein=" + state.sample_expression_path + "\nGlycoform=" + state.sample_glycoform_path,
          state.sample_information_path, ""};
}

Json build_input_card() { return build_input_card(demo_files_shown()); }

Json build_input_card(const ShownProject& shown) {
  Json expression = dcc::Textarea(
      {{"id", "expr-input"}, {"value", shown.expression_lines}, {"style", {{"height", 100}, {"width", "100%"}}}});
  // The value is an empty array, so "Confirm Paths" (value "CP") starts unticked.
  Json confirm = dcc::Checklist({{"id", "path_checklist"},
                                 {"options", Json::array({{{"label", "Confirm Paths"}, {"value", "CP"}}})},
                                 {"value", Json::array()},
                                 {"labelStyle", {{"display", "inline-block"}}}});
  return div(Json::array({html::Hr(), caption("Expression Matrix Paths"), std::move(expression), line_break(),
                          caption("Information Matrix Path"),
                          path_input("info-input", shown.meta), line_break(),
                          caption("Output Directory"), path_input("out-dir", shown.out_dir), std::move(confirm)}),
             "", "input-card");
}

}  // namespace kalvora::layout
