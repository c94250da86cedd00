// velmora.exe: a GUI program (no console window); it reads no arguments.
#include <windows.h>

#include "adapters/win32/program.h"
#include "service_hosts.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*command_line*/,
                   int /*show*/) {
  return velmora::win32::run_win32_program(
      velmora::service_hosts(VELMORA_GREETING_HOST, VELMORA_SHORTENER_HOST));
}
