// The annotation card: the features of the chosen source beside the reference data. It writes
// nothing, so every call simply builds the table anew.
#include "callbacks/annotation/annotation.h"
#include "defaults/defaults.h"
#include "servane/wiring.h"
#include "web/process/process.h"

namespace kalvora::servane {

namespace {

// Whether the preprocessing list offers `source`: only a preprocessed source is annotated.
bool offered(const Json& options, const std::string& source) {
  if (!options.is_array()) return false;
  for (const Json& option : options)
    if (option.is_object() && option.contains("value") && option["value"] == source) return true;
  return false;
}

callbacks::AnnotationRequest annotation_request(std::string source) {
  return {std::move(source), web::database_dir().string(), {defaults::uniprot_url(), defaults::glycosite_url()}};
}

}  // namespace

void add_update_annotation_table(Wiring& w) {
  w.add({Output("annotation-id-datatable", "data"), Output("annotation-id-datatable", "columns"),
         Output("loading-output-annotation-table", "children")},
        {Input("annotation-source-dropdown", "value"), Input("preprocess-source-dropdown", "options")},
        {State("Paths", "data")}, [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          const auto source = page.choice("annotation-source-dropdown");
          callbacks::AnnotationTable table =
              source && offered(page.raw("preprocess-source-dropdown"), *source)
                  ? callbacks::update_annotation_table(*c, annotation_request(*source))
                  : callbacks::build_default_table();
          return outputs(std::move(table.records), std::move(table.columns), loading);
        });
}

}  // namespace kalvora::servane
