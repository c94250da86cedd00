// What one HTTP transfer does differently on the wire, as data for the one wire
// suite (wire_test.cpp), which runs over libcurl on Linux and over WinInet
// under Wine. Everything not named here is the same for both.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// (the profiles of the two transfers: transfer_profile_curl.cpp,
// transfer_profile_wininet.cpp)

namespace velmora::testing {

struct TransferProfile {
  const char* name;
  // The line a POST without a body gets right after Host ("" when none).
  std::string empty_post_line;
  // The caller's header lines of wire_test's CallerHeaderLines as they go
  // out, between Host and Accept-Language.
  std::string caller_lines_sent;
  // The caller's line "X-Name: " + 中 in 936, as it goes out.
  std::string non_ascii_line_sent;
  // The Cookie line of the stored cookies after a site set sid=42, then other=7,
  // and where it goes: right after the agent line (libcurl's cookie engine), or
  // after the composed lines.
  std::string stored_cookie_line;
  bool stored_cookies_after_agent;
  // The longest response header line that comes back whole; 0: any length.
  std::size_t header_line_limit;
  // What comes back of a response with a zero byte in its status line
  // ("HTTP/1.1 200 O\0K") or in a header line ("X-Zero: a\0b"), both with the
  // body "ok": the header text cut at the zero byte, or no response at all.
  struct Returned {
    std::string headers;
    std::string body;
  };
  Returned zero_in_status_line;
  Returned zero_in_header_line;
  // What a transfer makes of a header block that never ended: no response at
  // all; a response taken from what arrived (its cookie kept); or a wait until
  // the caller's deadline.
  enum class Unended { kNoResponse, kTakenAsResponse, kDeadline };
  Unended closed_within_headers;     // the server closed the connection
  Unended reset_within_headers;      // ... reset it
  Unended header_lines_without_end;  // sent header lines past any limit, then held it
  Unended interim_response_only;     // sent "100 Continue" and headers, then closed
  // Whether a transfer abandoned at its deadline closes its connection soon
  // after (within 3 s).
  bool abandoned_connection_closes;
  // How soon a transfer told to stop while the server is silent has ended.
  std::chrono::milliseconds stops_within;
};

// The profile of the transfer this test program is linked with.
const TransferProfile& transfer_profile();

}  // namespace velmora::testing
