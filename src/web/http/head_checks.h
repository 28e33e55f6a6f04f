#pragma once
// What the server refuses in a request's header, once the parser has read it and before any
// of its body is read: bodies framed in a way the client and we could read differently or that
// we do not decode. The caps on the header's size are held while it arrives (request_parser.h).

#include "web/http/wire.h"

namespace kalvora::web {

// The status refusing the request (400 a body framed by a coding other than chunked last or by
// a length beside a coding, 501 a coding applied before chunked), or 0 when its body may be
// read. `chunked`: the parser reads the body as chunked.
int head_refusal(const WireRequest& message, bool chunked);

// Whether the client waits for our word (100 Continue) before it sends the body.
bool wants_continue(const WireRequest& message);

}  // namespace kalvora::web
