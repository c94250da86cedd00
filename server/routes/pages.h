// The HTML pages of the service: UTF-8, in Chinese, self-contained (inline CSS
// and SVG, no script, nothing from another host).
#pragma once

#include <string>
#include <string_view>

#include "server/routes/names.h"

namespace velmora::server {

// The program finds the short link between these two markers; the right one
// ends with a CR byte.
inline constexpr std::string_view kLeftMarker =
    "<div id=\"input\"><input name=\"url\" id=\"url\" type=\"text\" class=\"input\" "
    "readonly=\"readonly\" value=\"";
inline constexpr std::string_view kRightMarker = "\" /></div>\r";

// Where a greeting page and its pictures are: absolute addresses on the
// public base for the page and its preview card, and the QR code's path.
struct PageAddresses {
  std::string page;
  std::string card;
  std::string qr_code;
};

// The addresses of the page whose query is names_query's.
PageAddresses page_addresses(std::string_view scheme, std::string_view authority,
                             std::string_view names_query);

// The card from the sender (cl) to the loved one (lx). With its addresses, it
// names its preview card for chat apps (Open Graph, schema.org) and shows on
// wide screens the QR code of its link.
std::string greeting_page(const GreetingNames& names, const PageAddresses& addresses = {});

// A link without both names.
std::string incomplete_link_page();

// The answer to a shortening: the short link between the two markers. The page
// holds no "%", so that decoding its escapes leaves it unchanged.
std::string short_link_page(std::string_view short_link);

// A friendly page for a refusal or an error; it never holds the markers.
std::string message_page(int status);

}  // namespace velmora::server
