/*
 * Pulls the lx and cl fields out of a greeting link's query and decodes them from percent-escaped
 * bytes into UTF-8. The query is rejected unless both fields are present and non-empty after
 * decoding.
 */
#include "server/routes/names.h"

#include "core/text/code_pages/codepage.h"
#include "core/text/text_types.h"
#include "core/text/web/percent.h"
#include "server/http/request_target.h"

namespace velmora::server {

std::string decode_name(std::string_view escaped) {
  return to_utf8(Text(percent_decode_bytes(escaped).str())).str();
}

std::optional<GreetingNames> greeting_names(std::string_view query) {
  const auto lx = field_value(query, "lx");
  const auto cl = field_value(query, "cl");
  if (!lx || !cl) return std::nullopt;
  GreetingNames names{decode_name(*lx), decode_name(*cl)};
  if (names.loved_one.empty() || names.sender.empty()) return std::nullopt;
  return names;
}

std::optional<std::string> names_query(std::string_view query) {
  if (!greeting_names(query)) return std::nullopt;
  // Rebuilds the query from just those two fields in a fixed order, dropping any others; the
  // dereferences follow from the check above.
  return "lx=" + std::string(*field_value(query, "lx")) +
         "&cl=" + std::string(*field_value(query, "cl"));
}

}  // namespace velmora::server
