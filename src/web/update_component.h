#pragma once
// POST /_dash-update-component: finds the callback the request names, hands its handler the
// input and state values, and turns the result into Dash's answer.

#include <string_view>

#include "web/application.h"
#include "web/http.h"

namespace kalvora::web {

// 200 with {"multi": true, "response": {id: {prop: value}}}; 204 when nothing is to change;
// 400 for a request that names no known callback or carries the wrong values; 500 with an
// HTML-escaped message when the handler fails (logged to stderr with the callback's outputs).
Response update_component(const Application& app, std::string_view body);

}  // namespace kalvora::web
