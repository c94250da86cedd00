// The two names of a greeting-page link, as the program puts them there: every
// byte of the name's GBK form as "%XX".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::server {

// The UTF-8 form of an escaped GBK name. An invalid GBK sequence reads as the
// code page's replacement character, "?".
std::string decode_name(std::string_view escaped);

struct GreetingNames {
  std::string loved_one;  // lx, UTF-8
  std::string sender;     // cl, UTF-8
};

// Both names from the query of a greeting-page link, or nothing when either is
// missing or empty.
std::optional<GreetingNames> greeting_names(std::string_view query);

// The query of the page of these names as the program writes it,
// "lx=...&cl=..." with both fields as escaped in the query given, or nothing
// when greeting_names finds no names in it. The addresses the page gives of
// itself, its card and its QR code are made from it.
std::optional<std::string> names_query(std::string_view query);

}  // namespace velmora::server
