/*
 * Declares the component builders: one generic component() taking a namespace and type, an
 * element() per library that fixes the namespace, and inline wrappers that fix the type name, so
 * html::Div(p) is component("dash_html_components", "Div", p). Json is nlohmann's
 * insertion-ordered type, so props keep the order the caller wrote them in. No builder checks that
 * a type or prop name exists in the browser's libraries.
 */
#pragma once
// Dash components as JSON: {"props": {...}, "type": "...", "namespace": "..."}. Only the
// properties given are written; the browser's components supply their own defaults.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kalvora::web {

using Json = nlohmann::ordered_json;

// Props default to an empty object, so a component built with none still carries "props": {}
// rather than null.
Json component(std::string_view ns, std::string_view type, Json props = Json::object());

namespace html {
// The type is written as given, without checking it against any list.
Json element(std::string_view type, Json props = Json::object());
// Each wrapper takes its props by value and moves them on, so passing a temporary object costs no
// copy of its members.
inline Json Div(Json props = Json::object()) { return element("Div", std::move(props)); }
inline Json H1(Json props = Json::object()) { return element("H1", std::move(props)); }
inline Json H2(Json props = Json::object()) { return element("H2", std::move(props)); }
inline Json H3(Json props = Json::object()) { return element("H3", std::move(props)); }
inline Json H4(Json props = Json::object()) { return element("H4", std::move(props)); }
inline Json H5(Json props = Json::object()) { return element("H5", std::move(props)); }
inline Json H6(Json props = Json::object()) { return element("H6", std::move(props)); }
inline Json P(Json props = Json::object()) { return element("P", std::move(props)); }
inline Json Span(Json props = Json::object()) { return element("Span", std::move(props)); }
inline Json B(Json props = Json::object()) { return element("B", std::move(props)); }
inline Json A(Json props = Json::object()) { return element("A", std::move(props)); }
inline Json Br(Json props = Json::object()) { return element("Br", std::move(props)); }
inline Json Hr(Json props = Json::object()) { return element("Hr", std::move(props)); }
inline Json Img(Json props = Json::object()) { return element("Img", std::move(props)); }
inline Json Label(Json props = Json::object()) { return element("Label", std::move(props)); }
inline Json Button(Json props = Json::object()) { return element("Button", std::move(props)); }
inline Json Details(Json props = Json::object()) { return element("Details", std::move(props)); }
inline Json Summary(Json props = Json::object()) { return element("Summary", std::move(props)); }
}  // namespace html

namespace dcc {
// Writes the namespace dash_core_components; Graph and the inline wrappers below all go through
// it.
Json element(std::string_view type, Json props = Json::object());
// Every graph gets the config that keeps the modebar from offering uploads.
Json Graph(Json props = Json::object());
// These have the same shape as the html wrappers; only Graph, declared above, adds props of its
// own.
inline Json Dropdown(Json props = Json::object()) { return element("Dropdown", std::move(props)); }
inline Json Input(Json props = Json::object()) { return element("Input", std::move(props)); }
inline Json Loading(Json props = Json::object()) { return element("Loading", std::move(props)); }
inline Json Store(Json props = Json::object()) { return element("Store", std::move(props)); }
inline Json Tabs(Json props = Json::object()) { return element("Tabs", std::move(props)); }
inline Json Tab(Json props = Json::object()) { return element("Tab", std::move(props)); }
inline Json Markdown(Json props = Json::object()) { return element("Markdown", std::move(props)); }
inline Json RadioItems(Json props = Json::object()) { return element("RadioItems", std::move(props)); }
inline Json Checklist(Json props = Json::object()) { return element("Checklist", std::move(props)); }
inline Json Slider(Json props = Json::object()) { return element("Slider", std::move(props)); }
inline Json Textarea(Json props = Json::object()) { return element("Textarea", std::move(props)); }
inline Json Upload(Json props = Json::object()) { return element("Upload", std::move(props)); }
inline Json Download(Json props = Json::object()) { return element("Download", std::move(props)); }
}  // namespace dcc

namespace dash_table {
// Calls component() directly with the dash_table namespace, as no element() is declared for that
// library.
Json DataTable(Json props = Json::object());
}

// A section's message line: an error ("alert", dark red) or a notice ("status", amber), with the
// given text or components as its children.
Json message_line(Json children, bool error);

// {"label": label, "value": value} pairs for dropdowns and radio items.
Json options_of(const std::vector<std::string>& values);

}  // namespace kalvora::web
