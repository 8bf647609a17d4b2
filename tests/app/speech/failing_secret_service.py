#!/usr/bin/python3
"""A secret service that owns org.freedesktop.secrets on the session bus and
fails every call made to it. Prints "ready" once it owns the name."""

import sys

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()


def refuse(connection, message):
    if message.get_type() != dbus.lowlevel.MESSAGE_TYPE_METHOD_CALL:
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
    if not message.get_no_reply():
        connection.send_message(dbus.lowlevel.ErrorMessage(
            message, "org.freedesktop.DBus.Error.Failed", "This secret service fails every call"))
    return dbus.lowlevel.HANDLER_RESULT_HANDLED


bus.add_message_filter(refuse)
name = dbus.service.BusName("org.freedesktop.secrets", bus, do_not_queue=True)
print("ready", flush=True)
GLib.MainLoop().run()
