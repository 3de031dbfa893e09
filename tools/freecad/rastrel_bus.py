"""The host bus seen from inside FreeCAD: late-bound objects on the session bus.

Every object answers org.rastrel.hostbus.Dispatch1 (Call, Get, Put,
Members) with members matched case-insensitively, as Rastrel's link calls
every CAD program. Values that arrive are checked against what each member
takes; nothing received is ever run as code. A failing member answers a
bus error named org.rastrel.hostbus.Error.*, never an exception inside
FreeCAD.
"""

import math
import re

import dbus
import dbus.lowlevel
import dbus.service

DOMAIN = "org.rastrel.hostbus"
INTERFACE = DOMAIN + ".Dispatch1"
ERROR_PREFIX = DOMAIN + ".Error."


class HostError(dbus.DBusException):
    def __init__(self, kind, message):
        super().__init__(message, name=ERROR_PREFIX + kind)


def failed(message):
    return HostError("Failed", message)


def bad_args(message):
    return HostError("BadArgs", message)


# ---------------------------------------------------------------- names

def escape_element(element):
    """One dot-separated element of a bus name, escaped reversibly."""
    if not element:
        return "_"
    out = []
    for i, byte in enumerate(element.lower().encode("utf-8")):
        ch = chr(byte)
        if ("a" <= ch <= "z") or ("0" <= ch <= "9" and i > 0):
            out.append(ch)
        else:
            out.append("_%02x" % byte)
    return "".join(out)


def prog_id_bus_name(prog_id):
    return DOMAIN + ".rot." + ".".join(escape_element(e) for e in prog_id.split("."))


def window_bus_name(window_class, pid):
    return DOMAIN + ".win." + escape_element(window_class) + ".p%d" % pid


# ---------------------------------------------------------------- values

def is_bool(v):
    # dbus.Boolean derives from int, not from bool.
    return isinstance(v, (bool, dbus.Boolean))


def bool_arg(args, index, name):
    if index >= len(args) or not is_bool(args[index]):
        raise bad_args("%s must be true or false" % name)
    return bool(args[index])


def text_arg(args, index, name):
    if index >= len(args) or not isinstance(args[index], str):
        raise bad_args("%s must be a text" % name)
    return str(args[index])


def number_arg(args, index, name):
    if index >= len(args):
        raise bad_args("%s is missing" % name)
    v = args[index]
    if is_bool(v) or not isinstance(v, (int, float)):
        raise bad_args("%s must be a number" % name)
    v = float(v)
    if not math.isfinite(v):
        raise bad_args("%s must be finite" % name)
    return v


def point_arg(args, index, name):
    if index >= len(args):
        raise bad_args("%s is missing" % name)
    v = args[index]
    if not isinstance(v, (list, tuple)) or len(v) not in (2, 3):
        raise bad_args("%s must be a point" % name)
    return tuple(number_arg(v, i, name) for i in range(len(v)))


def to_wire(value):
    """A Python value as the variant the link expects."""
    if isinstance(value, dbus.Array) or isinstance(value, dbus.ObjectPath):
        return value
    if isinstance(value, bool):
        return dbus.Boolean(value)
    if isinstance(value, int):
        return dbus.Int32(value) if -2**31 <= value < 2**31 else dbus.Int64(value)
    if isinstance(value, float):
        return dbus.Double(value)
    if isinstance(value, str):
        return dbus.String(value)
    if isinstance(value, (list, tuple)):
        if value and all(isinstance(v, float) for v in value):
            return dbus.Array(value, signature="d")
        return dbus.Array([to_wire(v) for v in value], signature="v")
    raise TypeError("no bus form for %r" % (value,))


# ---------------------------------------------------------------- objects

class Member:
    """A method (fn(args, reply, fail)), or a property (get / set)."""

    def __init__(self, call=None, get=None, put=None):
        self.call, self.get, self.put = call, get, put


class DispatchObject(dbus.service.Object):
    """One object of the host: a table of members by lower-case name."""

    _SIGNATURES = {"Call": "sav", "Get": "s", "Put": "sv", "Members": ""}

    def __init__(self, bus, path, members):
        super().__init__(bus, path)
        self._members = {name.lower(): (name, m) for name, m in members.items()}

    def _message_cb(self, connection, message):
        # Arguments of the wrong kinds get BadArgs before any member sees them.
        if isinstance(message, dbus.lowlevel.MethodCallMessage) and message.get_interface() in (INTERFACE, None):
            expected = self._SIGNATURES.get(message.get_member())
            if expected is not None and (message.get_signature() or "") != expected:
                connection.send_message(dbus.lowlevel.ErrorMessage(
                    message, ERROR_PREFIX + "BadArgs", "%s takes (%s)" % (message.get_member(), expected)))
                return
        super()._message_cb(connection, message)

    def _member(self, name):
        if not isinstance(name, str):
            raise bad_args("Member name must be a text")
        entry = self._members.get(str(name).lower())
        if entry is None:
            raise HostError("UnknownMember", "Unknown member: %s" % name)
        return entry[1]

    @dbus.service.method(INTERFACE, in_signature="sav", out_signature="ava{iv}",
                         async_callbacks=("_ok", "_err"))
    def Call(self, member, args, _ok, _err):
        answered = [False]

        def reply(value=None):
            if answered[0]:
                return
            answered[0] = True
            _ok(dbus.Array([] if value is None else [to_wire(value)], signature="v"),
                dbus.Dictionary({}, signature="iv"))

        def fail(error):
            if answered[0]:
                return
            answered[0] = True
            _err(error if isinstance(error, dbus.DBusException) else failed(str(error)))

        try:
            m = self._member(member)
            args = list(args)
            if m.call is not None:
                m.call(args, reply, fail)
            elif m.get is not None and not args:
                reply(m.get())
            elif m.put is not None and len(args) == 1:
                m.put(args[0])
                reply()
            else:
                raise bad_args("Wrong number of arguments for %s" % member)
        except dbus.DBusException as e:
            fail(e)
        except Exception as e:  # never let a request take FreeCAD down
            fail(failed("%s failed: %s" % (member, e)))

    @dbus.service.method(INTERFACE, in_signature="s", out_signature="v")
    def Get(self, name):
        m = self._member(name)
        if m.get is None:
            raise bad_args("%s is not a property" % name)
        try:
            return to_wire(m.get())
        except dbus.DBusException:
            raise
        except Exception as e:
            raise failed("%s failed: %s" % (name, e))

    @dbus.service.method(INTERFACE, in_signature="sv", out_signature="")
    def Put(self, name, value):
        m = self._member(name)
        if m.put is None:
            raise bad_args("%s cannot be set" % name)
        try:
            m.put(value)
        except dbus.DBusException:
            raise
        except Exception as e:
            raise failed("%s failed: %s" % (name, e))

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def Members(self):
        return dbus.Array(sorted(name for name, _ in self._members.values()), signature="s")


def claim_name(bus, name):
    """Running-object-table behaviour: a second FreeCAD waits in the queue,
    and nobody may take the name away while this one runs."""
    return bus.request_name(name, 0)


_SAFE_TEXT = re.compile(r"[\x00]")


def clean_text(text, limit=4096):
    """A text for the status bar: no NULs, bounded length."""
    return _SAFE_TEXT.sub("", text)[:limit]
