#pragma once
// What a section says on its card when its work went through with something the user should
// know (a source that could not be read, its last results kept): a message line in the
// section's loading Div, or the empty text when there is nothing to say.
//
// Several callbacks write one section's line: its run, and callbacks of their own that say at
// once that the run's inputs changed or what the card's choices would be refused for (they are
// apart from the run so that their requests never drop a run's answer on the page). Each line of
// the message is of one kind, and each such callback rewrites only its own kind, leaving the rest
// of the line as the page shows it (the notice that inputs changed also says again what the run
// found, as a reload says it of the result then: nothing of a matrix that changed); a run's answer
// writes the whole line.

#include <optional>
#include <string>
#include <vector>

#include "web/dash/dash.h"

namespace kalvora::servane {

enum class LineKind {
  result,  // what the run that drew the section found or skipped
  stale,   // that an input of the kept result changed since it was computed
  choice,  // what a press with the card's present choices would be refused for
};

struct Line {
  LineKind kind;
  std::string text;
  bool operator==(const Line&) const = default;
};

// The message line of `lines`, each of the result kind; the empty text for none.
web::Json notices(const std::vector<std::string>& lines);
// The message line of `lines`; the empty text for none.
web::Json message_of(const std::vector<Line>& lines);

// The lines of a message line as the page sends it back (a State), failure messages left out;
// none for anything that is no message line of ours.
std::vector<Line> lines_of(const web::Json& shown);

// `shown` with its lines of `kind` replaced by `lines`, the others kept in their order; the lines
// stand by kind, in the order of LineKind, as a run's answer writes them, so that rewriting one
// kind and then another reads the same in either order. A failure message the line shows (a
// press refused) stays beside them, unless `kind` is what a press would be refused for: that
// takes the place of what a press was refused for. Nothing when the line would read as it does.
std::optional<web::Json> relined(const web::Json& shown, LineKind kind, const std::vector<std::string>& lines);

// `shown` as a reload shows it once an input of the kept result it speaks of has changed: `change`
// (the notice that says which, never empty) as its stale lines and, given `found`, those as its
// result lines (what the section's run found, said of the result as it stands now); failures and
// the other kinds kept. Nothing when the line already reads so.
std::optional<web::Json> restaled(const web::Json& shown, const std::vector<std::string>& change,
                                  const std::optional<std::vector<std::string>>& found = std::nullopt);

}  // namespace kalvora::servane
