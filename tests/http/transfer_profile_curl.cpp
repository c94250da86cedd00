// libcurl sends the caller's header lines as they are written, gives back every
// response header line whole, and takes a response with a zero byte in its
// header block for no response. It looks at the stop flag in its progress
// callback, which it calls about once a second while the connection is silent.
#include "transfer_profile.h"

namespace velmora::testing {

const TransferProfile& transfer_profile() {
  static const TransferProfile profile{
      .name = "libcurl",
      .empty_post_line = "",
      .caller_lines_sent =
          "User-Agent:  X-Agent 1.0  \r\n"
          "Accept-Encoding: identity\r\n"
          "Content-Type: text/plain\r\n"
          "X-Empty:\r\n"
          "X-Twice: 1\r\n"
          "X-Tight:v\r\n"
          "X-Twice: 2\r\n",
      .non_ascii_line_sent = "X-Name: \xD6\xD0\r\n",
      .stored_cookie_line = "Cookie: other=7; sid=42\r\n",
      .stored_cookies_after_agent = true,
      .header_line_limit = 0,
      .zero_in_status_line = {"", ""},
      .zero_in_header_line = {"", ""},
      .closed_within_headers = TransferProfile::Unended::kNoResponse,
      .reset_within_headers = TransferProfile::Unended::kNoResponse,
      .header_lines_without_end = TransferProfile::Unended::kNoResponse,
      .interim_response_only = TransferProfile::Unended::kNoResponse,
      .abandoned_connection_closes = true,
      .stops_within = std::chrono::milliseconds(1500),
  };
  return profile;
}

}  // namespace velmora::testing
