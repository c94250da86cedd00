/*
 * Asks an EWMH window manager for the frame sizes it puts round a window, over the X connection Qt
 * already uses. The request only runs on the xcb platform when a manager answers the supporting
 * check. It sends _NET_REQUEST_FRAME_EXTENTS to the root, then polls the window's
 * _NET_FRAME_EXTENTS every 5 ms for up to 250 ms, blocking the calling thread. Any failed step or
 * the timeout gives nullopt.
 */
#include "adapters/x11/frame_extents.h"

#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace velmora {
namespace {

// XCB replies are allocated with malloc, so they are released with free.
struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t intern(xcb_connection_t* c, std::string_view name) {
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  // Because only_if_exists is 0, the atom is created when missing; a failed request gives
  // XCB_ATOM_NONE.
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The 32-bit values of a window's CARDINAL or WINDOW property (up to `count`).
Reply<xcb_get_property_reply_t> read_property(xcb_connection_t* c, xcb_window_t window,
                                              xcb_atom_t property, xcb_atom_t type,
                                              std::uint32_t count) {
  Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, count), nullptr));
  // The reply is dropped unless it holds at least `count` 32-bit values, so callers may memcpy
  // that many without further checks.
  if (reply && (reply->format != 32 ||
                xcb_get_property_value_length(reply.get()) < static_cast<int>(count * 4)))
    reply.reset();
  return reply;
}

// True when an EWMH window manager runs: the root names a check window that
// names itself.
bool window_manager_runs(xcb_connection_t* c, xcb_window_t root) {
  const xcb_atom_t check = intern(c, "_NET_SUPPORTING_WM_CHECK");
  const auto on_root = read_property(c, root, check, XCB_ATOM_WINDOW, 1);
  if (!on_root) return false;
  xcb_window_t child = 0;
  std::memcpy(&child, xcb_get_property_value(on_root.get()), sizeof child);
  // A check window left behind by a manager that has exited would not name itself, so the second
  // read confirms the first.
  const auto on_child = read_property(c, child, check, XCB_ATOM_WINDOW, 1);
  if (!on_child) return false;
  xcb_window_t self = 0;
  std::memcpy(&self, xcb_get_property_value(on_child.get()), sizeof self);
  return self == child;
}

}  // namespace

std::optional<QMargins> ask_frame_extents(QWidget& window) {
  // On any other platform, such as Wayland, no X connection exists and nothing is asked.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
  if (c == nullptr) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window.winId());
  const Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
  // The geometry is fetched only to learn the window's root.
  if (!geometry) return std::nullopt;
  const xcb_window_t root = geometry->root;
  if (!window_manager_runs(c, root)) return std::nullopt;

  const xcb_atom_t extents = intern(c, "_NET_FRAME_EXTENTS");
  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = id;
  request.type = intern(c, "_NET_REQUEST_FRAME_EXTENTS");
  // EWMH client messages to the manager go to the root with both substructure masks; propagate is
  // 0.
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&request));
  // The flush sends the request before polling, or the manager would never see it.
  xcb_flush(c);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
  do {
    if (const auto reply = read_property(c, id, extents, XCB_ATOM_CARDINAL, 4)) {
      std::uint32_t v[4];  // left, right, top, bottom
      std::memcpy(v, xcb_get_property_value(reply.get()), sizeof v);
      // The property holds left, right, top, bottom, but QMargins takes left, top, right, bottom,
      // so v[2] comes second.
      return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                      static_cast<int>(v[3]));
    }
    QThread::msleep(5);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

}  // namespace velmora
