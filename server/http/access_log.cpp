/*
 * Collects one text line per answered request in pending_ and writes the lines to standard output
 * in batches. A batch is written at once when kLogBuffer bytes have gathered, otherwise when the
 * timer armed by its first line fires. The UTC stamp is reformatted only when the second changes.
 */
#include "server/http/access_log.h"

#include <unistd.h>

#include <cerrno>

#include "core/text/ascii.h"

namespace velmora::server {

void append_escaped(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Printable ASCII other than '"' and '\' passes as it is; any other byte becomes \x and two
    // hex digits, high nibble first, so '"' (0x22) gives \x22.
    if (b < 0x20 || b >= 0x7F || c == '"' || c == '\\') {
      out += "\\x";
      out += ascii::kSmallHexDigits[b >> 4U];
      out += ascii::kSmallHexDigits[b & 0xFU];
    } else {
      out += c;
    }
  }
}

void append_logged_target(std::string& out, std::string_view target) {
  const auto query = target.find_first_of("?#");
  append_escaped(out, target.substr(0, query));
  if (query != std::string_view::npos) {
    out += "?<";
    // Counts every byte after the first '?' or '#': for "/g?a=b" the size is 6 and the mark is at
    // 2, so the line shows "/g?<3>".
    out += std::to_string(target.size() - query - 1);
    out += '>';
  }
}

void AccessLog::add(std::string_view client, std::string_view method, std::string_view target,
                    std::string_view route, unsigned status, std::size_t bytes,
                    std::chrono::steady_clock::duration took) {
  const std::time_t now = std::time(nullptr);
  if (now != stamped_) {
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp_, sizeof stamp_, "%Y-%m-%dT%H:%M:%SZ", &utc);
    stamped_ = now;
  }
  pending_ += stamp_;
  pending_ += ' ';
  append_escaped(pending_, client);
  pending_ += " \"";
  append_escaped(pending_, method);
  pending_ += ' ';
  append_logged_target(pending_, target);
  pending_ += "\" ";
  pending_ += route;
  pending_ += ' ';
  pending_ += std::to_string(status);
  pending_ += ' ';
  pending_ += std::to_string(bytes);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
  // Adding 1000 and dropping the first digit pads the remainder to three places: 2005 microseconds
  // gives "1005", then "005", written "2.005ms".
  const std::string fraction = std::to_string(1000 + micros % 1000);
  pending_ += ' ';
  pending_ += std::to_string(micros / 1000);
  pending_ += '.';
  pending_ += std::string_view(fraction).substr(1);
  pending_ += "ms\n";
  // A full buffer is written now; a timer that is already armed still fires later and flushes
  // whatever has come since.
  if (pending_.size() >= kLogBuffer) return flush();
  if (!armed_) {
    armed_ = true;
    timer_.expires_after(kLogDelay);
    timer_.async_wait([this](boost::system::error_code ec) {
      armed_ = false;
      if (!ec) flush();
    });
  }
}

void AccessLog::flush() {
  std::size_t written = 0;
  while (written < pending_.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, pending_.data() + written, pending_.size() - written);
    // Interrupted writes are retried; any other failure or zero-byte write stops the loop, and the
    // clear below drops the unwritten rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  pending_.clear();
}

}  // namespace velmora::server
