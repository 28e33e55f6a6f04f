#include "servane/notice.h"

namespace kalvora::servane {

web::Json notices(const std::vector<std::string>& lines) {
  if (lines.empty()) return "";
  web::Json children = web::Json::array();
  for (const std::string& line : lines) children.push_back(web::html::Div({{"children", line}}));
  return web::html::Div({{"className", "kalvora-message kalvora-notice"}, {"role", "status"}, {"children", children}});
}

}  // namespace kalvora::servane
