#pragma once
// What a section's run handler answers, and what a reloaded page shows of a section's kept
// result. Only a press of the section's run button replaces its results: any other call (page
// load, a list filled anew, a choice the run follows) answers the section's kept summary, once
// the section's runs going have ended (so that it answers what a press the page no longer waits
// for wrote, or, when every run it waited for failed, the latest one's error, as that press would
// have shown it), saying in the section's message line when an input it was computed from has
// changed since, and computes only when there is none, once every choice is made. Such a first run takes, for a choice the page has not filled
// yet, the one the control's own callback makes (the section's handlers say which); a first run
// that the choices cannot give (an InputError) waits as no result, without a word unless the
// section's own `run` answer says why.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callbacks/project/project.h"
#include "servane/notice.h"
#include "servane/page_values.h"
#include "servane/wiring.h"

namespace kalvora::servane {

struct RunSection {
  callbacks::Folder folder;
  std::string_view button;                // the run button's component id
  std::vector<std::string_view> choices;  // controls a first run needs chosen
  std::string_view line = {};             // id of the section's message line, under its button
  // What a result of the section found or skipped, as lines its message line shows after a press
  // and after a reload alike; nothing to say without it.
  std::vector<std::string> (*found)(const callbacks::Project&, const std::string& summary_path) = nullptr;
};

// The handler's answer of a kept summary with its message line.
using KeptAnswer = std::function<web::CallbackResult(const std::string& summary, Json message)>;

// The handler's three answers: a kept summary with its message line, no result with its message
// line, a run.
struct RunAnswers {
  KeptAnswer kept;
  std::function<web::CallbackResult(Json message)> none;
  std::function<web::CallbackResult()> run;
};

web::CallbackResult run_or_keep(const callbacks::Project& project, const PageValues& page, const RunSection& section,
                                const RunAnswers& answers);

// While a call of the section's run computes (a press, or a page load waiting for a run going), the
// loading indicator of its message line is marked running (layout::running_loading_class): the
// page says there that a run is going, and hides the line's notice asking for a press.
void add_running_line(Wiring& w, const RunSection& section);
// The classes of the loading indicator of a section's message line from a callback that answers at
// once while the section's result waits in the page behind runs going in `folders` (at a page load,
// the association's run call and the enrichment chart wait for the feature sets the other
// sections' runs find): marked running while one is going. The section's result call, which the
// page makes only after that callback's answer, takes the mark over with its `running`, so the
// line says a run is going until that call has answered.
Json waiting_class(const callbacks::Project& project, const std::vector<callbacks::Folder>& folders);

// Registers the callback that says in the section's message lines `lines` ("loading-output-"
// Divs: its own line first), as soon as "Refresh Preprocess" replaces a matrix, what a reload would
// say of its kept result: that an input it was computed from changed, and which button computes it
// again, and on its own line what section.found says of that result then. It follows the line
// above the preprocessing figure, which every drawing of that figure writes (a press among them),
// and the lines it writes: the page holds it back while a callback that writes one of them is
// pending (the section's run, a figure's) and calls it again once that answer has landed, so that
// no answer computed before the change has the last word. It writes only those lines' notices,
// each line's other content left as the page shows it, and nothing while the result is current (its
// writers' answers say what holds then). It is a callback of its own, not the section's run, so
// that its requests never drop a run's answer.
void add_matrix_notice(Wiring& w, const RunSection& section, const std::vector<std::string>& lines);
// The preprocessing card's message line, which add_matrix_notice() follows.
inline constexpr const char* matrix_line = "loading-output-preprocess-figure";

// Why `what` ("The clustering run", "Phenotype profiling") cannot work: it needs the
// sample-information table, and the project names none or its file cannot be read. Nothing when
// the table can be read.
std::optional<std::string> missing_info(const callbacks::Project& project, std::string_view what);
// For a press of the run button of a section that cannot run without the sample information:
// DataError saying missing_info() of the `section` run ("clustering").
void require_info(const callbacks::Project& project, std::string_view section);
// For any other call of that run (a page load): the message line saying what require_info()
// says to a press, so that the section's empty figures are explained before any press; the
// empty text when the table can be read.
Json info_notice(const callbacks::Project& project, std::string_view section);

// The message line of the kept summary at `summary_path`: the empty text while its inputs are
// those it was computed from; otherwise which changed, and that the button `button` computes
// the section again.
Json kept_notice(const callbacks::Project& project, const std::string& summary_path, std::string_view button);
// The message line of a run's answer: `found` (what the run found or skipped), and the notice of
// kept_notice() when an input of the summary at `summary_path` changed while it was computed.
Json run_line(const callbacks::Project& project, const std::string& summary_path, std::string_view button,
              const std::vector<std::string>& found = {});
// run_line() of the section's result at `summary_path`, with what section.found says of it.
Json section_line(const callbacks::Project& project, const RunSection& section, const std::string& summary_path);
// The notice a reload says of the section's kept result, as a line's stale lines: one while an
// input it was computed from has changed, none while it is current or there is none.
std::vector<std::string> stale_lines(const callbacks::Project& project, const RunSection& section);
// The line of kept_notice() alone; nothing while the result is current.
std::optional<std::string> kept_change(const callbacks::Project& project, const std::string& summary_path,
                                       std::string_view button);
// The line of kept_change() for results whose changed inputs are `changed` (phrases of
// callbacks::changed_inputs); nothing when there are none.
std::optional<std::string> changed_line(const std::vector<std::string>& changed, std::string_view button);
// The message line of that line: the empty text when there are none.
Json changed_notice(const std::vector<std::string>& changed, std::string_view button);

// A page open while another ran a section again still names that section's summary (the same
// file) with the choices of the results it replaced. A figure those choices can no longer find in
// it (a source the summary no longer lists, a table it names that is gone) says so: in the
// section's message line, or, for a figure without one, across its placeholder.
Json replaced_notice();
Json replaced_placeholder(int height);
// The first row whose cell in `column` reads `text`; nothing when none does.
std::optional<std::size_t> row_reading(const Column& column, std::string_view text);
// The row of `source` in a summary, compared as text; nothing without one, or without the
// column "Source".
std::optional<std::size_t> source_row(const Table& summary, std::string_view source);

// The choices a section's controls show: those of the summary its run going will write (the run
// started last, when several are going), so that a page loaded while it computes shows at once the
// choices of the result its run call answers once it has ended; else the summary of its last run,
// read whole. nullptr when the section has neither or its summary cannot be read.
std::shared_ptr<const Table> kept_summary(const callbacks::Project& project, callbacks::Folder folder);
// The texts of a column of a kept summary in row order, each once (missing cells left out);
// none for a null summary or a missing column. Groups come back as the run wrote them, the group
// "nan" of the samples without a value included.
std::vector<std::string> kept_texts(const Table* summary, const char* column);
// The first row's cell as the page takes it (a number stays a number); null when absent.
Json kept_cell(const Table* summary, const char* column);

// A dropdown's options with the value to show: of `preferred`, what the options offer (every
// such value for a multi-choice dropdown, else the first), otherwise the first option's value;
// no options, no value for an empty list.
web::CallbackResult offered(const Json& options, const std::vector<std::string>& preferred, bool multi);

// What a section dropdown that copies an upstream list (`upstream`: the sources or the profiled
// phenotypes) shows: the list, with the choice of the section's kept result (the column `column`
// of its summary in `folder`) selected while offered, else the first value.
web::CallbackResult forwarded(const callbacks::Project& project, const Json& upstream, callbacks::Folder folder,
                              const char* column, bool multi = false);
// What forwarded() selects among the profiled phenotypes (the phenotype dropdowns' upstream
// list); nothing when the project has none.
std::optional<std::string> forwarded_phenotype(const callbacks::Project& project, callbacks::Folder folder,
                                               const char* column);

}  // namespace kalvora::servane
