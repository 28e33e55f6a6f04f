#include "layout/card_parts.h"
#include "layout/layout.h"

namespace kalvora::layout {

namespace html = web::html;
namespace dcc = web::dcc;

Json build_dcc_store_card(const std::string& paths) {
  // Every store but "Paths" starts with no data at all, so the handlers see it as undefined.
  static const char* const result_stores[] = {
      "info-inter",         "decomposition-inter",      "numeric-info-inter", "data-source-inter",
      "diff-inter",         "profile-corr-inter",       "feature-clustering-inter",
      "feature-sets-inter", "phenotype-feature-result-inter", "enrich-gsea-pres-inter",
      "path-check-result"};
  Json children = Json::array({dcc::Store({{"id", "Paths"}, {"data", paths}})});
  for (const char* id : result_stores) children.push_back(dcc::Store({{"id", id}}));
  children.push_back(html::Div({{"id", "test-div"}}));
  return div(std::move(children), "", "store-card");
}

}  // namespace kalvora::layout
