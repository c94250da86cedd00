/*
 * Drops any "#" fragment, splits the target at the first "?", and scans "&"-separated fields for a
 * name; every result is a view into the caller's text, which must outlive it.
 */
#include "server/http/request_target.h"

namespace velmora::server {

RequestTarget split_target(std::string_view target) {
  target = target.substr(0, target.find('#'));
  const auto question = target.find('?');
  if (question == std::string_view::npos) return {target, {}};
  return {target.substr(0, question), target.substr(question + 1)};
}

std::optional<std::string_view> field_value(std::string_view fields, std::string_view name) {
  while (!fields.empty()) {
    const auto amp = fields.find('&');
    const std::string_view field = fields.substr(0, amp);
    const auto equals = field.find('=');
    if (field.substr(0, equals) == name) {
      // Example: in "a&b=2", name "a" gives an empty value, and name "c" falls through to nullopt.
      return equals == std::string_view::npos ? std::string_view{} : field.substr(equals + 1);
    }
    if (amp == std::string_view::npos) break;
    fields.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

}  // namespace velmora::server
