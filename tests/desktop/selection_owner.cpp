// Prints the window that owns an X selection (0 when none): selection_owner NAME.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Exits with 2 when not given exactly one name, and with 1 when the display cannot be reached or a
// reply fails. Passing 0 for only_if_exists interns the name even when the atom is new.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) return 1;
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(argv[1])), argv[1]), nullptr);
  if (atom == nullptr) return 1;
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
  if (owner == nullptr) return 1;
  // The owner is 0 when nothing holds the selection; XCB allocates both replies with malloc, so
  // free releases them.
  std::printf("%u\n", owner->owner);
  std::free(owner);
  std::free(atom);
  xcb_disconnect(c);
  return 0;
}
