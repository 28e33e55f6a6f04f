#pragma once
// How the index page shows failed callbacks: the style of a section's message line (an
// update_component answer to a callback with a message output), and a small script of ours
// that lists the failures the production renderer would only log (answers of 400 and above)
// in a corner panel outside the React root.

#include <string>

namespace kalvora::web {

// Rules for ".kalvora-message" and the "#kalvora-errors" panel.
const std::string& failure_styles();

// Wraps window.fetch before the renderer loads: when a _dash-update-component answer has a
// status of 400 or more, the text of its <pre> (else all its text) goes into #kalvora-errors,
// newest first, five kept, each naming the failed outputs and closable. Everything it does is
// in try/catch and it always returns the renderer's own response; no eval, no inline handlers.
const std::string& error_list_script();

}  // namespace kalvora::web
