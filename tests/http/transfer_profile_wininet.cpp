// WinInet adds its own Host and User-Agent lines and rebuilds every header line
// it is given: it takes each line apart and sends "name: value" with the
// value's blanks trimmed ("X-Empty:" goes as "X-Empty: ", "X-Tight:v" as
// "X-Tight: v"); of two lines of one name only the later goes, in the later's
// place; the empty line that "RefererNo" leaves is dropped. It writes the
// request in the process's ANSI code page, sends the stored cookies after the
// composed lines, keeps 4,095 bytes of a response header line, and takes a
// header block that the server cut short for a whole one.
#include <windows.h>

#include "transfer_profile.h"

namespace velmora::testing {

const TransferProfile& transfer_profile() {
  static const TransferProfile profile{
      .name = "WinInet",
      // WinInet announces the empty body of every request that is not a GET.
      .empty_post_line = "Content-Length: 0\r\n",
      .caller_lines_sent =
          "User-Agent: X-Agent 1.0\r\n"
          "Accept-Encoding: identity\r\n"
          "Content-Type: text/plain\r\n"
          "X-Empty: \r\n"
          "X-Tight: v\r\n"
          "X-Twice: 2\r\n",
      // The line reaches WinInet as UTF-16 (read as 936): 936 gives the bytes
      // back, any other ANSI code page (Wine in an English or C locale: 1252)
      // a '?' for the character.
      .non_ascii_line_sent = GetACP() == 936 ? "X-Name: \xD6\xD0\r\n" : "X-Name: ?\r\n",
      .stored_cookie_line = "Cookie: sid=42; other=7\r\n",
      .stored_cookies_after_agent = false,
      .header_line_limit = 4095,
      // The header text is cut at the zero byte of each line; the body comes.
      .zero_in_status_line = {"HTTP/1.1 200 O\r\nContent-Length: 2\r\n\r\n", "ok"},
      .zero_in_header_line = {"HTTP/1.1 200 OK\r\nX-Zero: a\r\nContent-Length: 2\r\n\r\n", "ok"},
      // A header block cut short is taken for a whole one; one that goes on
      // past the 64 KiB limit is waited on until the deadline.
      .closed_within_headers = TransferProfile::Unended::kTakenAsResponse,
      .reset_within_headers = TransferProfile::Unended::kTakenAsResponse,
      .header_lines_without_end = TransferProfile::Unended::kDeadline,
      .interim_response_only = TransferProfile::Unended::kTakenAsResponse,
      // Under Wine a closed handle's blocking receive returns only when
      // WinInet's own wait for the network ends.
      .abandoned_connection_closes = false,
      // The handles are closed at once (see adapters/wininet).
      .stops_within = std::chrono::milliseconds(1000),
  };
  return profile;
}

}  // namespace velmora::testing
