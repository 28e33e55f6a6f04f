/*
 * Thin wrappers over the html and dcc component constructors that fill in each component's props.
 * div is the base of row and half. dropdown is the base of fixed_dropdown and empty_dropdown.
 * spinner derives both of its ids from one suffix, so that handlers can find the output Div by
 * name.
 */
#include "layout/card_parts.h"

#include "chartora/chartora.h"
#include "layout/page_style.h"

namespace kalvora::layout {

namespace html = web::html;
namespace dcc = web::dcc;

Json heading(const std::string& text) { return html::H5({{"children", text}}); }

Json caption(const std::string& text) { return html::P({{"children", text}}); }

Json line_break() { return html::Br(); }

// A prop is set only when it has a value. An empty id or class, or null children, leaves that key
// out rather than sending an empty value.
Json div(Json children, const std::string& class_name, const std::string& id) {
  Json props = Json::object();
  if (!id.empty()) props["id"] = id;
  if (!class_name.empty()) props["className"] = class_name;
  if (!children.is_null()) props["children"] = std::move(children);
  return html::Div(std::move(props));
}

Json row(Json children, const std::string& id) { return div(std::move(children), "row", id); }

Json half(Json children) { return div(std::move(children), "six columns"); }

// For example, the suffix "annotation-table" gives the output Div
// "loading-output-annotation-table", and the Loading's id is loading_of that name. The visible
// overlay style keeps the line showing while the spinner turns.
Json spinner(const std::string& suffix, const std::string& type) {
  const std::string line = "loading-output-" + suffix;
  Json output = html::Div({{"id", line}});
  return dcc::Loading({{"id", loading_of(line)},
                       {"children", Json::array({output})},
                       {"type", type},
                       {"parent_className", line_loading_class},
                       {"overlay_style", {{"visibility", "visible"}}}});
}

Json figure_frame(Json children) {
  return html::Div({{"children", std::move(children)}, {"style", {{"border", "2px black solid"}}}});
}

Json graph(const std::string& id, Json figure) {
  return dcc::Graph({{"id", id}, {"figure", std::move(figure)}});
}

Json framed_graph(const std::string& id, int height) {
  return figure_frame(Json::array({graph(id, placeholder_figure(height))}));
}

Json placeholder_figure(int height) { return chartora::build_default_fig(height); }

// Removing "height" from the layout leaves the graph to size itself.
Json unsized_placeholder_figure() {
  Json figure = chartora::build_default_fig();
  figure["layout"].erase("height");
  return figure;
}

Json button(const std::string& id, const std::string& text) {
  return html::Button({{"id", id}, {"children", text}, {"n_clicks", 0}});
}

Json dropdown(const std::string& id, Json options, Json value, bool multi) {
  Json props = {{"id", id}, {"options", std::move(options)}, {"value", std::move(value)}};
  // The key is added only when true, so single-choice dropdowns carry no "multi" prop.
  if (multi) props["multi"] = true;
  return dcc::Dropdown(std::move(props));
}

Json fixed_dropdown(const std::string& id, const std::vector<std::string>& entries, Json value) {
  return dropdown(id, web::options_of(entries), std::move(value));
}

Json empty_dropdown(const std::string& id, Json value, bool multi) {
  return dropdown(id, Json::array(), std::move(value), multi);
}

}  // namespace kalvora::layout
