// The head of an answer as it goes out: status line, the service's name, the
// answer's fields (a later one of a name replacing an earlier one), the length,
// and the Connection field each HTTP version needs.
#include "server/http/response_head.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::server {
namespace {

struct HeadCase {
  const char* name;
  Response answer;
  unsigned version;
  bool keep_alive;
  std::size_t length;
  const char* head;
};

Response redirect() {
  Response response;
  response.status = 302;
  response.set("Location", "http://a.test/qingrenjie/1314.asp?lx=%C0");
  response.set("Cache-Control", "private, max-age=3600");
  return response;
}

// Sets the field list directly, so a case can hold two fields of one name.
Response with(int status, std::vector<std::pair<std::string, std::string>> headers) {
  Response response;
  response.status = status;
  response.headers = std::move(headers);
  return response;
}

class ResponseHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(ResponseHead, IsWrittenAsTheClientMustReadIt) {
  const HeadCase& c = GetParam();
  // Starting from "kept" checks that the head is appended to what out already holds.
  std::string out = "kept";
  append_response_head(out, c.answer, c.version, c.keep_alive, c.length);
  EXPECT_EQ(out, std::string("kept") + c.head);
}

// "Connection: close" appears only for HTTP/1.1 that is not kept alive, and "keep-alive" only for
// HTTP/1.0 that is. A 304 or 204 gets no Content-Length even when given 9. A later field of the
// same name in any case replaces the earlier one, taking the later one's spelling and place after
// Retry-After. An answer's own Server field replaces the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResponseHead,
    ::testing::Values(
        HeadCase{"redirect_kept_alive", redirect(), 11, true, 0,
                 "HTTP/1.1 302 Found\r\nServer: velmora-server\r\n"
                 "Location: http://a.test/qingrenjie/1314.asp?lx=%C0\r\n"
                 "Cache-Control: private, max-age=3600\r\nContent-Length: 0\r\n\r\n"},
        HeadCase{"closing_http11", with(404, {{"Content-Type", "text/html"}}), 11, false, 1234,
                 "HTTP/1.1 404 Not Found\r\nServer: velmora-server\r\nContent-Type: text/html\r\n"
                 "Content-Length: 1234\r\nConnection: close\r\n\r\n"},
        HeadCase{"http10_kept_alive", with(200, {}), 10, true, 3,
                 "HTTP/1.0 200 OK\r\nServer: velmora-server\r\nContent-Length: 3\r\n"
                 "Connection: keep-alive\r\n\r\n"},
        HeadCase{"http10_closing", with(200, {}), 10, false, 3,
                 "HTTP/1.0 200 OK\r\nServer: velmora-server\r\nContent-Length: 3\r\n\r\n"},
        HeadCase{"not_modified_has_no_length", with(304, {{"ETag", "\"1\""}}), 11, true, 9,
                 "HTTP/1.1 304 Not Modified\r\nServer: velmora-server\r\nETag: \"1\"\r\n\r\n"},
        HeadCase{"no_content_has_no_length", with(204, {}), 11, true, 0,
                 "HTTP/1.1 204 No Content\r\nServer: velmora-server\r\n\r\n"},
        HeadCase{"later_field_of_a_name_replaces",
                 with(503, {{"Cache-Control", "no-store"},
                            {"Retry-After", "1"},
                            {"cache-control", "max-age=1"}}),
                 11, true, 5,
                 "HTTP/1.1 503 Service Unavailable\r\nServer: velmora-server\r\nRetry-After: 1\r\n"
                 "cache-control: max-age=1\r\nContent-Length: 5\r\n\r\n"},
        HeadCase{"own_server_name", with(200, {{"Server", "other"}}), 11, true, 0,
                 "HTTP/1.1 200 OK\r\nServer: other\r\nContent-Length: 0\r\n\r\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace velmora::server
