#include "layout/card_parts.h"
#include "layout/layout.h"

namespace kalvora::layout {

namespace dcc = web::dcc;

Json build_preprocess_card() {
  return row(Json::array({build_preproc_control_card(), build_preproc_figure_card()}), "preproc-card");
}

Json build_preproc_control_card() {
  // "NA" skips a step; the entries are the values the preprocess settings table stores.
  const std::vector<std::string> source_options;
  const std::vector<std::string> trans_options{"NA", "Log2"};
  const std::vector<std::string> norm_options{"NA", "MedianNorm"};
  const std::vector<std::string> impute_options{"NA", "GlobalMin", "SampleMin", "FeatureMin"};

  // The captions are numbered across the halves so that steps 1 and 2, then 3 and 4, sit side
  // by side on screen.
  Json left = half(Json::array({caption("1. Transform"),
                                fixed_dropdown("preprocess-transform-dropdown", trans_options, "NA"),
                                line_break(), caption("3. Max Missing ratio (%)"),
                                // The handlers have always received this value as the text "50".
                                dcc::Input({{"id", "preprocess-max-miss-ratio-input"},
                                            {"type", "number"},
                                            {"value", "50"}})}));
  Json right = half(Json::array({caption("2. Normalization"),
                                 fixed_dropdown("preprocess-normalization-dropdown", norm_options, "NA"),
                                 line_break(), caption("4. Imputation"),
                                 fixed_dropdown("preprocess-imputation-dropdown", impute_options, "NA")}));
  return div(Json::array({heading("Preprocess"), caption("Data Source"),
                          fixed_dropdown("preprocess-source-dropdown", source_options, "NA"), line_break(),
                          row(Json::array({std::move(left), std::move(right)})), line_break(),
                          button("preprocess-button", "Refresh Preprocess"), line_break(),
                          spinner("preprocess-distribution", "default")}),
             "four columns", "preproc-control-card");
}

Json build_preproc_figure_card() {
  const int height = layout_state().default_figure_height - 100;
  // The spinner sits in the frame before the graph rather than around it, so the old figure
  // stays visible while the new one is made.
  return div(Json::array({caption("Sample distribution"),
                          figure_frame(Json::array({spinner("preprocess-figure", "circle"),
                                                    graph("preprocess-figure", placeholder_figure(height))}))}),
             "eight columns", "preproc-figure-card");
}

}  // namespace kalvora::layout
