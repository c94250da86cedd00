// The status line and header fields of an answer, written as the bytes that go
// out before its body: one piece of text, made without a field container.
#pragma once

#include <cstddef>
#include <string>

#include "server/routes/responses.h"

namespace velmora::server {

// Appends to out the head of the answer for an HTTP/1.`version % 10` request:
// "Server: velmora-server" unless the answer names its own, each of the
// answer's fields (the last of those with one name standing for all of them,
// in its place), Content-Length `length` unless the status is 204 or 304, and
// the Connection field the version needs to say `keep_alive`.
void append_response_head(std::string& out, const Response& answer, unsigned version,
                          bool keep_alive, std::size_t length);

}  // namespace velmora::server
