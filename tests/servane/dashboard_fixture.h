#pragma once
// A small project on disk and its dashboard, driven through the web layer's request path the
// way the browser drives it: one POST per callback, values keyed by "id.property". An answer that
// waits for a run going is given once the run has ended, as the server gives it.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "web/dash/application.h"
#include "web/dash/dash_handler.h"

namespace kalvora::servane::testing {

using web::Json;

// 12 samples S01..S12 (six "Tumor", six "Normal"; a numeric "Grade" 1/2; a "Stage" 1/2/10) and a
// "Protein" matrix of 20 positive features F01..F20, the first five higher in the tumours; the
// source "Other" holds the same matrix.
struct SmallProject {
  explicit SmallProject(const std::string& name);
  ~SmallProject();
  std::filesystem::path root;
  std::filesystem::path out_dir;
  std::string paths;  // OutDir, Meta, Other and Protein
};

class Dashboard {
 public:
  explicit Dashboard(const std::string& paths);
  // The callback whose first output is `first_output` ("id.property"), called with `values`
  // (unset ones null; "Paths.data" is the served text unless given).
  web::Response call(const std::string& first_output, const std::map<std::string, Json>& values = {},
                     const std::vector<std::string>& changed = {}) const;
  // The answer's {id: {property: value}} map; fails the test unless the status is 200.
  Json answer(const std::string& first_output, const std::map<std::string, Json>& values = {},
              const std::vector<std::string>& changed = {}) const;
  web::Response get(const std::string& path) const;
  // The message the page shows when the call fails: the text of the message Div the answer puts
  // in the callback's loading output (every other output left as it was), or the body of a
  // failed answer. Fails the test when the call succeeds.
  std::string failure(const std::string& first_output, const std::map<std::string, Json>& values = {},
                      const std::vector<std::string>& changed = {}) const;

  std::string paths;
  web::Application app;

 private:
  std::filesystem::path assets_;
  web::DashHandler site_;
};

// Legend names of a figure's traces.
std::vector<std::string> trace_names(const Json& figure);
// Whether the figure is the empty placeholder.
bool is_placeholder(const Json& figure);
// A press of "Refresh Preprocess" on `source` with these transformation and normalization
// (the missing-ratio filter at 50 %, no imputation): the preprocessing figure's answer.
Json press_preprocess(const Dashboard& dash, const std::string& source, const std::string& transform,
                      const std::string& normalization);
// What a figure's title says, as read on the page: its lines joined by spaces, markup left out
// and entities read; "" without a title.
std::string title_said(const Json& figure);
// The lines a section's message line shows (its loading output's children), one per line; ""
// for the empty text.
std::string said(const Json& message_line);

}  // namespace kalvora::servane::testing
