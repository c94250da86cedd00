/*
 * Runs the Qt program against the two service hosts given as build-time macros.
 */
#include "adapters/qt/program.h"
#include "service_hosts.h"

int main() {
  return velmora::run_qt_program(
      velmora::service_hosts(VELMORA_GREETING_HOST, VELMORA_SHORTENER_HOST));
}
