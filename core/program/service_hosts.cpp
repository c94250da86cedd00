/*
 * Builds the host settings: the greeting host kept as given, and the shortener host turned into
 * its shorten endpoint.
 */
#include "core/program/service_hosts.h"

namespace velmora {

ServiceHosts service_hosts(std::string_view greeting_host, std::string_view shortener_host) {
  return ServiceHosts{Text(greeting_host), shortener_endpoint(shortener_host)};
}

}  // namespace velmora
