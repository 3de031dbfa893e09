#!/usr/bin/env python3
"""Fuzzes what the FreeCAD bridge reads from the bus, without FreeCAD.

Each input is bytes: the first byte picks a reader, the rest drives it.
  - the input script parser (rastrel_input.parse_input_script): events, or
    ValueError naming the line;
  - the argument checkers (text_arg, number_arg, bool_arg, point_arg) on
    values built from the bytes as the bus would deliver them: the value of
    the right kind, or the bus error BadArgs;
  - a dispatch object's Call with a member name and arguments from the
    bytes: a reply or a bus error of the host's own names, never another
    exception;
  - the attach check (rastrel_rasters.check_attach) on paths and numbers
    that never name a real image: RasterError with its reason;
  - the point a user types in FreeCAD's status bar ("X,Y[,Z]", "X Y [Z]")
    and the centre of RASTREL_FREECAD_CENTRE ("X,Y[,WIDTH]"): finite
    numbers (a width not negative), or ValueError.
Anything else raised is a finding: the input is written beside the corpus
and the program exits 1.

    FreeCadBridgeFuzzer.py --replay DIR_OR_FILE...     each input once, and
                                                      a fixed number of
                                                      mutations of them
    FreeCadBridgeFuzzer.py --seconds N CORPUS_DIR     mutate for N seconds
"""

import math
import os
import random
import struct
import sys
import time
import types

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "freecad"))

# The raster module imports FreeCAD at its top; the checks fuzzed here do
# not reach it.
sys.modules.setdefault("FreeCAD", types.ModuleType("FreeCAD"))

import dbus  # noqa: E402

import rastrel_bus as hb  # noqa: E402
import rastrel_input as ri  # noqa: E402
import rastrel_rasters as rr  # noqa: E402


class Bytes:
    """The input read as a stream of choices; zeros once it runs out."""

    def __init__(self, data):
        self.data, self.pos = data, 0

    def byte(self):
        if self.pos >= len(self.data):
            return 0
        self.pos += 1
        return self.data[self.pos - 1]

    def take(self, n):
        chunk = self.data[self.pos:self.pos + n]
        self.pos += len(chunk)
        return chunk


SPECIAL_FLOATS = [0.0, -0.0, 1.0, -1.0, 1e308, -1e308, 5e-324, float("nan"), float("inf"), float("-inf"),
                  640000.0, 490000.0, 2.0**53, 2.0**63]


def value(b, depth=0):
    """A value as dbus-python hands a variant to the bridge."""
    kind = b.byte() % (9 if depth < 4 else 7)
    if kind == 0:
        return dbus.Boolean(b.byte() & 1)
    if kind == 1:
        return dbus.Int32(struct.unpack("<i", b.take(4).ljust(4, b"\0"))[0])
    if kind == 2:
        return dbus.Int64(struct.unpack("<q", b.take(8).ljust(8, b"\0"))[0])
    if kind == 3:
        return dbus.Double(struct.unpack("<d", b.take(8).ljust(8, b"\0"))[0])
    if kind == 4:
        return dbus.Double(SPECIAL_FLOATS[b.byte() % len(SPECIAL_FLOATS)])
    if kind == 5:
        n = b.byte()
        text = b.take(n).decode("utf-8", "replace")
        if b.byte() & 1:
            text = text * (1 + b.byte())  # long texts
        return dbus.String(text)
    if kind == 6:
        return dbus.ObjectPath("/" + "".join(c for c in b.take(b.byte() % 16).decode("latin-1") if c.isascii() and c.isalnum()))
    if kind == 7:
        return dbus.Array([value(b, depth + 1) for _ in range(b.byte() % 5)], signature="v")
    return dbus.Array([dbus.Double(SPECIAL_FLOATS[b.byte() % len(SPECIAL_FLOATS)]) for _ in range(b.byte() % 5)],
                      signature="d")


def expect_bad_args(fn, *args):
    try:
        return fn(*args)
    except hb.HostError as e:
        if e.get_dbus_name() != hb.ERROR_PREFIX + "BadArgs":
            raise AssertionError("unexpected bus error %s" % e.get_dbus_name())
        return None


def fuzz_script(b):
    text = b.take(len(b.data)).decode("utf-8", "replace")
    try:
        events = ri.parse_input_script(text)
    except ValueError as e:
        if not str(e).startswith("line "):
            raise AssertionError("a refusal must name its line: %r" % str(e))
        return
    for ev in events:
        if ev.kind == ri.POINT and not all(math.isfinite(v) for v in (ev.x, ev.y, ev.z)):
            raise AssertionError("a point event with a number that is not finite")
        if ev.kind == ri.WAIT and not 0 <= ev.wait_ms <= 3600 * 1000:
            raise AssertionError("a wait beyond an hour")
        ev.describe()


def fuzz_checkers(b):
    args = [value(b) for _ in range(b.byte() % 8)]
    index = b.byte() % 9
    got = expect_bad_args(hb.text_arg, args, index, "Text")
    if got is not None and not isinstance(got, str):
        raise AssertionError("text_arg gave %r" % (got,))
    got = expect_bad_args(hb.number_arg, args, index, "Number")
    if got is not None and not (isinstance(got, float) and math.isfinite(got)):
        raise AssertionError("number_arg gave %r" % (got,))
    got = expect_bad_args(hb.bool_arg, args, index, "Flag")
    if got is not None and not isinstance(got, bool):
        raise AssertionError("bool_arg gave %r" % (got,))
    got = expect_bad_args(hb.point_arg, args, index, "Point")
    if got is not None and not (len(got) in (2, 3) and all(math.isfinite(v) for v in got)):
        raise AssertionError("point_arg gave %r" % (got,))
    for v in args:
        hb.to_wire(v)
    hb.clean_text(str(args[0]) if args else "")


class Probe(hb.DispatchObject):
    """A dispatch object off the bus, with members that read as the bridge's do."""

    def __init__(self):
        def attach(args, reply, fail):
            file = hb.text_arg(args, 0, "File")
            nums = [hb.number_arg(args, i, n) for i, n in enumerate(("X", "Y", "Width", "Height", "Rotation"), 1)]
            reply([file] + nums)

        def later(args, reply, fail):
            fail(hb.failed("busy"))
            reply(1)  # a second answer is dropped

        self.stored = None
        members = {
            "AddImage": hb.Member(call=attach),
            "GetPoint": hb.Member(call=lambda a, reply, fail: reply(list(hb.point_arg(a, 0, "Base point")))),
            "Busy": hb.Member(call=later),
            "Name": hb.Member(get=lambda: "Rastrel"),
            "Units": hb.Member(get=lambda: self.stored or "m",
                               put=lambda v: setattr(self, "stored", hb.text_arg([v], 0, "Units"))),
        }
        super().__init__(None, None, members)


def fuzz_dispatch(b, probe):
    names = ["AddImage", "addimage", "GetPoint", "Busy", "Name", "Units", "units", "Frobnicate", ""]
    choice = b.byte()
    member = names[choice % len(names)] if choice < 200 else b.take(b.byte()).decode("utf-8", "replace")
    args = dbus.Array([value(b) for _ in range(b.byte() % 8)], signature="v")
    answers = []

    def ok(values, out):
        answers.append(("ok", values))

    def err(e):
        if not isinstance(e, dbus.DBusException) or not e.get_dbus_name().startswith(hb.ERROR_PREFIX):
            raise AssertionError("an error that is not the host's: %r" % (e,))
        answers.append(("error", e))

    probe.Call(member, args, ok, err)
    if len(answers) != 1:
        raise AssertionError("%d answers to one call" % len(answers))
    for fn, a in ((probe.Get, (member,)), (probe.Put, (member, args[0] if args else dbus.String("")))):
        try:
            fn(*a)
        except dbus.DBusException as e:
            if not e.get_dbus_name().startswith(hb.ERROR_PREFIX):
                raise AssertionError("an error that is not the host's: %r" % (e,))


def fuzz_attach_check(b):
    raw = b.take(b.byte()).decode("utf-8", "replace")
    # Paths under a folder that does not exist: the check never reaches an
    # image reader, so no FreeCAD module is needed.
    file = raw if b.byte() & 1 else "/nonexistent-rastrel-fuzz/" + raw
    nums = [float(v) if isinstance(v, (int, float)) and not isinstance(v, bool) else 1.0
            for v in (value(b) for _ in range(5))]
    try:
        rr.check_attach(file, *nums)
    except rr.RasterError as e:
        if not str(e):
            raise AssertionError("a refusal without a reason")
        return
    raise AssertionError("accepted an attachment of %r" % file)


def fuzz_typed(b):
    text = b.take(len(b.data)).decode("utf-8", "replace")
    try:
        values = ri.parse_typed_point(text)
        if len(values) != 3 or not all(math.isfinite(v) for v in values):
            raise AssertionError("typed point %r gave %r" % (text, values))
    except ValueError:
        pass
    try:
        x, y, width = ri.parse_centre(text)
        if not all(math.isfinite(v) for v in (x, y, width)) or width < 0:
            raise AssertionError("centre %r gave %r" % (text, (x, y, width)))
    except ValueError:
        pass


def one(data, probe):
    b = Bytes(data)
    pick = b.byte() % 5
    if pick == 0:
        fuzz_script(b)
    elif pick == 1:
        fuzz_checkers(b)
    elif pick == 2:
        fuzz_dispatch(b, probe)
    elif pick == 3:
        fuzz_attach_check(b)
    else:
        fuzz_typed(b)


def mutate(data, rnd):
    data = bytearray(data or b"\0")
    for _ in range(1 + rnd.randrange(8)):
        op = rnd.randrange(4)
        pos = rnd.randrange(len(data) + 1)
        if op == 0 and data:
            data[min(pos, len(data) - 1)] = rnd.randrange(256)
        elif op == 1:
            data[pos:pos] = bytes(rnd.randrange(256) for _ in range(1 + rnd.randrange(8)))
        elif op == 2 and data:
            del data[pos:pos + 1 + rnd.randrange(8)]
        else:
            data[pos:pos] = rnd.choice([b"point ", b"esc", b";", b"\n", b"nan", b"1e999", b"wait 9999999999",
                                        b"\xff\xfe", b"\0", b",", b" 640000 490000", b"\xc2\xa0", b"\xe2\x88\x92",
                                        b"inf", b"1e308"])
    return bytes(data)


def files_of(paths):
    out = []
    for p in paths:
        if os.path.isdir(p):
            for root, _, names in os.walk(p):
                out.extend(os.path.join(root, n) for n in names)
        else:
            out.append(p)
    return sorted(out)


def run(inputs, probe, finding_dir):
    for data in inputs:
        try:
            one(data, probe)
        except Exception as e:  # noqa: BLE001 - every other exception is a finding
            path = os.path.join(finding_dir, "FreeCadBridgeFuzzer-crash-%08x" % (hash(data) & 0xffffffff))
            with open(path, "wb") as f:
                f.write(data)
            print("finding: %s: %r (input kept in %s)" % (type(e).__name__, e, path), file=sys.stderr)
            return False
    return True


def main(argv):
    probe = Probe()
    if len(argv) >= 2 and argv[0] == "--replay":
        seeds = [open(p, "rb").read() for p in files_of(argv[1:])]
        if not seeds:
            print("FreeCadBridgeFuzzer: no inputs to replay", file=sys.stderr)
            return 1
        rnd = random.Random(1965)
        mutations = [mutate(rnd.choice(seeds), rnd) for _ in range(20000)]
        if not run(seeds + mutations, probe, os.environ.get("TMPDIR", "/tmp")):
            return 1
        print("FreeCadBridgeFuzzer: replayed %d inputs and %d mutations" % (len(seeds), len(mutations)))
        return 0
    if len(argv) == 3 and argv[0] == "--seconds":
        corpus = argv[2]
        seeds = [open(p, "rb").read() for p in files_of([corpus])] or [b"\0"]
        rnd = random.Random()
        end, count = time.monotonic() + float(argv[1]), 0
        while time.monotonic() < end:
            batch = [mutate(rnd.choice(seeds), rnd) for _ in range(200)]
            if not run(batch, probe, os.path.dirname(os.path.abspath(corpus))):
                return 1
            count += len(batch)
        print("FreeCadBridgeFuzzer: %d inputs in %s s, no finding" % (count, argv[1]))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
