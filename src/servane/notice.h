#pragma once
// What a section says on its card when its work went through with something the user should
// know (a source that could not be read, its last results kept): a message line in the
// section's loading Div, or the empty text when there is nothing to say.
//
// Several callbacks write one section's line: its run, and callbacks of their own that say at
// once that the run's inputs changed or what the card's choices would be refused for (they are
// apart from the run so that their requests never drop a run's answer on the page). Each line of
// the message is of one kind, and each such callback rewrites only its own kind, leaving the rest
// of the line as the page shows it; a run's answer writes the whole line.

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

// `shown` with its lines of `kind` replaced by `lines`, the others kept in their order. A failure
// message the line shows (a press refused) stays beside them, unless `kind` is what a press would
// be refused for: that takes the place of what a press was refused for. Nothing when the line
// would read as it does.
std::optional<web::Json> relined(const web::Json& shown, LineKind kind, const std::vector<std::string>& lines);

}  // namespace kalvora::servane
