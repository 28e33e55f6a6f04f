#pragma once
// A Dash application: its title, its page (a component tree) and its callback registry.
// The registry is filled once at start-up and only read while serving, so handlers may run
// on many server threads at once without a lock.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/dash/components.h"

namespace kalvora::web {

// One (component id, property) pair of a callback.
struct Dependency {
  std::string id;
  std::string property;
  // "id.property", the form of the browser's changedPropIds.
  std::string id_prop() const { return id + "." + property; }
  // The property as the page holds it: an output another callback also writes carries its
  // writer's mark after an "@" ("children@notice"), which the page drops.
  std::string_view page_property() const { return std::string_view(property).substr(0, property.find('@')); }
  bool operator==(const Dependency&) const = default;
};
struct Output : Dependency {
  Output(std::string id, std::string property) : Dependency{std::move(id), std::move(property)} {}
  // The property `property` of `id` written by a second callback, told apart from the first by
  // `mark` as Dash's duplicate outputs are ("children@mark"). The page knows a callback by its
  // outputs and drops the answer of a request still going when another request for the same
  // callback is made: such a writer of its own keeps its requests from dropping the first
  // callback's answers. It must not be called at page load (prevent_initial_call).
  static Output duplicate(std::string id, std::string_view property, std::string_view mark) {
    return Output(std::move(id), std::string(property) + "@" + std::string(mark));
  }
};
struct Input : Dependency {
  Input(std::string id, std::string property) : Dependency{std::move(id), std::move(property)} {}
};
struct State : Dependency {
  State(std::string id, std::string property) : Dependency{std::move(id), std::move(property)} {}
};

// Thrown by a handler whose answer must wait for something going elsewhere (a run another request
// started). The server holds the request, on no worker, until `watch` reports it ready, then calls
// the handler again with the same values and `token` (CallbackArgs::resumed); a client that goes
// meanwhile drops the registration.
struct AnswerLater : std::exception {
  // Registers `ready` (see Deferred::watch in web/http/http.h); returns what drops it.
  std::function<std::function<void()>(std::function<void()> ready)> watch;
  std::shared_ptr<const void> token;  // what the handler needs once called again
  const char* what() const noexcept override { return "the answer waits"; }
};

// A handler called again after it threw AnswerLater.
struct Resumed {
  std::shared_ptr<const void> token;  // the AnswerLater's
  // False when the server would not let it wait (too many answers wait already): the handler is
  // called at once and answers with what is there now; it must not throw AnswerLater then.
  bool waited = true;
};

// What a handler is called with. `values` holds the input values then the state values, in
// registration order; a property the browser has not set arrives as null.
struct CallbackArgs {
  std::vector<Json> values;
  std::vector<Dependency> inputs;
  std::vector<Dependency> states;
  std::vector<std::string> changed_prop_ids;  // empty on the page's initial calls
  std::optional<Resumed> resumed;             // set when called again after AnswerLater

  const Json& input(std::size_t i) const { return values.at(i); }
  const Json& state(std::size_t i) const { return values.at(inputs.size() + i); }
  // Whether "id.property" is among what triggered this call.
  bool triggered_by(const std::string& id_prop) const;
  // Whether any property of component `id` triggered this call.
  bool triggered_by_id(const std::string& id) const;
};

// One value per output; an empty optional leaves that output as it is in the browser.
using OutputValue = std::optional<Json>;
inline constexpr std::nullopt_t no_update = std::nullopt;
using CallbackResult = std::vector<OutputValue>;
using Handler = std::function<CallbackResult(const CallbackArgs&)>;

// The values of a handler's outputs, in order, each moved in rather than copied (a figure may
// be tens of megabytes; a braced list `return {figure, text};` would copy every value):
//   return outputs(std::move(figure), "done", no_update);
template <class... Values>
CallbackResult outputs(Values&&... values) {
  CallbackResult result;
  result.reserve(sizeof...(Values));
  (result.emplace_back(std::forward<Values>(values)), ...);
  return result;
}

// Thrown by a handler to leave every output as it is (the answer is 204 No Content).
struct PreventUpdate : std::exception {
  const char* what() const noexcept override { return "no update"; }
};

// A property the page sets while a call of a callback computes, and sets back once it has
// answered (Dash's `running`): it must be no Input of any callback, which setting it would call.
struct Running {
  Dependency property;
  Json during;
  Json after;
};

struct Callback {
  std::vector<Dependency> outputs;
  bool multi_output = false;  // registered with a list of outputs, even a list of one
  std::vector<Dependency> inputs;
  std::vector<Dependency> states;
  bool prevent_initial_call = false;
  Handler handler;
  // The output (index into `outputs`) where a failure's message is shown on the page, if any;
  // see update_component.h.
  std::optional<std::size_t> message_output;
  std::vector<Running> running;
  // The text that names this callback both in the dependency list and in update requests.
  std::string key() const;
};

// Dash's "id.prop" of one output, or "..a.x...b.y.." for a list; a dot in an id is escaped.
std::string output_key(const std::vector<Dependency>& outputs, bool multi_output);

class Application {
 public:
  explicit Application(std::string title = "Dash", Json layout = Json::object());

  const std::string& title() const { return title_; }
  void set_title(std::string title) { title_ = std::move(title); }
  const Json& layout() const { return layout_; }
  // The application's own style sheet, served inline in the index page.
  const std::string& stylesheet() const { return stylesheet_; }
  void set_stylesheet(std::string css) { stylesheet_ = std::move(css); }
  // Whether the page may name components no callback's layout holds (Dash's setting of that name).
  bool suppress_callback_exceptions() const { return suppress_callback_exceptions_; }
  void set_suppress_callback_exceptions(bool on) { suppress_callback_exceptions_ = on; }
  void set_layout(Json layout) { layout_ = std::move(layout); }

  // Registers a callback; throws std::invalid_argument when an output is already written by
  // another callback (or named twice here), when a callback has no output or no input, or when
  // a duplicate output (Output::duplicate) belongs to a callback called at page load.
  void callback(Output output, std::vector<Input> inputs, std::vector<State> states, Handler handler,
                bool prevent_initial_call = false);
  void callback(std::vector<Output> outputs, std::vector<Input> inputs, std::vector<State> states,
                Handler handler, bool prevent_initial_call = false);

  // Failures of the callback that writes `output` are shown in it; throws std::invalid_argument
  // when no callback writes it.
  void set_message_output(const Dependency& output);
  // While a call of the callback that writes `output` computes, `running.property` reads
  // `running.during`, then `running.after`; throws std::invalid_argument when no callback writes
  // `output`.
  void add_running(const Dependency& output, Running running);

  const std::vector<Callback>& callbacks() const { return callbacks_; }
  // The callback an update request names, or nullptr.
  const Callback* find(const std::string& key) const;
  // The `_dash-dependencies` answer.
  Json dependencies() const;

 private:
  void add(Callback cb);
  Callback& writer_of(const Dependency& output);

  std::string title_;
  Json layout_;
  std::string stylesheet_;
  bool suppress_callback_exceptions_ = false;
  std::vector<Callback> callbacks_;
  std::map<std::string, std::size_t> by_key_;
  std::map<std::string, std::string> output_owner_;  // "id.prop" -> key of its callback
};

}  // namespace kalvora::web
