#pragma once

// Whether something on this desktop maximizes a window that asks for it. On
// X11 that is a running window manager that says it supports the maximized
// states; Wayland compositors and Qt's other platforms always do.
bool windowManagerMaximizes();
