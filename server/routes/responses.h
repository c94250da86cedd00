// What every answer of the service is made of: the request as the routes see
// it, the response, and the pages and entity tags shared by the routes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::server {

struct Request {
  std::string_view method;
  std::string_view target;
  std::string_view content_type;
  std::string_view if_none_match;
  std::string_view body;
  std::string_view client;  // the client's address, for the limits, the log and /metrics
  bool via_proxy = false;   // told by a trusted proxy (so never a loopback client)
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type among them
  std::string body;

  void set(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
  }
  std::string_view header(std::string_view name) const;
};

// A friendly HTML page for the status, with the headers every page carries.
Response page_response(int status, std::string body);
Response message_response(int status);

// True when the If-None-Match header names this entity tag (or "*").
bool etag_matches(std::string_view if_none_match, std::string_view etag);

// A strong entity tag of the bytes.
std::string entity_tag(std::string_view bytes);

}  // namespace velmora::server
