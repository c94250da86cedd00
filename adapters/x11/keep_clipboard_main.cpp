// velmora-keep-clipboard: keeps a copied link pasteable after the program has
// ended. On X11 the clipboard's content lives in the program that owns it, so
// at its end the program hands the text to this small process, which owns the
// clipboard from then on and answers paste requests until another program
// takes the clipboard or the X session ends.
//
// Reads the text (UTF-8) from standard input until its end, takes the
// clipboard, writes "ready\n" to standard output and closes it; exit status 1
// when the clipboard could not be taken.
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};

xcb_atom_t intern(xcb_connection_t* c, std::string_view name) {
  const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

struct Atoms {
  xcb_atom_t clipboard, targets, utf8, text_plain_utf8, text, timestamp;
};

// A server time for taking the selection: that of a property change of our own.
xcb_timestamp_t server_time(xcb_connection_t* c, xcb_window_t window) {
  xcb_change_property(c, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                      nullptr);
  xcb_flush(c);
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    const std::unique_ptr<xcb_generic_event_t, FreeReply> owned(event);
    if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY)
      return reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
  }
  return XCB_CURRENT_TIME;
}

bool is_ascii(const std::string& s) {
  for (const char ch : s)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

// Answers one paste request: the list of targets, or the text in UTF-8 (or as
// STRING where it is ASCII); anything else is refused.
void answer(xcb_connection_t* c, const xcb_selection_request_event_t& request, const Atoms& atoms,
            const std::string& text, xcb_timestamp_t taken_at, std::uint32_t max_bytes) {
  xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
  const xcb_atom_t t = request.target;
  if (t == atoms.targets) {
    const xcb_atom_t list[] = {atoms.targets,         atoms.timestamp, atoms.utf8,
                               atoms.text_plain_utf8, atoms.text,      XCB_ATOM_STRING};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                        std::size(list), list);
  } else if (t == atoms.timestamp) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32,
                        1, &taken_at);
  } else if ((t == atoms.utf8 || t == atoms.text_plain_utf8 || t == atoms.text ||
              (t == XCB_ATOM_STRING && is_ascii(text))) &&
             text.size() <= max_bytes) {
    const xcb_atom_t type = t == atoms.text ? atoms.utf8 : t;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                        static_cast<std::uint32_t>(text.size()), text.data());
  } else {
    property = XCB_ATOM_NONE;
  }
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = property;
  xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&notify));
  xcb_flush(c);
}

}  // namespace

int main() {
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = ::read(STDIN_FILENO, chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(n));
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(c) != 0) return 1;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  const Atoms atoms{intern(c, "CLIPBOARD"),   intern(c, "TARGETS"),
                    intern(c, "UTF8_STRING"), intern(c, "text/plain;charset=utf-8"),
                    intern(c, "TEXT"),        intern(c, "TIMESTAMP")};
  const xcb_timestamp_t taken_at = server_time(c, window);
  xcb_set_selection_owner(c, window, atoms.clipboard, taken_at);
  const std::unique_ptr<xcb_get_selection_owner_reply_t, FreeReply> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atoms.clipboard), nullptr));
  if (!owner || owner->owner != window) return 1;

  // The program may end now; this process goes on without a terminal.
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  std::fclose(stdout);
  setsid();

  // Room for one property change: the request's limit less its header.
  const std::uint32_t max_bytes = xcb_get_maximum_request_length(c) * 4 - 64;
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    const std::unique_ptr<xcb_generic_event_t, FreeReply> owned(event);
    switch (event->response_type & 0x7F) {
      case XCB_SELECTION_REQUEST:
        answer(c, *reinterpret_cast<xcb_selection_request_event_t*>(event), atoms, text, taken_at,
               max_bytes);
        break;
      case XCB_SELECTION_CLEAR:  // another program took the clipboard
        xcb_disconnect(c);
        return 0;
      default:
        break;
    }
  }
  // The X session ended.
  xcb_disconnect(c);
  return 0;
}
