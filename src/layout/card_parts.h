#pragma once
// The shapes every card is made of: captions, spinners, framed graphs, grid Divs, buttons and
// dropdowns. One helper per shape, so each card reads as the list of its components.

#include <string>
#include <vector>

#include "web/dash/dash.h"

namespace kalvora::layout {

using web::Json;

// The section title of a control card.
Json heading(const std::string& text);
// A caption above a control or a figure.
Json caption(const std::string& text);
Json line_break();

// A Div holding `children` (a component or a list; null for none), with an optional id and
// grid class.
Json div(Json children, const std::string& class_name = "", const std::string& id = "");
Json row(Json children, const std::string& id = "");
Json half(Json children);

// A dcc Loading with id "loading-<suffix>" around the one Div "loading-output-<suffix>" whose
// children the handlers clear when their work ends. Control cards use "default", figure cards
// "circle". The spinner turns beside the line rather than hiding it (page_style.h): a line that
// two callbacks write (a section's own and a notice callback the page calls after every answer
// that writes the line) would otherwise blink during the notice's quick call, which the Loading
// cannot tell from the work it stands for; every line behaves alike.
Json spinner(const std::string& suffix, const std::string& type);

// The bordered Div that frames a card's graph (and whatever stands before it).
Json figure_frame(Json children);
Json graph(const std::string& id, Json figure);
// The framed graph of a figure card, starting at the placeholder figure of that height.
Json framed_graph(const std::string& id, int height);
// The placeholder figure of the given height, shown until a handler draws the real one.
Json placeholder_figure(int height);
// The same empty figure with no height, so the graph takes the browser's default height.
Json unsized_placeholder_figure();

// A button with its click count at 0.
Json button(const std::string& id, const std::string& text);

// A dropdown with the given options and initial value; "multi" is set only when true.
Json dropdown(const std::string& id, Json options, Json value, bool multi = false);
// A dropdown whose options are the given texts, each its own label and value.
Json fixed_dropdown(const std::string& id, const std::vector<std::string>& entries, Json value);
// A dropdown that starts with no options.
Json empty_dropdown(const std::string& id, Json value, bool multi = false);

}  // namespace kalvora::layout
