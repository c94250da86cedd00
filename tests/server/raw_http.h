// A plain HTTP/1.1 client over a socket, for requests that no well-behaved
// client would send: the bytes go out exactly as given.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::testing {

struct RawResponse {
  int status = 0;  // 0: no answer
  std::string headers;
  std::string body;

  // The value of the first header of this name (any letter case), or "".
  std::string header(const std::string& name) const;
};

// Sends the bytes to 127.0.0.1:port and reads the answer until the server
// closes the connection (send "Connection: close").
RawResponse raw_exchange(std::uint16_t port, const std::string& request);

// The same from another loopback address of this machine (127.0.0.2, ...), as
// another client would come.
RawResponse raw_exchange_from(const std::string& from, std::uint16_t port,
                              const std::string& request);

// A GET or HEAD with Connection: close and any extra header lines.
RawResponse raw_get(std::uint16_t port, const std::string& target, const std::string& extra = "",
                    const std::string& method = "GET");

// A POST of a form body (or any content type).
RawResponse raw_post(std::uint16_t port, const std::string& target, const std::string& body,
                     const std::string& content_type = "application/x-www-form-urlencoded");

}  // namespace velmora::testing
