"""A small GTK 3 drag source, standing in for a file manager: a window that
offers what it is told to (files as file:// URIs, a link, or plain text) to
whatever the pointer drags it onto, and reports on stdout, one JSON object a
line, what happened: "ready" with its place on the screen, "data-get" each
time a destination asks for its data (with the target asked for), and "end"
with the outcome of the drag.

Run with Debian's Python (/usr/bin/python3), which has the GTK bindings:

    drag_source.py --at 1000,800 files /path/a.png /path/b.jpg
    drag_source.py --at 1000,800 link https://example.org/x.png
    drag_source.py --at 1000,800 text "some words"

The window stays until its standard input closes or it is killed.
"""

import argparse
import json
import sys
import urllib.parse

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

SIZE = (160, 120)
URI_LIST, TEXT, NETSCAPE = 1, 2, 3


def say(event, **fields):
    fields["event"] = event
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


def file_uri(path):
    return "file://" + urllib.parse.quote(path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--at", default="1000,800", help="x,y of the window on the screen")
    ap.add_argument("mode", choices=("files", "link", "text"))
    ap.add_argument("items", nargs="+")
    args = ap.parse_args()
    x, y = (int(v) for v in args.at.split(","))

    targets = []
    if args.mode == "files":
        uris = [file_uri(p) for p in args.items]
        # A file manager offers the URIs, and the same as text.
        targets = [Gtk.TargetEntry.new("text/uri-list", 0, URI_LIST),
                   Gtk.TargetEntry.new("text/plain;charset=utf-8", 0, TEXT)]
        text = "\n".join(args.items)
    elif args.mode == "link":
        uris = list(args.items)
        # A browser's link: the address as a URI list, as Netscape's form and as text.
        targets = [Gtk.TargetEntry.new("text/uri-list", 0, URI_LIST),
                   Gtk.TargetEntry.new("_NETSCAPE_URL", 0, NETSCAPE),
                   Gtk.TargetEntry.new("text/plain;charset=utf-8", 0, TEXT)]
        text = "\n".join(args.items)
    else:
        uris = []
        targets = [Gtk.TargetEntry.new("text/plain;charset=utf-8", 0, TEXT),
                   Gtk.TargetEntry.new("UTF8_STRING", 0, TEXT)]
        text = " ".join(args.items)

    win = Gtk.Window(title="drag source")
    win.set_default_size(*SIZE)
    win.move(x, y)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="drag me"))
    win.add(box)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets, Gdk.DragAction.COPY)

    def on_data_get(widget, context, data, info, time):
        say("data-get", target=data.get_target().name())
        if info == URI_LIST:
            data.set_uris(uris)
        elif info == NETSCAPE:
            raw = (uris[0] + "\n" + uris[0]).encode()
            data.set(data.get_target(), 8, raw)
        else:
            data.set_text(text, -1)

    def on_failed(widget, context, result):
        say("failed", result=result.value_nick)
        return False

    def on_end(widget, context):
        say("end", action=int(context.get_selected_action()))

    box.connect("drag-data-get", on_data_get)
    box.connect("drag-failed", on_failed)
    box.connect("drag-end", on_end)
    win.connect("destroy", Gtk.main_quit)

    def on_mapped(widget, event):
        ox, oy = widget.get_window().get_origin()[1:]
        say("ready", x=ox, y=oy, width=widget.get_allocated_width(), height=widget.get_allocated_height())
        return False

    win.connect("map-event", on_mapped)
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_IN,
                      lambda fd, cond: (Gtk.main_quit(), False)[1] if not sys.stdin.read(1) else True)
    win.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
