#!/usr/bin/env python3
"""Rastrel's bridge inside the real FreeCAD, under Xvfb on a private bus.

Run by ctest through the private-bus runner (label "freecad"). One FreeCAD
serves every case but the last, which kills a FreeCAD of its own while a
point request waits. Skips (exit 77) when FreeCAD is not installed.
"""

import json
import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

SKIP = 77
try:
    import dbus
except ImportError:
    print("SKIP: python3-dbus is not installed (scripts/install-deps.sh --with-tests)")
    sys.exit(SKIP)
if shutil.which("freecad") is None:
    print("SKIP: FreeCAD is not installed (scripts/install-deps.sh --with-tests)")
    sys.exit(SKIP)

BRIDGE_DIR = os.environ.get("RASTREL_FREECAD_BRIDGE_DIR") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "freecad")
FREECAD_SH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "freecad.sh")
NAME = "org.rastrel.hostbus.rot.freecad.application"
IFACE = "org.rastrel.hostbus.Dispatch1"
ERR = "org.rastrel.hostbus.Error."


def start_xvfb():
    if os.environ.get("DISPLAY") and os.environ.get("RASTREL_FREECAD_TEST_DISPLAY") == "keep":
        return None, os.environ["DISPLAY"]
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(r)
    return proc, ":" + number.decode().strip()


class FreeCad:
    """One FreeCAD with the bridge, in a home folder of its own."""

    def __init__(self, display, work, input_file=None, hooks=True, script=False, extra_env=None):
        env = dict(os.environ)
        env.pop("RASTREL_TEST_HOOKS", None)
        if hooks:
            env["RASTREL_TEST_HOOKS"] = "1"
        env.update(HOME=os.path.join(work, "home"), DISPLAY=display, RASTREL_FREECAD_BRIDGE_DIR=BRIDGE_DIR,
                   QTWEBENGINE_DISABLE_SANDBOX="1", XDG_CONFIG_HOME=os.path.join(work, "home", ".config"),
                   XDG_DATA_HOME=os.path.join(work, "home", ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(work, "home", ".cache"))
        env.pop("RASTREL_FREECAD_INPUT", None)
        if input_file:
            env["RASTREL_FREECAD_INPUT"] = input_file
        env.pop("RASTREL_FREECAD_CENTRE", None)
        env.update(extra_env or {})
        os.makedirs(env["HOME"], exist_ok=True)
        self.log = open(os.path.join(work, "freecad-%d.log" % time.monotonic_ns()), "w+")
        # As a user starts it (scripts/freecad.sh execs FreeCAD), or FreeCAD itself.
        command = ["bash", FREECAD_SH] if script else ["freecad", os.path.join(BRIDGE_DIR, "rastrel_start.py")]
        self.proc = subprocess.Popen(command, env=env,
                                     stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        self.bus = dbus.SessionBus()
        # Its window name tells this FreeCAD from another one queued for the ProgID.
        window = "org.rastrel.hostbus.win.freecad.p%d" % self.proc.pid
        deadline = time.monotonic() + 90
        while not (self.bus.name_has_owner(window) and self.bus.name_has_owner(NAME)):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.log.seek(0)
                raise RuntimeError("FreeCAD did not start the bridge:\n" + self.log.read()[-3000:])
            time.sleep(0.1)
        self.owner = self.bus.get_name_owner(window)

    def obj(self, path):
        return dbus.Interface(self.bus.get_object(self.owner, path, introspect=False), IFACE)

    def call(self, path, member, *args, timeout=30):
        result, _ = self.obj(path).Call(member, dbus.Array(args, signature="v"), timeout=timeout)
        return result[0] if result else None

    def app(self, member, *args, **kw):
        return self.call("/app", member, *args, **kw)

    def test(self, member, *args, **kw):
        return self.call("/test", member, *args, **kw)

    def drawing(self):
        return json.loads(self.test("Drawing"))

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
        self.proc.wait(10)
        self.log.close()


def write_tile(path, size, left, right, depth16=False):
    """A PNG whose left and right halves differ (wrap bleed would show)."""
    w, h = size
    import zlib
    rows = []
    for _ in range(h):
        row = bytearray(b"\x00")
        for x in range(w):
            rgb = left if x < w // 2 else right
            for c in rgb:
                row += bytes([c, c]) if depth16 else bytes([c])
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    ihdr = struct.pack(">IIBBBBB", w, h, 16 if depth16 else 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", raw) + chunk(b"IEND", b""))


def read_png(path):
    """(width, height, rows of RGB tuples) of an 8-bit RGB or RGBA PNG without interlace."""
    import zlib
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, head = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    w, h, depth, ctype = head[0], head[1], head[2], head[3]
    assert depth == 8 and ctype in (2, 6), head
    bpp = 3 if ctype == 2 else 4
    raw = zlib.decompress(idat)
    rows, prev, i = [], bytearray(w * bpp), 0
    for _ in range(h):
        f = raw[i]
        line = bytearray(raw[i + 1:i + 1 + w * bpp])
        i += 1 + w * bpp
        for x in range(len(line)):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(w)])
        prev = line
    return w, h, rows


class BridgeTest(unittest.TestCase):
    """Cases in the order of their names; FreeCAD and the document carry over."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="rastrel-freecad-test-")
        cls.xvfb, cls.display = start_xvfb()
        cls.script = os.path.join(cls.work, "input.txt")
        with open(cls.script, "w") as f:
            f.write("# picked at start\npoint 640100.25 490200.5\nesc\n")
        cls.tiles = os.path.join(cls.work, "tiles")
        os.makedirs(cls.tiles)
        cls.fc = FreeCad(cls.display, cls.work, cls.script)

    @classmethod
    def tearDownClass(cls):
        cls.fc.stop()
        if cls.xvfb:
            cls.xvfb.terminate()
            cls.xvfb.wait(10)
        shutil.rmtree(cls.work, ignore_errors=True)

    def tile(self, name, left=(200, 30, 30), right=(30, 200, 30), size=(64, 32), depth16=False):
        path = os.path.join(self.tiles, name)
        if not os.path.exists(path):
            write_tile(path, size, left, right, depth16)
        return path

    def assertBusError(self, kind, fn, *args, **kw):
        with self.assertRaises(dbus.DBusException) as ctx:
            fn(*args, **kw)
        self.assertEqual(ctx.exception.get_dbus_name(), ERR + kind, ctx.exception.get_dbus_message())
        return ctx.exception

    def images(self):
        return [e for e in self.fc.drawing()["entities"] if e["type"] == "IMAGE"]

    # ------------------------------------------------------------ detection

    def test_01_detection(self):
        fc = self.fc
        names = [str(n) for n in fc.bus.list_names()]
        self.assertIn(NAME, names)
        self.assertIn("org.rastrel.hostbus.win.freecad.p%d" % fc.proc.pid, names)
        self.assertEqual(fc.app("Name"), "FreeCAD")
        self.assertEqual(fc.app("Version"), "0.20.2")
        self.assertEqual(fc.obj("/app").Get("name"), "FreeCAD")  # names are case-insensitive
        self.assertEqual(fc.call("/window", "Class"), "FreeCAD")
        self.assertEqual(int(fc.call("/window", "Pid")), fc.proc.pid)
        self.assertIsNone(fc.app("BringToFront"))
        self.assertIn("Attach", [str(m) for m in fc.obj("/app").Members()])

    # ------------------------------------------------------------ input

    def test_02_scripted_input_file(self):
        fc = self.fc
        # The script given at start answers the first request, then Esc.
        self.assertEqual([float(v) for v in fc.app("GetPoint", "Wskaż punkt")], [640100.25, 490200.5, 0.0])
        self.assertBusError("Cancelled", fc.app, "GetPoint", "Wskaż punkt")
        self.assertIn("input: esc <- Wskaż punkt", [str(h) for h in fc.test("History")])

    def test_03_point_and_rectangle(self):
        fc = self.fc
        fc.test("QueueInput", "point 639500 489500; wait 50; point 640500.5 490500.75")
        first = [float(v) for v in fc.app("GetPoint", "Pierwszy narożnik")]
        second = [float(v) for v in fc.app("GetCorner", dbus.Array(first, signature="d"), "Drugi narożnik")]
        self.assertEqual(first[:2], [639500.0, 489500.0])
        self.assertEqual(second[:2], [640500.5, 490500.75])

    def test_04_input_busy_and_cancel(self):
        fc = self.fc
        done = []
        fc.obj("/app").Call("GetPoint", dbus.Array(["Czekam"], signature="v"), timeout=60,
                            reply_handler=lambda *a: done.append(("ok", a)),
                            error_handler=lambda e: done.append(("error", e.get_dbus_name())))
        deadline = time.monotonic() + 10
        while not fc.test("InputPending") and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(fc.test("PendingPrompt"), "Czekam")
        self.assertBusError("Busy", fc.app, "GetPoint", "Drugi")
        # The bridge serves other calls while a point request waits.
        self.assertEqual(fc.app("Version"), "0.20.2")
        fc.app("CancelInput")
        from gi.repository import GLib
        ctx = GLib.MainContext.default()
        deadline = time.monotonic() + 10
        while not done and time.monotonic() < deadline:
            ctx.iteration(False)
            time.sleep(0.01)
        self.assertEqual(done, [("error", ERR + "Cancelled")])

    def test_05_malformed_calls(self):
        fc = self.fc
        self.assertBusError("UnknownMember", fc.app, "Eval", "__import__('os')")
        self.assertBusError("UnknownMember", fc.app, "exec")
        tile = self.tile("m.png")
        for args in [(), (tile,), (tile, "x", 1.0, 1.0, 1.0, 0.0), (tile, float("nan"), 1.0, 1.0, 1.0, 0.0),
                     (tile, 1.0, 1.0, -5.0, 1.0, 0.0), (tile, 1.0, 1.0, 1.0, float("inf"), 0.0),
                     (True, 1.0, 1.0, 1.0, 1.0, 0.0), (tile, True, 1.0, 1.0, 1.0, 0.0),
                     (tile, 1.0, 1.0, 1.0, 1.0, 0.0, "S", "yes"), (dbus.Array([1.0], signature="d"), 1.0, 1.0, 1.0, 1.0, 0.0)]:
            with self.assertRaises(dbus.DBusException, msg=repr(args)) as ctx:
                fc.app("Attach", *args)
            self.assertTrue(ctx.exception.get_dbus_name().startswith(ERR), ctx.exception.get_dbus_name())
        not_image = os.path.join(self.work, "not-image.png")
        with open(not_image, "w") as f:
            f.write("print('no')\n")
        for path in ["relative.png", os.path.join(self.work, "missing.png"), not_image, "x" * 100000]:
            self.assertBusError("Failed", fc.app, "Attach", path, 1.0, 1.0, 1.0, 1.0, 0.0, "S")
        self.assertBusError("BadArgs", fc.test, "QueueInput", "import os")
        self.assertBusError("BadArgs", fc.obj("/app").Put, "Units", dbus.String("km", variant_level=1))
        # A call of the wrong shape gets an error from the bridge, not from Python.
        msg = dbus.lowlevel.MethodCallMessage(fc.owner, "/app", IFACE, "Call")
        msg.append("Version", signature="s")
        with self.assertRaises(dbus.DBusException) as ctx:
            fc.bus.send_message_with_reply_and_block(msg, 10)
        self.assertEqual(ctx.exception.get_dbus_name(), ERR + "BadArgs")
        self.assertEqual(self.images(), [])
        self.assertEqual(fc.app("Version"), "0.20.2")  # still serving

    # ------------------------------------------------------------ rasters

    def test_06_attach_and_inventory(self):
        fc = self.fc
        a = self.tile("a.png")
        b = self.tile("b.png")
        fc.app("Attach", a, 640123.25, 490456.5, 64.0, 32.0, 0.0, "Ortofotomapa")
        fc.app("Attach", b, 640187.25, 490456.5, 64.0, 32.0, 0.3, "Ortofotomapa")
        images = {e["file"]: e for e in self.images()}
        self.assertEqual(set(images), {a, b})
        for path, x, rot in [(a, 640123.25, 0.0), (b, 640187.25, 0.3)]:
            e = images[path]
            self.assertAlmostEqual(e["x"], x, delta=1e-6)
            self.assertAlmostEqual(e["y"], 490456.5, delta=1e-6)
            self.assertAlmostEqual(e["width"], 64.0, delta=1e-9)
            self.assertAlmostEqual(e["height"], 32.0, delta=1e-9)
            self.assertAlmostEqual(e["rotation"], rot, delta=1e-12)
            self.assertEqual((e["pixelWidth"], e["pixelHeight"]), (64, 32))
            self.assertAlmostEqual(e["ux"], math.cos(rot), delta=1e-12)
        rows = fc.app("Inventory")
        self.assertEqual(sorted(str(r[1]) for r in rows), sorted([a, b]))
        self.assertEqual({str(r[9]) for r in rows}, {"Ortofotomapa"})
        # The offset keeps the model near its origin, whole kilometres.
        ox, oy = [float(v) for v in fc.app("OriginOffset")]
        self.assertEqual((ox % 1000, oy % 1000), (0.0, 0.0))
        self.assertLess(abs(640123.25 - ox), 1000)
        # Picks come back in drawing coordinates with the offset in place.
        fc.test("QueueInput", "point 640124 490457")
        self.assertEqual([float(v) for v in fc.app("GetPoint", "p")][:2], [640124.0, 490457.0])

    def wait_for_input(self, on=True):
        deadline = time.monotonic() + 10
        while bool(self.fc.test("InputPending")) != on and time.monotonic() < deadline:
            time.sleep(0.02)

    def test_06b_clicks_in_the_view(self):
        fc = self.fc
        done = []
        from gi.repository import GLib
        ctx = GLib.MainContext.default()

        def ask(prompt, *base):
            done.clear()
            args = ([dbus.Array(base, signature="d")] if base else []) + [prompt]
            fc.obj("/app").Call("GetCorner" if base else "GetPoint", dbus.Array(args, signature="v"), timeout=60,
                                reply_handler=lambda r, b: done.append([float(v) for v in r[0]]),
                                error_handler=lambda e: done.append(e.get_dbus_name()))
            self.wait_for_input()

        def answer():
            deadline = time.monotonic() + 10
            while not done and time.monotonic() < deadline:
                ctx.iteration(False)
                time.sleep(0.01)
            return done[0] if done else None

        # A click on a raster at national coordinates comes back where it is
        # in the drawing, to the size of a screen pixel.
        ask("Wskaż punkt")
        self.assertEqual(fc.test("PendingPrompt"), "Wskaż punkt")
        fc.test("ClickAt", 640150.0, 490470.0)
        point = answer()
        self.assertIsInstance(point, list, point)
        self.assertAlmostEqual(point[0], 640150.0, delta=0.5)
        self.assertAlmostEqual(point[1], 490470.0, delta=0.5)
        # The second corner, with the rubber band from the first.
        ask("Drugi narożnik", 640130.0, 490460.0)
        fc.test("ClickAt", 640170.0, 490480.0)
        corner = answer()
        self.assertIsInstance(corner, list, corner)
        self.assertAlmostEqual(corner[0], 640170.0, delta=0.5)
        self.assertAlmostEqual(corner[1], 490480.0, delta=0.5)
        ask("Wskaż punkt")
        fc.test("PressEscape")
        self.assertEqual(answer(), ERR + "Cancelled")

    def test_07_repeat_attaches_nothing_twice(self):
        fc = self.fc
        before = self.images()
        name = fc.app("Attach", self.tile("a.png"), 640123.25, 490456.5, 64.0, 32.0, 0.0, "Ortofotomapa")
        self.assertEqual(name, [e["handle"] for e in before if e["file"].endswith("a.png")][0])
        self.assertEqual(len(self.images()), len(before))
        # The same file elsewhere is another raster.
        fc.app("Attach", self.tile("a.png"), 640123.25, 490488.5, 64.0, 32.0, 0.0, "Ortofotomapa")
        self.assertEqual(len(self.images()), len(before) + 1)

    def test_08_batch_and_units(self):
        fc = self.fc
        before = len(self.images())
        fc.app("BeginBatch")
        for i in range(5):
            fc.app("Attach", self.tile("c%d.png" % i), 640000.0 + 64 * i, 490000.0, 64.0, 32.0, 0.0, "Mapa")
        fc.app("EndBatch")
        self.assertEqual(len(self.images()), before + 5)
        fc.obj("/app").Put("Units", dbus.String("mm", variant_level=1))
        try:
            mm = [e for e in self.images() if e["file"].endswith("c1.png")][0]
            self.assertAlmostEqual(mm["x"], 640064000.0, delta=1e-3)
            self.assertAlmostEqual(mm["width"], 64000.0, delta=1e-6)
        finally:
            fc.obj("/app").Put("Units", dbus.String("m", variant_level=1))

    def test_09_sixteen_bit_image_is_stored_in_eight(self):
        fc = self.fc
        deep = self.tile("deep.png", depth16=True)
        name = str(fc.app("Attach", deep, 640500.0, 490000.0, 64.0, 32.0, 0.0, "Mapa"))
        saved = os.path.join(self.work, "deep.FCStd")
        fc.test("SaveDocument", saved)
        with zipfile.ZipFile(saved) as z:
            pngs = [n for n in z.namelist() if n.lower().endswith(".png") and "deep" in n]
            self.assertTrue(pngs, z.namelist())
            head = z.read(pngs[0])[16:26]
        self.assertEqual(head[8], 8, "bit depth of the stored image")
        self.assertTrue(name)

    def test_10_saved_and_reopened_keeps_places(self):
        fc = self.fc
        before = sorted(self.images(), key=lambda e: e["handle"])
        path = os.path.join(self.work, "plan ż.FCStd")
        fc.test("SaveDocument", path)
        self.assertEqual(fc.app("DrawingFileName"), path)
        fc.test("NewDocument")
        self.assertEqual(self.images(), [])
        fc.test("OpenDocument", path)
        after = sorted(self.images(), key=lambda e: e["handle"])
        self.assertEqual(len(after), len(before))
        for b, a in zip(before, after):
            self.assertEqual(a["file"], b["file"])
            for k in ("x", "y", "width", "height", "rotation"):
                self.assertAlmostEqual(a[k], b[k], delta=1e-7, msg=k)
        self.assertEqual(fc.app("DrawingFileName"), path)
        # And a repeat after reopening still adds nothing.
        fc.app("Attach", self.tile("a.png"), 640123.25, 490456.5, 64.0, 32.0, 0.0, "Ortofotomapa")
        self.assertEqual(len(self.images()), len(before))

    def test_11_tiles_join_without_seams(self):
        fc = self.fc
        fc.test("NewDocument")
        # Two tiles side by side, each red on its left half and green on its
        # right: a wrapping texture would bleed green into a left edge.
        left = self.tile("s1.png", size=(64, 64))
        right = self.tile("s2.png", size=(64, 64))
        # As the link sends a walk: batch mode asked for with each raster.
        fc.app("Attach", left, 640000.0, 490000.0, 64.0, 64.0, 0.0, "Mapa", True)
        fc.app("Attach", right, 640064.0, 490000.0, 64.0, 64.0, 0.0, "Mapa", True)
        fc.app("EndBatch")
        shot = os.path.join(self.work, "seams.png")
        fc.test("SaveImage", shot, 512, 256)
        w, h, rows = read_png(shot)
        row = rows[h // 2]
        tile_px = [x for x in range(w) if row[x] != (255, 255, 255)]
        self.assertTrue(tile_px, "no tile drawn")
        x0, x1 = tile_px[0], tile_px[-1]
        self.assertGreater(x1 - x0, w // 4)
        self.assertTrue(all(row[x] != (255, 255, 255) for x in range(x0, x1 + 1)), "background between the tiles")
        # Each tile's own edges keep the colour the file has there (the
        # halves inside a tile blend, as any magnified image does): a
        # wrapping texture would blend in the opposite edge, the light
        # would darken them.
        join = x0 + (x1 - x0 + 1) // 2
        red, green = (200, 30, 30), (30, 200, 30)
        for xs, want in [((x0, x0 + 1, x0 + 2, join, join + 1, join + 2), red),
                         ((join - 3, join - 2, join - 1, x1 - 2, x1 - 1, x1), green)]:
            for x in xs:
                self.assertLessEqual(max(abs(p - q) for p, q in zip(row[x], want)), 12,
                                     "pixel %d of the row is %s" % (x, row[x]))

    def test_12_thousands_of_planes_cost_the_same_each(self):
        fc = self.fc
        fc.test("NewDocument")
        n, chunk = 2000, 100
        folder = os.path.join(self.work, "many")
        os.makedirs(folder)
        files = []
        for i in range(n):  # distinct files, as a walk brings them
            path = os.path.join(folder, "t%04d.png" % i)
            write_tile(path, (8, 8), (i % 251, 40, 90), (90, 40, i % 251))
            files.append(path)
        times, scans = [], []
        for start in range(0, n, chunk):
            before = int(fc.test("Scans"))
            t0 = time.monotonic()
            for i in range(start, start + chunk):
                x, y = 639000.0 + 8.0 * (i % 50), 489000.0 + 8.0 * (i // 50)
                # As the link sends a walk: batch mode with each raster; the
                # 100th of a chunk makes its planes.
                fc.app("Attach", files[i], x, y, 8.0, 8.0, 0.0, "Mapa", True, timeout=120)
            times.append(time.monotonic() - t0)
            scans.append(int(fc.test("Scans")) - before)
        fc.app("EndBatch")
        print("\n2,000 planes: first 100 %.3f s, last 100 %.3f s, ratio %.2f (goal <= 1.25); walks over the document per "
              "100: %s" % (times[0], times[-1], times[-1] / times[0], scans), flush=True)
        # The first raster of the document builds its index; nothing walks
        # the document again, however many planes it holds.
        self.assertLessEqual(scans[-1], scans[0])
        self.assertEqual(scans[1:], [0] * (len(scans) - 1))
        self.assertEqual(len(fc.app("Inventory")), n)
        # The index finds a raster of the first chunk: nothing is added twice.
        fc.app("Attach", files[3], 639024.0, 489000.0, 8.0, 8.0, 0.0, "Mapa")
        self.assertEqual(len(fc.app("Inventory")), n)

    def test_13_index_follows_deletion_and_reopening(self):
        fc = self.fc
        fc.test("NewDocument")
        a, b = self.tile("i1.png"), self.tile("i2.png")
        name = str(fc.app("Attach", a, 640000.0, 490000.0, 64.0, 32.0, 0.0, "Mapa"))
        fc.app("Attach", b, 640064.0, 490000.0, 64.0, 32.0, 0.0, "Inna")
        # Deleted by the user: the same raster comes back when attached again.
        fc.test("DeleteObject", name)
        self.assertEqual([e["file"] for e in self.images()], [b])
        again = str(fc.app("Attach", a, 640000.0, 490000.0, 64.0, 32.0, 0.0, "Mapa"))
        self.assertEqual(sorted(e["file"] for e in self.images()), sorted([a, b]))
        # Each raster keeps its service.
        groups = {e["service"] for e in self.images()}
        self.assertEqual(groups, {"Mapa", "Inna"})
        path = os.path.join(self.work, "index.FCStd")
        fc.test("SaveDocument", path)
        fc.test("OpenDocument", path)
        # After reopening the index knows both planes and the groups.
        fc.app("Attach", a, 640000.0, 490000.0, 64.0, 32.0, 0.0, "Mapa")
        fc.app("Attach", self.tile("i3.png"), 640128.0, 490000.0, 64.0, 32.0, 0.0, "Mapa")
        images = self.images()
        self.assertEqual(len(images), 3)
        self.assertEqual(sorted(e["service"] for e in images), ["Inna", "Mapa", "Mapa"])
        self.assertIn(again, [e["handle"] for e in images])

    def test_14_test_files_only_inside_the_test_folder(self):
        fc = self.fc
        outside = os.path.join(os.getcwd(), "rastrel-outside-%d" % os.getpid())
        self.assertFalse(outside.startswith(tempfile.gettempdir() + "/"), "the test runs inside the temporary folder")
        link = os.path.join(self.work, "link")
        os.symlink(os.getcwd(), link)
        escaped = os.path.join(self.work, *[".."] * 12) + "/rastrel-outside-%d" % os.getpid()
        for base in [outside, escaped, os.path.join(link, os.path.basename(outside)), "relative"]:
            self.assertBusError("BadArgs", fc.test, "SaveDocument", base + ".FCStd")
            self.assertBusError("BadArgs", fc.test, "SaveImage", base + ".png", 64, 64)
            self.assertBusError("BadArgs", fc.test, "OpenDocument", base + ".FCStd")
            self.assertFalse(os.path.exists(base + ".FCStd") or os.path.exists(base + ".png"), base)

    def test_97_freecad_sh_starts_centred_and_takes_typed_points(self):
        # scripts/freecad.sh with the reference host's centre.
        fc = FreeCad(self.display, self.work, script=True, extra_env={"RASTREL_HOST_CENTRE": "640000,490000,3000"})
        try:
            deadline = time.monotonic() + 30
            while not fc.app("HasDocument") and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertEqual([float(v) for v in fc.app("OriginOffset")], [640000.0, 490000.0])
            cx, cy, width = [float(v) for v in fc.test("ViewCentre")]
            self.assertAlmostEqual(cx, 640000.0, delta=5.0)
            self.assertAlmostEqual(cy, 490000.0, delta=5.0)
            self.assertAlmostEqual(width, 3000.0, delta=30.0)
            from gi.repository import GLib
            ctx = GLib.MainContext.default()
            done = []

            def ask(member, *args):
                done.clear()
                fc.obj("/app").Call(member, dbus.Array(args, signature="v"), timeout=60,
                                    reply_handler=lambda r, b: done.append([float(v) for v in r[0]]),
                                    error_handler=lambda e: done.append(e.get_dbus_name()))
                deadline = time.monotonic() + 10
                while not fc.test("InputPending") and time.monotonic() < deadline:
                    ctx.iteration(False)
                    time.sleep(0.02)

            def answer():
                deadline = time.monotonic() + 10
                while not done and time.monotonic() < deadline:
                    ctx.iteration(False)
                    time.sleep(0.01)
                return done[0] if done else None

            self.assertFalse(fc.test("TypedInputShown"))
            ask("GetPoint", "Wskaż punkt")
            self.assertTrue(fc.test("TypedInputShown"))
            # Not a point: the request keeps waiting for a good one.
            for bad in ["abc", "640000", "nan,1", "1,,2"]:
                self.assertTrue(fc.test("TypeInput", bad))
                self.assertTrue(fc.test("InputPending"), bad)
            self.assertTrue(fc.test("TypeInput", "640100.5,490200.25"))
            self.assertEqual(answer()[:2], [640100.5, 490200.25])
            self.assertFalse(fc.test("TypedInputShown"))
            # A rectangle: the first corner typed "X Y", the second "X,Y".
            ask("GetPoint", "Pierwszy narożnik")
            fc.test("TypeInput", "639500 489500")
            first = answer()
            ask("GetCorner", dbus.Array(first, signature="d"), "Drugi narożnik")
            fc.test("TypeInput", "640500,490500")
            self.assertEqual(answer()[:2], [640500.0, 490500.0])
            self.assertEqual(first[:2], [639500.0, 489500.0])
        finally:
            fc.stop()

    def test_98_without_the_test_variable_no_test_calls(self):
        other = FreeCad(self.display, self.work, hooks=False)
        try:
            self.assertEqual(other.app("Name"), "FreeCAD")
            for member, args in [("QueueInput", ("point 1 2",)), ("SaveDocument", (os.path.join(self.work, "x.FCStd"),)),
                                 ("NewDocument", ()), ("Quit", ()), ("History", ())]:
                with self.assertRaises(dbus.DBusException, msg=member):
                    other.test(member, *args)
            self.assertFalse(os.path.exists(os.path.join(self.work, "x.FCStd")))
            self.assertEqual(other.app("Name"), "FreeCAD")  # still serving
        finally:
            other.stop()
        # Nobody takes the name of a running FreeCAD away from it.
        owner = self.fc.bus.get_name_owner(NAME)
        result = self.fc.bus.request_name(NAME, dbus.bus.NAME_FLAG_REPLACE_EXISTING | dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
        self.assertNotEqual(result, dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER)
        self.assertEqual(self.fc.bus.get_name_owner(NAME), owner)

    def test_99_killed_mid_wait_fails_at_once(self):
        # A second FreeCAD waits in the queue for the ProgID: it is asked by
        # its own connection, and the first one keeps serving meanwhile.
        other = FreeCad(self.display, self.work)
        self.assertNotEqual(other.owner, self.fc.owner)
        done = []
        other.obj("/app").Call("GetPoint", dbus.Array(["Czekam"], signature="v"), timeout=120,
                               reply_handler=lambda *a: done.append("reply"),
                               error_handler=lambda e: done.append(e.get_dbus_name()))
        from gi.repository import GLib
        ctx = GLib.MainContext.default()
        deadline = time.monotonic() + 10
        while not other.test("InputPending") and time.monotonic() < deadline:
            time.sleep(0.05)
        os.killpg(other.proc.pid, signal.SIGKILL)
        t0 = time.monotonic()
        while not done and time.monotonic() - t0 < 20:
            ctx.iteration(False)
            time.sleep(0.01)
        other.stop()
        self.assertEqual(done, ["org.freedesktop.DBus.Error.NoReply"])
        self.assertLess(time.monotonic() - t0, 5)


if __name__ == "__main__":
    from dbus.mainloop.glib import DBusGMainLoop
    DBusGMainLoop(set_as_default=True)
    unittest.main(verbosity=2)
