// The entry point of velmora-http-curl.so.
#include "adapters/curl/curl_port.h"

extern "C" __attribute__((visibility("default"))) const velmora::HttpPort* velmora_http_port() {
  return &velmora::curl_port();
}
