/*
 * Assembles the JSON objects Dash components are described by: component() writes props, type and
 * namespace, and the per-library helpers only fix the namespace it receives. Graph, options_of and
 * message_line fill in prop shapes the dashboard repeats.
 */
#include "web/dash/components.h"

namespace kalvora::web {

Json component(std::string_view ns, std::string_view type, Json props) {
  Json out = Json::object();
  out["props"] = std::move(props);
  out["type"] = type;
  out["namespace"] = ns;
  return out;
}

Json html::element(std::string_view type, Json props) {
  return component("dash_html_components", type, std::move(props));
}

Json dcc::element(std::string_view type, Json props) {
  return component("dash_core_components", type, std::move(props));
}

Json dcc::Graph(Json props) {
  // A caller's config replaces the default whole; its keys are not merged in, so one that omits
  // displaylogo leaves that key unset.
  if (!props.contains("config")) props["config"] = Json{{"showSendToCloud", false}, {"displaylogo", false}};
  return element("Graph", std::move(props));
}

Json dash_table::DataTable(Json props) { return component("dash_table", "DataTable", std::move(props)); }

Json options_of(const std::vector<std::string>& values) {
  Json out = Json::array();
  for (const auto& v : values) out.push_back(Json{{"label", v}, {"value", v}});
  return out;
}

Json message_line(Json children, bool error) {
  return html::Div(Json{{"className", error ? "kalvora-message" : "kalvora-message kalvora-notice"},
                        {"role", error ? "alert" : "status"},
                        {"children", std::move(children)}});
}

}  // namespace kalvora::web
