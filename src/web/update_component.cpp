/*
 * Answers one callback request: it parses the JSON body, finds the callback by the "output" key,
 * and checks the "inputs" and "state" lists against the callback's registered dependencies
 * position by position. It then runs the handler on those values and turns the per-output results
 * into a JSON answer. A malformed request is answered 400 before the handler runs. A handler that
 * throws, or returns the wrong number of results, gets a logged 500 page. PreventUpdate, or
 * results that are all empty, give 204.
 */
#include "web/update_component.h"

#include <iostream>

#include <fmt/format.h>

#include "web/html_escape.h"
#include "web/json_text.h"

namespace kalvora::web {

namespace {

// Thrown only by values_of and caught in update_component, so a request whose lists do not match
// becomes a 400, never the 500 that handler failures get.
struct BadRequest : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The values of one request list ("inputs" or "state"), checked against the registration.
std::vector<Json> values_of(const Json& body, const char* field, const std::vector<Dependency>& expected,
                            const std::string& key) {
  const Json empty = Json::array();
  // An absent "inputs" is treated like an absent "state": an empty list, which then passes only
  // when the callback registered none.
  const Json& given = body.contains(field) ? body.at(field) : empty;  // "state" is absent without states
  if (!given.is_array())
    throw BadRequest(fmt::format("callback {}: \"{}\" must be a list", key, field));
  // Example: a callback registered with two inputs but sent one is refused with "callback K:
  // expected 2 inputs values, got 1".
  if (given.size() != expected.size())
    throw BadRequest(fmt::format("callback {}: expected {} {} values, got {}", key, expected.size(), field,
                                 given.size()));
  std::vector<Json> values;
  for (std::size_t i = 0; i < given.size(); ++i) {
    const Json& item = given[i];
    // Entries must come in registration order with the same id and property; a missing id or
    // property reads as null and fails the comparison unless the registration holds null there
    // too.
    const bool same = item.is_object() && item.value("id", Json()) == expected[i].id &&
                      item.value("property", Json()) == expected[i].property;
    if (!same)
      throw BadRequest(fmt::format("callback {}: {} {} should be {}", key, field, i, expected[i].id_prop()));
    // A property the browser never set is sent without "value".
    values.push_back(item.contains("value") ? item.at("value") : Json());
  }
  return values;
}

std::vector<std::string> changed_of(const Json& body) {
  std::vector<std::string> out;
  // An absent or non-list "changedPropIds" gives no changed ids; entries that are not strings are
  // skipped rather than refused.
  if (!body.contains("changedPropIds") || !body["changedPropIds"].is_array()) return out;
  for (const auto& c : body["changedPropIds"])
    if (c.is_string()) out.push_back(c.get<std::string>());
  return out;
}

std::string output_ids(const Callback& cb) {
  std::string out;
  // The outputs' id_prop texts are joined by ", ", for the log line and the error page's heading.
  for (const auto& o : cb.outputs) out += (out.empty() ? "" : ", ") + o.id_prop();
  return out;
}

// Takes the result by non-const reference because each value is moved out of it; the result is
// spent afterwards. Outputs whose optional is empty are left out of the answer, and outputs
// sharing an id are merged under one object.
Response answer(const Callback& cb, CallbackResult& result) {
  Json response = Json::object();
  // Moved, not copied: a figure or table may be tens of megabytes.
  for (std::size_t i = 0; i < cb.outputs.size(); ++i)
    if (result[i]) response[cb.outputs[i].id][cb.outputs[i].property] = std::move(*result[i]);
  if (response.empty()) return Response{204, {}, {}, {}};
  return Response{200, json_content_type, to_json_text(Json{{"multi", true}, {"response", response}}), {}};
}

Response failure(const Callback& cb, const std::string& message) {
  // The message goes to stderr as it is, and is HTML-escaped only in the page.
  std::cerr << "callback error updating " << output_ids(cb) << ": " << message << std::endl;
  return text_response(500,
                       fmt::format("<!doctype html>\n<title>Callback error</title>\n<h1>Callback error updating {}</h1>\n"
                                   "<pre>{}</pre>\n",
                                   escape_html(output_ids(cb)), escape_html(message)),
                       "text/html; charset=utf-8");
}

}  // namespace

Response update_component(const Application& app, std::string_view body_text) {
  // Parsed without exceptions, so invalid JSON yields a discarded value, answered 400 on the next
  // line.
  const Json body = Json::parse(body_text, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return text_response(400, "The request body is not a JSON object.");
  if (!body.contains("output") || !body["output"].is_string())
    return text_response(400, "The request names no callback output.");
  const std::string key = body["output"].get<std::string>();
  const Callback* cb = app.find(key);
  if (!cb) return text_response(400, "Unknown callback: " + key);

  CallbackArgs args;
  try {
    // The handler sees one vector: all input values in registration order, then all state values.
    args.values = values_of(body, "inputs", cb->inputs, key);
    auto states = values_of(body, "state", cb->states, key);
    args.values.insert(args.values.end(), states.begin(), states.end());
  } catch (const BadRequest& e) {
    return text_response(400, e.what());
  }
  args.inputs = cb->inputs;
  args.states = cb->states;
  args.changed_prop_ids = changed_of(body);

  CallbackResult result;
  try {
    // PreventUpdate counts as "nothing to change", the same 204 that an all-empty result gets in
    // answer.
    result = cb->handler(args);
  } catch (const PreventUpdate&) {
    return Response{204, {}, {}, {}};
  } catch (const std::exception& e) {
    return failure(*cb, e.what());
  } catch (...) {
    return failure(*cb, "unknown error");
  }
  // Checked before answer, which indexes the result by output position and would read past its end
  // if it were shorter.
  if (result.size() != cb->outputs.size())
    return failure(*cb, fmt::format("the handler returned {} values for {} outputs", result.size(), cb->outputs.size()));
  return answer(*cb, result);
}

}  // namespace kalvora::web
