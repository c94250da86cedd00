// The access log of one event loop: lines are collected and written to
// standard output together, at most kLogDelay after the first of them, so that
// the loops neither wait for each other nor make a write for every request.
//
// A line: time, client, "METHOD PATH" (a query only by its length, "?<26>":
// a greeting page's query holds two people's names), route, status, bytes,
// milliseconds. Every byte the client chose is written so that no line can be
// forged or misread: '"', '\', control bytes and bytes from 0x80 on as \xHH.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

namespace velmora::server {

// The bytes as they may stand in a log line (see above), appended to out.
void append_escaped(std::string& out, std::string_view bytes);

// The request target as logged: the path escaped, a query by its length.
void append_logged_target(std::string& out, std::string_view target);

class AccessLog {
 public:
  explicit AccessLog(boost::asio::io_context& context) : timer_(context) {}
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;
  ~AccessLog() { flush(); }

  void add(std::string_view client, std::string_view method, std::string_view target,
           std::string_view route, unsigned status, std::size_t bytes,
           std::chrono::steady_clock::duration took);

  // Writes what has been collected.
  void flush();

 private:
  static constexpr std::size_t kLogBuffer = 16 * 1024;
  static constexpr std::chrono::milliseconds kLogDelay{100};
  boost::asio::steady_timer timer_;
  std::string pending_;
  bool armed_ = false;
  std::time_t stamped_ = 0;
  char stamp_[32] = {};
};

}  // namespace velmora::server
