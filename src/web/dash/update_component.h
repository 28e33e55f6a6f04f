#pragma once
// POST /_dash-update-component: finds the callback the request names, hands its handler the
// input and state values, and turns the result, or the failure, into Dash's answer. This is
// the one place where the kinds of failure (errors/errors.h) become what the page shows.

#include <string_view>

#include "web/dash/application.h"
#include "web/http/http.h"

namespace kalvora::web {

// - 200 with {"multi": true, "response": {id: {prop: value}}}; outputs the handler left as they
//   are (no_update) are left out.
// - 204 when nothing is to change (PreventUpdate, or every output no_update).
// - 400 for a request that is not JSON, nests deeper than max_json_depth, names no known
//   callback or carries the wrong values; the handler is not called.
// - A failing handler (InputError, DataError, or anything else: an internal error, as is a
//   handler returning the wrong number of values) is logged to stderr in one line with its
//   kind, the callback's output ids and the message. Then:
//   - when the callback has a message output, 200 with only that output set to an html.Div
//     (className "kalvora-message", role "alert") holding the message ("Internal error:
//     <message> (see the server log)" for an internal error). Every other output is left out,
//     so it keeps its value in the browser and callbacks chained on it do not run;
//   - otherwise 500 with a short HTML page holding the escaped message in a <pre>, which the
//     index page's error list shows.
// - 204, with one log line, when the handler (or the reading of the request) gave up because
//   the server is stopping (errors/stop.h): Stopped, or any failure once a stop is requested.
//   The page is shown no error.
// - A handler that throws AnswerLater: an answer that waits (Response::later), whose Deferred
//   calls the handler again with the same values once ready, and answers as above. Called again
//   with Resumed::waited false, a handler that throws AnswerLater once more fails (internal).
Response update_component(const Application& app, std::string_view body);

}  // namespace kalvora::web
