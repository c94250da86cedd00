/*
 * Handles the Generate click: it reads both names, percent-encodes them into the greeting-page
 * address on the configured host and, when the short-link box state is 1, asks the shortener for a
 * shorter link under a busy pointer. The chosen link goes into the program-wide result slot before
 * the result window opens modally. After each step the run checks whether the main window has
 * closed and, if so, stops without reading its controls again.
 */
#include "core/program/generate.h"

#include "core/program/program_texts.h"
#include "core/program/result_link.h"
#include "core/text/primitives.h"
#include "core/text/web/percent.h"

namespace velmora {
namespace {

// A busy mouse pointer for as long as it lives; nested runs stack theirs.
class BusyPointer {
 public:
  explicit BusyPointer(FrontEnd& front_end) : front_end_(front_end) { front_end_.begin_busy(); }
  ~BusyPointer() { front_end_.end_busy(); }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

 private:
  FrontEnd& front_end_;
};

}  // namespace

void on_generate_clicked(const MainWindowControls& window, const ServiceHosts& hosts,
                         FrontEnd& front_end) {
  // Events dispatched below may close the window; a closed window's controls
  // are not read again.
  const auto gone = [&window] { return window.closed(); };

  if (window.user_name().empty() || window.loved_name().empty()) {
    front_end.show_message(Text(texts::kNamesMissing), kMessageOk);
    return;
  }
  // Read once, before any step that checks for a closed window, so the whole run uses this one
  // state.
  const std::int32_t state = window.short_link_state();
  const Text lx = percent_encode_text(window.loved_name(), false);
  if (gone()) return;
  const Text cl = percent_encode_text(window.user_name(), false);
  if (gone()) return;
  // The loved name goes to lx and the user's name to cl: names "A" and "B" for the user and the
  // loved one give "...1314.asp?lx=B&cl=A".
  const Text long_link =
      concat_text("http://", hosts.greeting_host, "/qingrenjie/1314.asp?lx=", lx, "&cl=", cl);

  Text link = long_link;
  if (state == 1) {
    LinkChoice choice;
    {
      // The scope ends before the closed-window check and the message box, so the pointer is
      // restored in either case.
      const BusyPointer busy(front_end);
      choice = choose_link(state, long_link, hosts.shortener);
    }
    if (gone()) return;
    // choose_link has already fallen back to the long link, so the run warns and then goes on with
    // that link.
    if (choice.shortening_failed) {
      front_end.show_message(Text(texts::kShortLinkFailed), kMessageWarning);
      if (gone()) return;
    }
    link = std::move(choice.link);
  }
  result_link() = std::move(link);
  front_end.open_result_window_modally();
}

}  // namespace velmora
