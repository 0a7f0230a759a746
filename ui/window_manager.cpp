#include "ui/window_manager.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

template <class Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// An atom the server already knows; a name nobody has used yet means no
// client (no window manager) has set anything under it.
xcb_atom_t knownAtom(xcb_connection_t* connection, const char* name) {
  const ReplyPointer<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::strlen(name), name),
                            nullptr),
      &std::free);
  return reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The 32-bit values of a window's property, empty when the window or the
// property does not exist.
std::vector<std::uint32_t> propertyValues(xcb_connection_t* connection, xcb_window_t window,
                                          xcb_atom_t property, xcb_atom_t type) {
  if (property == XCB_ATOM_NONE) return {};
  const ReplyPointer<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr),
      &std::free);
  if (reply == nullptr || reply->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

}  // namespace

bool windowManagerMaximizes() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) return true;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

  // A running window manager names a window of its own on the root, and that
  // window names itself; a name left behind by one that has gone does not.
  const xcb_atom_t check = knownAtom(connection, "_NET_SUPPORTING_WM_CHECK");
  const std::vector<std::uint32_t> manager =
      propertyValues(connection, root, check, XCB_ATOM_WINDOW);
  if (manager.empty() ||
      propertyValues(connection, manager.front(), check, XCB_ATOM_WINDOW) != manager) {
    return false;
  }
  const std::vector<std::uint32_t> supported =
      propertyValues(connection, root, knownAtom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
  const auto supports = [&](const char* name) {
    const xcb_atom_t atom = knownAtom(connection, name);
    return atom != XCB_ATOM_NONE && std::ranges::find(supported, atom) != supported.end();
  };
  return supports("_NET_WM_STATE_MAXIMIZED_HORZ") && supports("_NET_WM_STATE_MAXIMIZED_VERT");
}
