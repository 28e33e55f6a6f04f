#pragma once
// Requests as the page sends them to _dash-update-component, for benchmarks that go through the
// web layer's request path (no socket).

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "web/dash/update_component.h"

namespace kalvora::bench {

using web::Json;

// The body asking the callback whose first output is `first_output`, its inputs and states
// filled from `values` (keyed "id.property"), `changed` the property that triggered it (none
// when empty).
inline std::string request(const web::Application& app, const std::string& first_output,
                           const std::map<std::string, Json>& values, const std::string& changed) {
  for (const auto& cb : app.callbacks()) {
    if (cb.outputs.front().id_prop() != first_output) continue;
    auto list = [&](const std::vector<web::Dependency>& deps) {
      Json items = Json::array();
      for (const auto& d : deps) {
        Json item{{"id", d.id}, {"property", d.property}};
        if (auto it = values.find(d.id_prop()); it != values.end()) item["value"] = it->second;
        items.push_back(item);
      }
      return items;
    };
    Json body{{"output", cb.key()}, {"inputs", list(cb.inputs)}, {"state", list(cb.states)},
              {"changedPropIds", changed.empty() ? Json::array() : Json::array({changed})}};
    return body.dump();
  }
  throw std::invalid_argument("no callback writes " + first_output);
}

// The answer's "response" member; a status other than 200 throws with the answer's body.
inline Json answer(const web::Application& app, const std::string& body) {
  const auto res = web::update_component(app, body);
  if (res.status != 200) throw std::runtime_error(res.body);
  return Json::parse(res.body)["response"];
}

}  // namespace kalvora::bench
