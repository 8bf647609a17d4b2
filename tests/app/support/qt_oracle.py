#!/usr/bin/python3
"""Qt's own INI reader and writer and its saved-geometry calls, used by the
application's tests as an independent oracle (offscreen, no display).

  ini-read PATH KEY...        -> {"KEY": value}  value: [..], "..", {"bytes": hex}, null
  ini-write PATH JSON         JSON: {"KEY": value} in the same forms
  geometry-save X Y W H [maximized]   -> hex of saveGeometry()
  geometry-restore HEX        -> {"ok":..,"x":..,"y":..,"width":..,"height":..,"maximized":..}
"""
import json
import os
import sys

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
from PyQt5.QtCore import QByteArray, QSettings  # noqa: E402


def ini(path):
    settings = QSettings(path, QSettings.IniFormat)
    settings.setIniCodec("UTF-8")
    return settings


def encode(value):
    if isinstance(value, QByteArray):
        return {"bytes": bytes(value).hex()}
    if isinstance(value, (bytes, bytearray)):
        return {"bytes": bytes(value).hex()}
    return value


def decode(value):
    if isinstance(value, dict):
        return QByteArray(bytes.fromhex(value["bytes"]))
    return value


def main(argv):
    command = argv[1]
    if command == "ini-read":
        settings = ini(argv[2])
        out = {}
        for key in argv[3:]:
            out[key] = encode(settings.value(key)) if settings.contains(key) else "<missing>"
        print(json.dumps(out))
    elif command == "ini-write":
        settings = ini(argv[2])
        for key, value in json.loads(argv[3]).items():
            settings.setValue(key, decode(value))
        settings.sync()
    elif command.startswith("geometry"):
        from PyQt5.QtWidgets import QApplication, QWidget
        app = QApplication(argv[:1])
        widget = QWidget()
        if command == "geometry-save":
            x, y, w, h = (int(v) for v in argv[2:6])
            widget.setGeometry(x, y, w, h)
            widget.show()
            if len(argv) > 6 and argv[6] == "maximized":
                widget.showMaximized()
            app.processEvents()
            print(bytes(widget.saveGeometry()).hex())
        else:
            ok = widget.restoreGeometry(QByteArray(bytes.fromhex(argv[2])))
            widget.show()
            app.processEvents()
            g = widget.geometry()
            print(json.dumps({"ok": ok, "x": g.x(), "y": g.y(), "width": g.width(),
                              "height": g.height(), "maximized": widget.isMaximized()}))
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
