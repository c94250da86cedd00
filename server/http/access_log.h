// The access log of one event loop: lines are collected and written to
// standard output together, at most kLogDelay after the first of them, so that
// the loops neither wait for each other nor make a write for every request.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

namespace velmora::server {

class AccessLog {
 public:
  explicit AccessLog(boost::asio::io_context& context) : timer_(context) {}
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;
  ~AccessLog() { flush(); }

  void add(std::string_view client, std::string_view method, std::string_view target,
           unsigned status, std::size_t bytes, std::chrono::steady_clock::duration took);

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
