"""GNOME's thumbnail factory (libgnome-desktop through GObject
introspection), called as Nautilus calls it: each file's thumbnail at the
size named (normal or large), by the thumbnailer that the factory finds for
the file's MIME type in XDG_DATA_DIRS. One line for each file:
"PATH MIME WIDTH HEIGHT COLOURS", COLOURS counting the distinct pixels, or
"PATH MIME failed: MESSAGE".

    /usr/bin/python3 thumbnail_factory.py normal|large FILE...
"""
import sys

import gi

gi.require_version("GnomeDesktop", "3.0")
from gi.repository import Gio, GLib, GnomeDesktop  # noqa: E402

sizes = {
    "normal": GnomeDesktop.DesktopThumbnailSize.NORMAL,
    "large": GnomeDesktop.DesktopThumbnailSize.LARGE,
}
factory = GnomeDesktop.DesktopThumbnailFactory.new(sizes[sys.argv[1]])
for path in sys.argv[2:]:
    file = Gio.File.new_for_path(path)
    mime = file.query_info("standard::content-type", 0, None).get_content_type()
    try:
        pixbuf = factory.generate_thumbnail(file.get_uri(), mime, None)
    except GLib.Error as error:
        print(path, mime, "failed:", error.message)
        continue
    width, height = pixbuf.get_width(), pixbuf.get_height()
    stride, channels = pixbuf.get_rowstride(), pixbuf.get_n_channels()
    pixels = pixbuf.get_pixels()
    colours = {
        bytes(pixels[y * stride + x * channels : y * stride + (x + 1) * channels])
        for y in range(height)
        for x in range(width)
    }
    print(path, mime, width, height, len(colours))
