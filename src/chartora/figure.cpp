#include "chartora/figure.h"

#include <cmath>

#include "chartora/template_data.h"

namespace kalvora::chartora {

const Json& plotly_template() {
  static const Json parsed = Json::parse(plotly_template_text());
  return parsed;
}

Json new_figure() {
  Json figure;
  figure["data"] = Json::array();
  figure["layout"] = Json::object();
  figure["layout"]["template"] = plotly_template();
  return figure;
}

Json make_trace(const std::string& type, const nlohmann::json& props) {
  Json trace = Json::parse(props.dump());
  trace["type"] = type;
  return trace;
}

Json number(double value) {
  if (!std::isfinite(value)) return nullptr;
  return value;
}

nlohmann::json numbers(const std::vector<double>& values) {
  nlohmann::json out = nlohmann::json::array();
  for (double value : values) {
    if (std::isfinite(value)) {
      out.push_back(value);
    } else {
      out.push_back(nullptr);
    }
  }
  return out;
}

nlohmann::json texts(const std::vector<std::string>& values) {
  return nlohmann::json(values);
}

Json axis_template() { return Json{{"linecolor", "black"}, {"showline", true}}; }

namespace {
void merge_into(Json& target, const Json& values) {
  for (const auto& [key, value] : values.items()) {
    if (value.is_object() && target.contains(key) && target[key].is_object()) {
      merge_into(target[key], value);
    } else {
      target[key] = value;
    }
  }
}
}  // namespace

void update_layout(Json& figure, const Json& values) { merge_into(figure["layout"], values); }

Json title_of(const std::string& text) { return Json{{"text", text}}; }

}  // namespace kalvora::chartora
