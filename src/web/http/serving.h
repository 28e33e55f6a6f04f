#pragma once
// Serving a site over HTTP (Boost.Asio with Beast's parser): the request and response values a
// site answers (http.h, site.h), the server that carries them with its deadlines and caps
// (server.h, limits.h) and stops on a signal, and the checks of where a request comes from
// (request_checks.h). The rest of this folder is its own: connections, the header scanner, the
// client table, the workers, gzip and the wire form of an answer.

#include "web/http/http.h"
#include "web/http/limits.h"
#include "web/http/request_checks.h"
#include "web/http/server.h"
#include "web/http/site.h"
