#include "servane/notice.h"

namespace kalvora::servane {

web::Json notices(const std::vector<std::string>& lines) {
  if (lines.empty()) return "";
  web::Json children = web::Json::array();
  for (const std::string& line : lines) children.push_back(web::html::Div({{"children", line}}));
  return web::message_line(std::move(children), false);
}

}  // namespace kalvora::servane
