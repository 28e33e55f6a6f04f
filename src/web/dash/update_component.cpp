#include "web/dash/update_component.h"

#include <algorithm>
#include <iostream>
#include <variant>

#include <fmt/format.h>

#include "errors/errors.h"
#include "errors/stop.h"
#include "web/dash/answer_text.h"
#include "web/dash/excerpt.h"
#include "web/dash/html_escape.h"
#include "web/dash/json_text.h"

namespace kalvora::web {

namespace {

struct BadRequest : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The values of one request list ("inputs" or "state"), checked against the registration.
// The values are moved out of the request: a store's data may be large.
std::vector<Json> values_of(Json& body, const char* field, const std::vector<Dependency>& expected,
                            const std::string& key) {
  Json empty = Json::array();
  Json& given = body.contains(field) ? body.at(field) : empty;  // "state" is absent without states
  if (!given.is_array())
    throw BadRequest(fmt::format("callback {}: \"{}\" must be a list", key, field));
  if (given.size() != expected.size())
    throw BadRequest(fmt::format("callback {}: expected {} {} values, got {}", key, expected.size(), field,
                                 given.size()));
  std::vector<Json> values;
  for (std::size_t i = 0; i < given.size(); ++i) {
    Json& item = given[i];
    // Compared where they stand: the client's id may be of any size.
    const auto holds = [&item](const char* name, const std::string& want) {
      const auto found = item.find(name);
      return found != item.end() && *found == want;
    };
    const bool same = item.is_object() && holds("id", expected[i].id) && holds("property", expected[i].property);
    if (!same)
      throw BadRequest(fmt::format("callback {}: {} {} should be {}", key, field, i, expected[i].id_prop()));
    // A property the browser never set is sent without "value".
    values.push_back(item.contains("value") ? std::move(item.at("value")) : Json());
  }
  return values;
}

// What triggered the call among the callback's inputs: anything else the client names means
// nothing to the handler, and is not kept.
std::vector<std::string> changed_of(const Json& body, const std::vector<Dependency>& inputs) {
  std::vector<std::string> out;
  if (!body.contains("changedPropIds") || !body["changedPropIds"].is_array()) return out;
  for (const auto& c : body["changedPropIds"])
    for (const Dependency& input : inputs)
      if (c.is_string() && c == input.id_prop()) {
        out.push_back(c.get<std::string>());
        break;
      }
  return out;
}

// The bytes of the text of what a call keeps while its answer waits.
std::size_t kept_bytes(const CallbackArgs& args) {
  std::size_t bytes = 0;
  for (const Json& value : args.values) bytes += to_json_text(value).size();
  for (const std::string& changed : args.changed_prop_ids) bytes += changed.size();
  return bytes;
}

std::string output_ids(const Callback& cb) {
  std::string out;
  for (const auto& o : cb.outputs) out += (out.empty() ? "" : ", ") + o.id_prop();
  return out;
}

enum class Kind { input, data, internal };

struct Failure {
  Kind kind;
  std::string message;
};

const char* name_of(Kind kind) {
  switch (kind) {
    case Kind::input: return "input";
    case Kind::data: return "data";
    case Kind::internal: return "internal";
  }
  return "internal";
}

// What the user reads: their own mistakes and the files' faults as they are; a bug briefly,
// pointing at the log that has the rest.
std::string shown_text(const Failure& f) {
  if (f.kind == Kind::internal) return "Internal error: " + f.message + " (see the server log)";
  return f.message;
}

Response failure_answer(const Callback& cb, Failure f) {
  // One log line per failure, whatever the message holds, and no longer than a message may be,
  // whatever values it quotes.
  f.message = text_excerpt(f.message, message_bytes);
  std::replace(f.message.begin(), f.message.end(), '\n', ' ');
  std::cerr << fmt::format("callback {} error updating {}: {}\n", name_of(f.kind), output_ids(cb), f.message)
            << std::flush;
  if (cb.message_output) {
    CallbackResult values(cb.outputs.size());
    values[*cb.message_output] = message_line(shown_text(f), true);
    return Response{200, json_content_type, answer_text(cb.outputs, values), {}};
  }
  return text_response(500,
                       fmt::format("<!doctype html>\n<title>Callback error</title>\n<h1>Callback error updating {}</h1>\n"
                                   "<pre>{}</pre>\n",
                                   escape_html(output_ids(cb)), escape_html(shown_text(f))),
                       "text/html; charset=utf-8");
}

using Outcome = std::variant<CallbackResult, Failure, PreventUpdate, Stopped, AnswerLater>;

// Runs the handler; every failure comes back as its kind and message.
Outcome call(const Callback& cb, const CallbackArgs& args) {
  try {
    return cb.handler(args);
  } catch (const PreventUpdate& stop) {
    return stop;
  } catch (AnswerLater& later) {
    // Asked to answer now, a handler that waits again would be asked again for ever.
    if (args.resumed && !args.resumed->waited) return Failure{Kind::internal, "the answer waited when it could not"};
    return std::move(later);
  } catch (const Stopped& stopped) {
    return stopped;
  } catch (const InputError& e) {
    return Failure{Kind::input, e.what()};
  } catch (const DataError& e) {
    return Failure{Kind::data, e.what()};
  } catch (const std::exception& e) {
    return Failure{Kind::internal, e.what()};
  } catch (...) {
    return Failure{Kind::internal, "unknown error"};
  }
}

// The server is going away: the page is told nothing (it could not show it for long), and the
// run gave up before replacing anything.
Response stopped_answer(const std::string& outputs) {
  std::cerr << fmt::format("callback stopped{}{}: the server is stopping\n", outputs.empty() ? "" : " updating ",
                           outputs)
            << std::flush;
  return Response{204, {}, {}, {}};
}

Response answer_of(const Callback& cb, CallbackArgs&& args);

// The answer of a handler that waits: once ready, the handler is called again with its values.
Response waiting_answer(const Callback& cb, CallbackArgs&& args, AnswerLater&& later) {
  const std::size_t keeps = kept_bytes(args);
  auto held = std::make_shared<CallbackArgs>(std::move(args));
  Response waiting;
  waiting.later = std::make_shared<Deferred>(
      Deferred{std::move(later.watch),
               [&cb, held, token = std::move(later.token)](bool waited) {
                 CallbackArgs again = std::move(*held);  // asked once
                 again.resumed = Resumed{token, waited};
                 return answer_of(cb, std::move(again));
               },
               keeps});
  return waiting;
}

Response answer(const Application& app, std::string_view body_text) {
  ParsedJson parsed = parse_json_text(body_text);
  if (parsed.too_deep)
    return text_response(400, fmt::format("The request nests lists or objects deeper than {} levels.", max_json_depth));
  Json& body = parsed.value;
  if (body.is_discarded() || !body.is_object()) return text_response(400, "The request body is not a JSON object.");
  if (!body.contains("output") || !body["output"].is_string())
    return text_response(400, "The request names no callback output.");
  const std::string& key = body["output"].get_ref<const std::string&>();
  const Callback* cb = app.find(key);
  // A key no callback has is the client's own text, of any length.
  if (!cb) return text_response(400, "Unknown callback: " + text_excerpt(key));

  CallbackArgs args;
  try {
    args.values = values_of(body, "inputs", cb->inputs, key);
    auto states = values_of(body, "state", cb->states, key);
    args.values.insert(args.values.end(), std::make_move_iterator(states.begin()),
                       std::make_move_iterator(states.end()));
  } catch (const BadRequest& e) {
    return text_response(400, e.what());
  }
  args.inputs = cb->inputs;
  args.states = cb->states;
  args.changed_prop_ids = changed_of(body, cb->inputs);
  return answer_of(*cb, std::move(args));
}

Response answer_of(const Callback& cb, CallbackArgs&& args) {
  auto outcome = call(cb, args);
  if (auto* later = std::get_if<AnswerLater>(&outcome)) return waiting_answer(cb, std::move(args), std::move(*later));
  if (std::holds_alternative<PreventUpdate>(outcome)) return Response{204, {}, {}, {}};
  // Once a stop is requested, any failure may be a loop giving up (through layers that name
  // the file they were reading): none is shown.
  if (std::holds_alternative<Stopped>(outcome) || (std::holds_alternative<Failure>(outcome) && stop_requested()))
    return stopped_answer(output_ids(cb));
  if (auto* failure = std::get_if<Failure>(&outcome)) return failure_answer(cb, std::move(*failure));
  const CallbackResult& result = std::get<CallbackResult>(outcome);
  if (result.size() != cb.outputs.size())
    return failure_answer(cb, {Kind::internal, fmt::format("the handler returned {} values for {} outputs",
                                                           result.size(), cb.outputs.size())});
  std::string text = answer_text(cb.outputs, result);
  if (text.empty()) return Response{204, {}, {}, {}};
  return Response{200, json_content_type, std::move(text), {}};
}

}  // namespace

Response update_component(const Application& app, std::string_view body) {
  try {
    return answer(app, body);
  } catch (const Stopped&) {
    return stopped_answer({});
  }
}

}  // namespace kalvora::web
