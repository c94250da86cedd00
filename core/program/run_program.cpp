#include "core/program/run_program.h"

#include "core/http/worker.h"
#include "core/program/result_link.h"

namespace velmora {
namespace {

// The end of the program, also when the windows' code throws.
class ProgramEnd {
 public:
  explicit ProgramEnd(EventPump& pump) { install_event_pump(&pump); }
  ~ProgramEnd() {
    install_event_pump(nullptr);
    on_program_exit();
    stop_all_threads();
  }
  ProgramEnd(const ProgramEnd&) = delete;
  ProgramEnd& operator=(const ProgramEnd&) = delete;
};

}  // namespace

int run_program(EventPump& pump, const std::function<int()>& run_windows) {
  const ProgramEnd end(pump);
  return run_windows();
}

}  // namespace velmora
