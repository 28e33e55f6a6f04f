#pragma once
// The Dash protocol, what the dashboard is built with: a Dash application (its title, its page of
// components and its callback registry, whose handlers take the page's values and return one value
// per output: application.h, components.h) and the site that answers the real Dash front end for
// it (the index page, layout, dependencies, callback updates and front-end assets, refusing pages
// of other sites: dash_handler.h), to be served by web/http, and what a message shows of a value
// the page sent (excerpt.h). The rest of this folder is its own:
// the translation of a callback request into its answer, the answer's text, the index page and the
// asset store.

#include "web/dash/application.h"
#include "web/dash/components.h"
#include "web/dash/dash_handler.h"
#include "web/dash/excerpt.h"
