/*
 * Builds a throwaway project on disk and drives the dashboard's app through its update endpoint as
 * a browser would. SmallProject writes twelve samples by twenty features into protein.txt and
 * other.txt, with info.txt beside them, under a per-process temporary folder that it removes when
 * destroyed. Dashboard::call finds the callback by its first output, packs the given values into
 * an update request and waits out any deferred answer; answer expects success and failure pulls
 * out the message shown. The remaining helpers read figures and message lines back as plain text.
 */
#include "dashboard_fixture.h"

#include <fstream>
#include <future>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "defaults/defaults.h"
#include "servane/servane.h"

namespace kalvora::servane::testing {

namespace fs = std::filesystem;

namespace {

void write(const fs::path& file, const std::string& text) {
  // Opening the stream truncates, so an existing file is replaced whole.
  std::ofstream out(file, std::ios::binary);
  out << text;
}

// The answer as the server gives it: one that waits is computed once ready, the wait held on
// this thread.
web::Response served(web::Response answer) {
  // Loops because an answer taken from a deferred one may itself defer.
  while (answer.later) {
    // Moved out first so that assigning to answer below cannot destroy the object being asked for
    // its answer.
    const auto later = std::move(answer.later);
    std::promise<void> ready;
    // The watcher fulfils the promise when the answer is ready; the value watch returns is held
    // until this iteration ends, and the future blocks this thread until then.
    const auto drop = later->watch([&ready] { ready.set_value(); });
    ready.get_future().wait();
    answer = later->answer(true);
  }
  return answer;
}

}  // namespace

SmallProject::SmallProject(const std::string& name) {
  // The process id keeps parallel test runs apart; remove_all clears what an earlier run of the
  // same process id left.
  root = fs::temp_directory_path() / fmt::format("kalvora-servane-{}-{}", name, ::getpid());
  fs::remove_all(root);
  out_dir = root / "out";
  fs::create_directories(out_dir);
  std::string info = "SampleID\tGroup\tGrade\tStage\n";
  std::string matrix = "SampleID";
  for (int f = 1; f <= 20; ++f) matrix += fmt::format("\tF{:02}", f);
  matrix += "\n";
  for (int s = 1; s <= 12; ++s) {
    const bool tumor = s <= 6;
    const std::string id = fmt::format("S{:02}", s);
    // Grade is 2 for tumor and 1 for normal; Stage is 10 when s is a multiple of 3, otherwise 1 or
    // 2.
    info += fmt::format("{}\t{}\t{}\t{}\n", id, tumor ? "Tumor" : "Normal", tumor ? 2 : 1, s % 3 == 0 ? 10 : s % 3);
    matrix += id;
    for (int f = 1; f <= 20; ++f) {
      // Example for f=1, s=1: 100+7+(13+5)%11 = 114, plus 60 for a tumor sample = 174.
      const double value = 100 + 7 * f + (s * 13 + f * 5) % 11 + (tumor && f <= 5 ? 60 : 0);
      matrix += fmt::format("\t{}", value);
    }
    matrix += "\n";
  }
  write(root / "info.txt", info);
  write(root / "protein.txt", matrix);
  write(root / "other.txt", matrix);
  // Tab-separated key=value pairs, the same text the Paths store carries in each request.
  paths = "OutDir=" + out_dir.string() + "\tMeta=" + (root / "info.txt").string() +
          "\tOther=" + (root / "other.txt").string() + "\tProtein=" + (root / "protein.txt").string();
}

SmallProject::~SmallProject() {
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

Dashboard::Dashboard(const std::string& paths_text)
    : paths(paths_text),
      app(build_app(paths_text)),
      assets_(fs::temp_directory_path() / "kalvora-servane-no-assets"),
      site_(app, {assets_, false}) {
  // No test reaches outside the machine: the enrichment service is a closed local port unless a
  // test starts its own.
  defaults::set_enrichr_url("http://127.0.0.1:1");
}

web::Response Dashboard::call(const std::string& first_output, const std::map<std::string, Json>& values,
                              const std::vector<std::string>& changed) const {
  const web::Callback* cb = nullptr;
  // When several callbacks share a first output, the last one listed is used.
  for (const auto& c : app.callbacks())
    if (c.outputs.front().id_prop() == first_output) cb = &c;
  if (!cb) throw std::invalid_argument("no callback writes " + first_output);
  // Each dependency is sent as id and property, with a value when the test gave one under
  // "id.property"; the Paths store falls back to the project paths, and anything else goes without
  // a value.
  auto list = [&](const std::vector<web::Dependency>& deps) {
    Json items = Json::array();
    for (const auto& d : deps) {
      Json item{{"id", d.id}, {"property", d.property}};
      if (auto it = values.find(d.id_prop()); it != values.end()) item["value"] = it->second;
      else if (d.id_prop() == "Paths.data") item["value"] = paths;
      items.push_back(item);
    }
    return items;
  };
  // State entries are added only when the callback declares any.
  Json body{{"output", cb->key()}, {"inputs", list(cb->inputs)}, {"changedPropIds", changed}};
  if (!cb->states.empty()) body["state"] = list(cb->states);
  return served(site_.handle(web::Request{"POST", "/_dash-update-component", body.dump(),
                                          {{"host", "127.0.0.1:8050"}, {"content-type", "application/json"}}}));
}

Json Dashboard::answer(const std::string& first_output, const std::map<std::string, Json>& values,
                       const std::vector<std::string>& changed) const {
  const web::Response res = call(first_output, values, changed);
  // A non-200 answer is recorded as a failure and an empty object is returned, so the test goes
  // on.
  EXPECT_EQ(res.status, 200) << first_output << ": " << res.body;
  if (res.status != 200) return Json::object();
  return Json::parse(res.body).at("response");
}

std::string Dashboard::failure(const std::string& first_output, const std::map<std::string, Json>& values,
                               const std::vector<std::string>& changed) const {
  const web::Response res = call(first_output, values, changed);
  // A refusal with an error status is shown as its body.
  if (res.status != 200) return res.body;
  const Json response = Json::parse(res.body).at("response");
  // A failed call must change exactly one output, a loading line, whose child with class
  // kalvora-message holds the text.
  EXPECT_EQ(response.size(), 1u) << "a failed call changed other outputs: " << res.body;
  for (const auto& [id, props] : response.items()) {
    EXPECT_TRUE(id.starts_with("loading-output-")) << res.body;
    const Json& div = props.at("children");
    if (div.is_object() && div.at("props").value("className", "") == "kalvora-message")
      return div.at("props").at("children").get<std::string>();
  }
  ADD_FAILURE() << first_output << " did not fail: " << res.body;
  return {};
}

web::Response Dashboard::get(const std::string& path) const {
  return site_.handle(web::Request{"GET", path, {}, {{"host", "127.0.0.1:8050"}}});
}

std::vector<std::string> trace_names(const Json& figure) {
  std::vector<std::string> names;
  for (const auto& trace : figure.at("data")) names.push_back(trace.value("name", ""));
  return names;
}

bool is_placeholder(const Json& figure) {
  // The placeholder has no traces and the LightSteelBlue paper background.
  return figure.at("data").empty() && figure.at("layout").value("paper_bgcolor", "") == "LightSteelBlue";
}

Json press_preprocess(const Dashboard& dash, const std::string& source, const std::string& transform,
                      const std::string& normalization) {
  // A press of the preprocess button with a missing-value ratio of 50 and no imputation.
  return dash.answer("preprocess-figure.figure",
                     {{"preprocess-button.n_clicks", 1},
                      {"preprocess-source-dropdown.value", source},
                      {"preprocess-transform-dropdown.value", transform},
                      {"preprocess-max-miss-ratio-input.value", 50},
                      {"preprocess-normalization-dropdown.value", normalization},
                      {"preprocess-imputation-dropdown.value", "NA"}},
                     {"preprocess-button.n_clicks"});
}

std::string title_said(const Json& figure) {
  const Json& layout = figure.at("layout");
  // A figure with no title text says nothing.
  if (!layout.contains("title") || !layout["title"].contains("text")) return "";
  const std::string markup = layout["title"]["text"];
  std::string text;
  // "<br>" becomes a space and other tags are dropped; e.g. "A<br><b>B</b> &amp; C" gives "A B &
  // C".
  for (std::size_t at = 0; at < markup.size();) {
    if (markup.compare(at, 4, "<br>") == 0) {
      text += ' ';
      at += 4;
    } else if (markup[at] == '<') {
      at = markup.find('>', at) + 1;
    } else {
      text += markup[at++];
    }
  }
  // &amp; is decoded last, so "&amp;lt;" ends as the literal "&lt;", not "<".
  for (const auto& [entity, shown] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
    for (std::size_t at = 0; (at = text.find(entity, at)) != std::string::npos; ++at)
      text.replace(at, std::string_view(entity).size(), shown);
  return text;
}

std::string said(const Json& message_line) {
  // An empty message line says nothing; a single string child is the whole message, and several
  // lines are joined with newlines.
  if (message_line == "") return "";
  const Json& lines = message_line.at("props").at("children");
  if (lines.is_string()) return lines;
  std::string text;
  for (const Json& line : lines) {
    if (!text.empty()) text += '\n';
    text += line.at("props").at("children").get<std::string>();
  }
  return text;
}

}  // namespace kalvora::servane::testing
