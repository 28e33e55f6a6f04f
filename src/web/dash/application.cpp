/*
 * Checks each callback as it registers and records it in three places: callbacks_ in registration
 * order, by_key_ from key to index, and output_owner_ from "id.prop" to key. writer_of joins the
 * last two to reach the callback that writes an output. find and dependencies serve the page's
 * requests from the same records.
 */
#include "web/dash/application.h"

#include <algorithm>

namespace kalvora::web {

bool CallbackArgs::triggered_by(const std::string& id_prop) const {
  // An exact match against the browser's entries, the mark of a duplicate output included.
  return std::find(changed_prop_ids.begin(), changed_prop_ids.end(), id_prop) != changed_prop_ids.end();
}

bool CallbackArgs::triggered_by_id(const std::string& id) const {
  // The id is everything before the last dot: ids may hold dots, property names never do.
  return std::any_of(changed_prop_ids.begin(), changed_prop_ids.end(), [&](const std::string& c) {
    auto dot = c.rfind('.');
    // The prefix must equal the whole id and end at the last dot. For id "a.b", "a.b.value" has
    // its last dot at 3 and matches. For id "a", the prefix "a.b" differs, so it does not.
    return dot != std::string::npos && c.compare(0, dot, id) == 0 && dot == id.size();
  });
}

namespace {

std::string escaped_id(const std::string& id) {
  std::string out;
  for (char c : id) {
    // Only ids are escaped, so a dot inside an id can be told from the dot that joins id and
    // property.
    if (c == '.') out += '\\';
    out += c;
  }
  return out;
}

std::string output_text(const Dependency& d) { return escaped_id(d.id) + "." + d.property; }

template <class T>
std::vector<Dependency> plain(const std::vector<T>& deps) {
  // Copies each Input, State or Output as its plain Dependency part.
  return {deps.begin(), deps.end()};
}

Json dependency_list(const std::vector<Dependency>& deps) {
  Json out = Json::array();
  for (const auto& d : deps) out.push_back(Json{{"id", d.id}, {"property", d.property}});
  return out;
}

}  // namespace

std::string output_key(const std::vector<Dependency>& outputs, bool multi_output) {
  // A list of outputs is wrapped even when it holds one: [a.x] gives "..a.x..", and two outputs
  // give "..a.x...b.y..".
  if (!multi_output && outputs.size() == 1) return output_text(outputs.front());
  std::string key = "..";
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (i) key += "...";
    key += output_text(outputs[i]);
  }
  return key + "..";
}

std::string Callback::key() const { return output_key(outputs, multi_output); }

Application::Application(std::string title, Json layout) : title_(std::move(title)), layout_(std::move(layout)) {}

void Application::callback(Output output, std::vector<Input> inputs, std::vector<State> states, Handler handler,
                           bool prevent_initial_call) {
  // A single Output registers with multi_output false; the list overload below sets it true, so
  // the two give different keys.
  add(Callback{{output}, false, plain(inputs), plain(states), prevent_initial_call, std::move(handler), std::nullopt, {}});
}

void Application::callback(std::vector<Output> outputs, std::vector<Input> inputs, std::vector<State> states,
                           Handler handler, bool prevent_initial_call) {
  add(Callback{plain(outputs), true, plain(inputs), plain(states), prevent_initial_call, std::move(handler), std::nullopt, {}});
}

void Application::add(Callback cb) {
  // Outputs are checked first because the next messages name the callback by a key built from
  // them.
  if (cb.outputs.empty()) throw std::invalid_argument("a callback needs at least one output");
  if (cb.inputs.empty()) throw std::invalid_argument("callback " + cb.key() + " needs at least one input");
  if (!cb.handler) throw std::invalid_argument("callback " + cb.key() + " has no handler");
  const std::string key = cb.key();
  // A second writer of a property is told apart by its mark; at page load the browser could not
  // tell which of the two first holds it, so Dash allows such a writer only after the load.
  for (const auto& out : cb.outputs)
    if (out.page_property() != out.property && !cb.prevent_initial_call)
      throw std::invalid_argument("output " + out.id_prop() + " of callback " + key +
                                  " is a duplicate output: its callback must not be called at page load");
  // The browser could not tell which of two writers holds a property, so refuse the second.
  std::map<std::string, std::string> mine;
  // Outputs are gathered in `mine` and merged only after the loop, so a throw anywhere in add
  // leaves the registry unchanged.
  for (const auto& out : cb.outputs) {
    const std::string name = out.id_prop();
    if (auto it = output_owner_.find(name); it != output_owner_.end())
      throw std::invalid_argument("output " + name + " of callback " + key + " is already written by callback " +
                                  it->second);
    // A marked output ("children@notice") has its own "id.prop", so it clashes neither with the
    // plain property nor with another mark.
    if (!mine.emplace(name, key).second)
      throw std::invalid_argument("output " + name + " is named twice in callback " + key);
  }
  output_owner_.merge(mine);
  // The index is taken before push_back, so it is the new callback's position. A key cannot
  // repeat, because the same outputs would already fail the owner check.
  by_key_[key] = callbacks_.size();
  callbacks_.push_back(std::move(cb));
}

Callback& Application::writer_of(const Dependency& output) {
  auto owner = output_owner_.find(output.id_prop());
  if (owner == output_owner_.end()) throw std::invalid_argument("no callback writes " + output.id_prop());
  // at() finds the key, because every owner entry is added in the same call that adds its key to
  // by_key_.
  return callbacks_[by_key_.at(owner->second)];
}

void Application::set_message_output(const Dependency& output) {
  Callback& cb = writer_of(output);
  // Stores the output's position among the writer's outputs; a later call for the same callback
  // replaces it.
  cb.message_output = static_cast<std::size_t>(std::find(cb.outputs.begin(), cb.outputs.end(), output) - cb.outputs.begin());
}

void Application::add_running(const Dependency& output, Running running) {
  writer_of(output).running.push_back(std::move(running));
}

const Callback* Application::find(const std::string& key) const {
  auto it = by_key_.find(key);
  // The pointer refers into callbacks_, so adding a callback afterwards may invalidate it.
  return it == by_key_.end() ? nullptr : &callbacks_[it->second];
}

Json Application::dependencies() const {
  Json out = Json::array();
  for (const auto& cb : callbacks_) {
    // The key is the name the page sends back in update requests, which find resolves.
    out.push_back(Json{{"output", cb.key()},
                       {"inputs", dependency_list(cb.inputs)},
                       {"state", dependency_list(cb.states)},
                       {"clientside_function", nullptr},
                       {"prevent_initial_call", cb.prevent_initial_call},
                       {"background", nullptr},
                       {"dynamic_creator", nullptr},
                       {"no_output", false},
                       {"optional", false},
                       {"hidden", nullptr},
                       {"websocket", false},
                       {"persistent", false}});
    if (cb.running.empty()) continue;
    Json during = Json::object(), after = Json::object();
    for (const Running& r : cb.running) {
      // Keyed by "id.prop": a second Running for the same property replaces the first.
      during[r.property.id_prop()] = r.during;
      after[r.property.id_prop()] = r.after;
    }
    out.back()["running"] = Json{{"running", std::move(during)}, {"runningOff", std::move(after)}};
  }
  return out;
}

}  // namespace kalvora::web
