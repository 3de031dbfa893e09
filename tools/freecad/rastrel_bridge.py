"""Rastrel's bridge inside FreeCAD.

Started by scripts/freecad.sh: FreeCAD answers Rastrel on the user's
session bus as a CAD program of the host bus, under the ProgID
"FreeCAD.Application" (org.rastrel.hostbus.rot.freecad.application):

  /app     Name, Version, FullName, DrawingFileName, Units ("m" or "mm"),
           OriginOffset, InputPending; GetPoint(prompt), GetCorner(base,
           prompt), CancelInput(), Attach(file, x, y, width, height,
           rotation, service[, batch]), Inventory(), BeginBatch(), EndBatch(),
           BringToFront()
  /window  Class, Title, Visible, Pid; Raise(), Show()

While a point or corner is asked for, a small input in FreeCAD's status bar
takes a typed point, "X,Y" (east, north, as the reference host takes it),
beside clicks in the 3D view; Esc there cancels. With
RASTREL_FREECAD_CENTRE=X,Y[,WIDTH] (scripts/freecad.sh passes the reference
host's centre) FreeCAD starts on a document viewed from the top around
that point, WIDTH drawing units across, its origin offset already set.
  /test    QueueInput(script), ClearInput(), PendingPrompt(), InputPending(),
           History(), ClearHistory(), Drawing(), SaveDocument(path),
           OpenDocument(path), NewDocument(), SaveImage(path, w, h),
           ClickAt(x, y), PressEscape(), Scans(), Quit()

/test closes documents without saving and quits FreeCAD: it exists only
when a test asks for it (RASTREL_TEST_HOOKS=1), and the files it reads or
writes must lie inside the test's folder (RASTREL_TEST_HOOKS_DIR, else the
temporary folder).

Only the session bus: nothing listens on the network, and nothing received
is ever evaluated. Points travel in drawing coordinates.
"""

import json
import math
import os
import sys
import tempfile

import dbus
import dbus.mainloop.glib

import FreeCAD as App

import rastrel_bus as hb
import rastrel_input as ri
import rastrel_rasters as rr

PROG_ID = "FreeCAD.Application"
WINDOW_CLASS = "FreeCAD"
APP_NAME = "FreeCAD"

_bridge = None


def _gui():
    if not App.GuiUp:
        return None
    import FreeCADGui
    return FreeCADGui


def _version():
    v = App.Version()
    return ".".join(x for x in v[:3] if x)


def test_hooks_requested():
    return os.environ.get("RASTREL_TEST_HOOKS") == "1"


def inside_test_folder(path):
    """True when the path (absolute, its folder resolved) lies in the test's folder."""
    root = os.path.realpath(os.environ.get("RASTREL_TEST_HOOKS_DIR") or tempfile.gettempdir())
    if not os.path.isabs(path) or "\0" in path or os.path.islink(path):
        return False
    folder = os.path.realpath(os.path.dirname(path))
    return folder == root or folder.startswith(root.rstrip("/") + "/")


def _test_path(path):
    if not inside_test_folder(path):
        raise hb.bad_args("Test files must lie inside the test's folder: %s" % path)
    return path


class InputRequest:
    def __init__(self, prompt, reply, fail, base=None):
        self.prompt, self.reply, self.fail, self.base = prompt, reply, fail, base


class Bridge:
    # Batch mode makes its planes when the link ends it, after a pause in
    # its requests, or every so many rasters, so a long walk shows progress.
    FLUSH_PAUSE_MS = 400
    FLUSH_COUNT = 100

    def __init__(self, bus):
        from PySide2 import QtCore
        self._qt = QtCore
        self.bus = bus
        self.history = []
        self.queue = []
        self.request = None
        self.batch = False  # attachments wait for EndBatch, a pause or a full chunk
        self.pending = []
        self._flush_timer = QtCore.QTimer()
        self._flush_timer.setSingleShot(True)
        self._flush_timer.setInterval(self.FLUSH_PAUSE_MS)
        self._flush_timer.timeout.connect(self._flush)
        units = os.environ.get("RASTREL_FREECAD_UNITS", "m")
        self.units = units if units in rr.SCALES else "m"
        self._view_callbacks = []
        self._indexes = {}  # document name -> rr.DocumentIndex
        self._box = None  # the typed-point input, made at the first request
        self._edit = None
        self.own_changes = 0  # > 0 while the bridge itself changes a document
        self._wait_timer = QtCore.QTimer()
        self._wait_timer.setSingleShot(True)
        self._wait_timer.timeout.connect(self._pump)
        script = os.environ.get("RASTREL_FREECAD_INPUT")
        if script:
            with open(script, encoding="utf-8") as f:
                self.queue.extend(ri.parse_input_script(f.read()))
        M = hb.Member
        self.app = hb.DispatchObject(bus, "/app", {
            "Name": M(get=lambda: APP_NAME),
            "Version": M(get=_version),
            "FullName": M(get=lambda: "%s %s" % (APP_NAME, _version())),
            "DrawingFileName": M(get=self._file_name),
            "HasDocument": M(get=lambda: App.ActiveDocument is not None),
            "Units": M(get=lambda: self.units, put=self._put_units),
            "OriginOffset": M(get=self._get_offset, put=self._put_offset),
            "InputPending": M(get=lambda: self.request is not None),
            "GetPoint": M(call=self._get_point),
            "GetCorner": M(call=self._get_corner),
            "CancelInput": M(call=self._cancel_input),
            "Attach": M(call=self._attach),
            "Inventory": M(call=self._inventory),
            "BeginBatch": M(call=self._begin_batch),
            "EndBatch": M(call=self._end_batch),
            "BringToFront": M(call=self._bring_to_front),
        })
        self.window = hb.DispatchObject(bus, "/window", {
            "Class": M(get=lambda: WINDOW_CLASS),
            "Title": M(get=self._title),
            "Visible": M(get=self._visible),
            "Pid": M(get=lambda: os.getpid()),
            "Raise": M(call=self._bring_to_front),
            "Show": M(call=self._bring_to_front),
        })
        self.test = None
        if test_hooks_requested():
            self._build_test_object(bus)
        # The ProgID last: callers take it as the sign that everything is there.
        hb.claim_name(bus, hb.window_bus_name(WINDOW_CLASS, os.getpid()))
        hb.claim_name(bus, hb.prog_id_bus_name(PROG_ID))

    def _build_test_object(self, bus):
        M = hb.Member
        self.test = hb.DispatchObject(bus, "/test", {
            "QueueInput": M(call=self._queue_input),
            "ClearInput": M(call=self._clear_input),
            "PendingPrompt": M(call=lambda a, ok, err: ok(self.request.prompt if self.request else "")),
            "InputPending": M(call=lambda a, ok, err: ok(self.request is not None)),
            "History": M(call=lambda a, ok, err: ok(list(self.history))),
            "ClearHistory": M(call=self._clear_history),
            "Drawing": M(call=self._drawing),
            "SaveDocument": M(call=self._save_document),
            "OpenDocument": M(call=self._open_document),
            "NewDocument": M(call=self._new_document),
            "SaveImage": M(call=self._save_image),
            "ClickAt": M(call=self._click_at),
            "TypeInput": M(call=self._type_input),
            "TypedInputShown": M(call=lambda a, ok, err: ok(self._box is not None and self._box.isVisible())),
            "ViewCentre": M(call=self._view_centre),
            "DeleteObject": M(call=self._delete_object),
            "PressEscape": M(call=self._press_escape),
            "Scans": M(call=lambda a, ok, err: ok(self.index(App.ActiveDocument).scans if App.ActiveDocument else 0)),
            "Quit": M(call=self._quit),
        })

    # ------------------------------------------------------------ helpers

    def note(self, kind, text):
        self.history.append("%s: %s" % (kind, text))
        del self.history[:-1000]

    def scale(self):
        return rr.SCALES[self.units]

    def index(self, doc):
        idx = self._indexes.get(doc.Name)
        if idx is None or idx.doc is not doc:
            idx = self._indexes[doc.Name] = rr.DocumentIndex(doc)
        return idx

    def changed_elsewhere(self, doc):
        """A document changed by someone else: its index is made again when next needed."""
        idx = self._indexes.get(getattr(doc, "Name", None))
        if idx is not None and not self.own_changes:
            idx.invalidate()

    def document_gone(self, name):
        self._indexes.pop(name, None)

    def object_removed(self, obj):
        doc = getattr(obj, "Document", None)
        idx = self._indexes.get(getattr(doc, "Name", None))
        if idx is not None:
            idx.removed(obj)

    def document(self, create=False):
        doc = App.ActiveDocument
        if doc is None and create:
            doc = App.newDocument()
            gui = _gui()
            if gui is not None and gui.ActiveDocument is not None:
                gui.ActiveDocument.ActiveView.viewTop()
        if doc is None:
            raise hb.failed("No document is open in FreeCAD")
        return doc

    def _file_name(self):
        doc = App.ActiveDocument
        return doc.FileName if doc is not None else ""

    def _title(self):
        gui = _gui()
        return gui.getMainWindow().windowTitle() if gui else APP_NAME

    def _visible(self):
        gui = _gui()
        return bool(gui and gui.getMainWindow().isVisible())

    def _put_units(self, value):
        if not isinstance(value, str) or str(value) not in rr.SCALES:
            raise hb.bad_args('Units are "m" or "mm"')
        self.units = str(value)

    def _get_offset(self):
        ox, oy = rr.origin_offset(self.index(App.ActiveDocument)) if App.ActiveDocument else (0.0, 0.0)
        return [ox / self.scale(), oy / self.scale()]

    def _put_offset(self, value):
        x, y = hb.point_arg([value], 0, "OriginOffset")[:2]
        try:
            doc = self.document(create=True)
            self.own_changes += 1
            try:
                rr.set_origin_offset(self.index(doc), x * self.scale(), y * self.scale())
            finally:
                self.own_changes -= 1
        except rr.RasterError as e:
            raise hb.failed(str(e))

    def start_centred(self, spec):
        """The document FreeCAD opened, else a new one, seen around the given centre."""
        try:
            x, y, width = ri.parse_centre(spec)
        except ValueError:
            App.Console.PrintError("Rastrel: RASTREL_FREECAD_CENTRE wants X,Y[,WIDTH]: %s\n" % spec)
            return
        doc = self.document(create=True)
        idx, scale = self.index(doc), self.scale()
        if idx.plane_count():
            return  # a plan with rasters is shown as it was saved
        root = idx.root()
        if root is None or not hasattr(root, "OriginOffset"):
            self.own_changes += 1
            try:
                step = rr.OFFSET_STEP_MM
                rr.set_origin_offset(idx, round(x * scale / step) * step, round(y * scale / step) * step)
            finally:
                self.own_changes -= 1
        self.centre_view(doc, x, y, width)

    def centre_view(self, doc, x, y, width):
        gui = _gui()
        gdoc = gui.getDocument(doc.Name) if gui is not None else None
        view = gdoc.ActiveView if gdoc is not None else None
        if view is None or not hasattr(view, "getCameraNode"):
            return
        view.setCameraType("Orthographic")
        view.viewTop()
        mx, my = rr.to_model(self.index(doc), x, y, self.scale())
        cam = view.getCameraNode()
        cam.position.setValue(mx, my, float(cam.position.getValue()[2]))
        if width > 0:
            w, h = view.getSize()
            cam.height.setValue(width * self.scale() * (h / w if w > 0 else 1.0))

    def _view_centre(self, args, ok, err):
        """The drawing point at the middle of the 3D view and the width it shows."""
        gui = _gui()
        if gui is None or gui.ActiveDocument is None:
            raise hb.failed("No 3D view")
        w, h = gui.ActiveDocument.ActiveView.getSize()
        cx, cy = self._pick((w / 2.0, h / 2.0))
        left, _ = self._pick((0, h / 2.0))
        right, _ = self._pick((w, h / 2.0))
        ok([float(cx), float(cy), float(right - left)])

    def _typed_box(self):
        """The input in the status bar where a point can be typed."""
        if self._box is not None:
            return self._box
        gui = _gui()
        if gui is None:
            return None
        from PySide2 import QtCore, QtGui, QtWidgets
        box = QtWidgets.QWidget()
        layout = QtWidgets.QHBoxLayout(box)
        layout.setContentsMargins(0, 0, 0, 0)
        label = QtWidgets.QLabel("X,Y:")
        edit = QtWidgets.QLineEdit()
        edit.setObjectName("RastrelTypedPoint")
        edit.setPlaceholderText("640000,490000")
        edit.setMinimumWidth(180)
        layout.addWidget(label)
        layout.addWidget(edit)
        edit.returnPressed.connect(self._typed_entered)
        escape = QtWidgets.QShortcut(QtGui.QKeySequence(QtCore.Qt.Key_Escape), edit)
        escape.setContext(QtCore.Qt.WidgetShortcut)
        escape.activated.connect(lambda: self._finish(ri.InputEvent(ri.ESC)))
        gui.getMainWindow().statusBar().addPermanentWidget(box)
        box.hide()
        self._box, self._edit = box, edit
        return box

    def _show_typed_box(self, on):
        box = self._typed_box() if on else self._box
        if box is None:
            return
        self._edit.clear()
        self._edit.setStyleSheet("")
        box.setVisible(on)
        if on:
            self._edit.setFocus()

    def _typed_entered(self):
        if self.request is None:
            return
        try:
            x, y, z = ri.parse_typed_point(self._edit.text())
        except ValueError:
            # Not a point: the text stays to be mended, the request waits.
            self._edit.setStyleSheet("background: #ffd0d0")
            return
        self._finish(ri.InputEvent(ri.POINT, x, y, z))

    def _type_input(self, args, ok, err):
        """Types a line into the status bar's input and presses Enter, as the user does."""
        text = hb.text_arg(args, 0, "Text")
        if self._box is None or not self._box.isVisible():
            ok(False)
            return
        self._edit.setText(text)
        self._edit.returnPressed.emit()
        ok(True)

    def status(self, text):
        gui = _gui()
        if gui is not None:
            gui.getMainWindow().statusBar().showMessage(hb.clean_text(text))

    # ------------------------------------------------------------ input

    def _get_point(self, args, ok, err):
        prompt = hb.text_arg(args, 0, "Prompt") if args else ""
        self._start_input(prompt, None, ok, err)

    def _get_corner(self, args, ok, err):
        base = hb.point_arg(args, 0, "Base point")
        prompt = hb.text_arg(args, 1, "Prompt") if len(args) > 1 else ""
        self._start_input(prompt, base, ok, err)

    def _start_input(self, prompt, base, ok, err):
        self._flush()
        if self.request is not None:
            raise hb.HostError("Busy", "FreeCAD is waiting for another point")
        self.document(create=True)
        self.request = InputRequest(prompt, ok, err, base)
        self.note("prompt", prompt)
        self.status(prompt or "Wskaż punkt (Esc przerywa)")
        self._watch_view(True)
        self._show_typed_box(True)
        self._qt.QTimer.singleShot(0, self._pump)

    def _pump(self):
        if self.request is None or self._wait_timer.isActive():
            return
        while self.queue:
            e = self.queue.pop(0)
            if e.kind == ri.WAIT:
                self._wait_timer.start(e.wait_ms)
                return
            self._finish(e)
            return

    def _finish(self, event):
        req, self.request = self.request, None
        if req is None:
            return
        self._watch_view(False)
        self._show_typed_box(False)
        self.status("")
        self.note("input", "%s <- %s" % (event.describe(), req.prompt))
        if event.kind == ri.POINT:
            req.reply([float(event.x), float(event.y), float(event.z)])
        else:
            req.fail(hb.HostError("Cancelled", "Input cancelled"))

    def _cancel_input(self, args, ok, err):
        self._finish(ri.InputEvent(ri.ESC))
        ok()

    def _watch_view(self, on):
        gui = _gui()
        self._rubber_band(None)
        for view, kind, cb in self._view_callbacks:
            try:
                view.removeEventCallback(kind, cb)
            except Exception:
                pass  # the view was closed meanwhile
        self._view_callbacks = []
        if not on or gui is None or gui.ActiveDocument is None:
            return
        view = gui.ActiveDocument.ActiveView
        if not hasattr(view, "addEventCallback"):
            return
        callbacks = [("SoMouseButtonEvent", self._on_click), ("SoKeyboardEvent", self._on_key)]
        if self.request is not None and self.request.base is not None:
            callbacks.append(("SoLocation2Event", self._on_move))
        for kind, cb in callbacks:
            self._view_callbacks.append((view, kind, view.addEventCallback(kind, cb)))

    def _on_click(self, info):
        if self.request is None or info.get("State") != "DOWN" or info.get("Button") != "BUTTON1":
            return
        x, y = self._pick(info.get("Position", (0, 0)))
        # Finishing removes this callback: leave the view's handler first.
        self._qt.QTimer.singleShot(0, lambda: self._finish(ri.InputEvent(ri.POINT, x, y, 0.0)))

    def _on_move(self, info):
        if self.request is None or self.request.base is None:
            return
        x, y = self._pick(info.get("Position", (0, 0)))
        self._rubber_band((self.request.base[0], self.request.base[1], x, y))

    def _rubber_band(self, corners):
        """The rectangle from the first corner to the cursor while the second is picked."""
        band = getattr(self, "_band", None)
        if corners is None:
            if band is not None:
                root, sep, _ = band
                root.removeChild(sep)
                self._band = None
            return
        from pivy import coin
        gui = _gui()
        if band is None:
            root = gui.ActiveDocument.ActiveView.getSceneGraph()
            sep, coords = coin.SoSeparator(), coin.SoCoordinate3()
            colour, style, lines = coin.SoBaseColor(), coin.SoDrawStyle(), coin.SoLineSet()
            colour.rgb = (1.0, 0.5, 0.0)
            style.lineWidth = 2
            for node in (colour, style, coords, lines):
                sep.addChild(node)
            root.addChild(sep)
            band = self._band = (root, sep, coords)
        x1, y1, x2, y2 = corners
        doc, scale = App.ActiveDocument, self.scale()
        pts = [rr.to_model(self.index(doc), px, py, scale) for px, py in ((x1, y1), (x2, y1), (x2, y2), (x1, y2), (x1, y1))]
        band[2].point.setValues(0, 5, [(px, py, 0.0) for px, py in pts])

    def _on_key(self, info):
        if self.request is None or info.get("State") != "DOWN" or info.get("Key") != "ESCAPE":
            return
        self._qt.QTimer.singleShot(0, lambda: self._finish(ri.InputEvent(ri.ESC)))

    def _pick(self, position):
        """The click on the working plane (model z = 0), in drawing coordinates."""
        view = _gui().ActiveDocument.ActiveView
        p = view.getPoint(int(position[0]), int(position[1]))
        d = view.getViewDirection()
        if abs(d.z) > 1e-12:
            t = -p.z / d.z
            p = p + d * t
        return rr.to_drawing(self.index(App.ActiveDocument), float(p.x), float(p.y), self.scale())

    # ------------------------------------------------------------ rasters

    def _attach(self, args, ok, err):
        file = hb.text_arg(args, 0, "File")
        x, y = hb.number_arg(args, 1, "X"), hb.number_arg(args, 2, "Y")
        width, height = hb.number_arg(args, 3, "Width"), hb.number_arg(args, 4, "Height")
        rotation = hb.number_arg(args, 5, "Rotation")
        service = hb.text_arg(args, 6, "Service") if len(args) > 6 else ""
        if len(args) > 7 and hb.bool_arg(args, 7, "Batch"):
            self.batch = True

        doc = self.document(create=True)
        if self.batch:
            # Checked now, so that a bad raster fails its own call; made with
            # the next ones in one go (FreeCAD's window updates once for them).
            try:
                rr.check_attach(file, x, y, width, height, rotation)
            except rr.RasterError as e:
                raise hb.failed(str(e))
            self.pending.append((doc.Name, (file, x, y, width, height, rotation, service)))
            self._flush_timer.start()
            if len(self.pending) >= self.FLUSH_COUNT:
                self._flush()
            ok("")
            return
        self._flush()
        self.own_changes += 1
        try:
            plane, added = rr.attach(self.index(doc), file, x, y, width, height, rotation, service, self.scale())
            self.note("attach", "%s %s" % (file, "added" if added else "already there"))
            if added:
                self._settle(doc, [plane])
        except rr.RasterError as e:
            raise hb.failed(str(e))
        finally:
            self.own_changes -= 1
        ok(plane.Name)

    def _flush(self):
        """Makes the planes of the rasters batch mode has collected."""
        self._flush_timer.stop()
        pending, self.pending = self.pending, []
        if not pending:
            return
        made = {}  # document name -> (planes, planes waiting for their groups)
        self.own_changes += 1
        try:
            open_docs = App.listDocuments()
            for doc_name, request in pending:
                doc = open_docs.get(doc_name)
                if doc is None:
                    self.note("attach", "%s lost: its document was closed" % request[0])
                    continue
                planes, later = made.setdefault(doc_name, ([], {}))
                try:
                    plane, added = rr.attach(self.index(doc), *request, self.scale(), group_later=later)
                except rr.RasterError as e:
                    App.Console.PrintError("Rastrel: %s\n" % e)
                    self.note("attach", "%s failed: %s" % (request[0], e))
                    continue
                self.note("attach", "%s %s" % (request[0], "added" if added else "already there"))
                if added:
                    planes.append(plane)
            for doc_name, (planes, later) in made.items():
                doc = App.getDocument(doc_name)
                rr.join_groups(self.index(doc), later)
                if planes:
                    self._settle(doc, planes)
        finally:
            self.own_changes -= 1

    def _settle(self, doc, planes):
        # Only the new planes: a recompute of the whole document walks every
        # object. The groups they joined need no recompute of their own.
        doc.recompute(planes)
        idx = self.index(doc)
        for group in {p.Name: p for plane in planes for p in plane.InList}.values():
            group.purgeTouched()
        root = idx.root()
        if root is not None:
            root.purgeTouched()
        gui = _gui()
        if gui is None:
            return
        for obj in planes:
            clamp_texture(obj)
        # The first rasters of a document: look at them from above.
        if planes and idx.plane_count() == len(planes):
            gdoc = gui.getDocument(doc.Name)
            if gdoc is not None and gdoc.ActiveView is not None and hasattr(gdoc.ActiveView, "viewTop"):
                gdoc.ActiveView.viewTop()
                gdoc.ActiveView.fitAll()

    def _begin_batch(self, args, ok, err):
        self.batch = True
        ok()

    def _end_batch(self, args, ok, err):
        self.batch = False
        self._flush()
        ok()

    def _inventory(self, args, ok, err):
        self._flush()
        doc = App.ActiveDocument
        rows = []
        for r in (rr.inventory(self.index(doc), self.scale()) if doc else []):
            rows.append([r["handle"], r["file"], r["x"], r["y"], r["width"], r["height"], r["rotation"],
                         r["pixelWidth"], r["pixelHeight"], r["service"]])
        ok(rows)

    def _bring_to_front(self, args, ok, err):
        gui = _gui()
        if gui is not None:
            w = gui.getMainWindow()
            if w.isMinimized():
                w.showNormal()
            w.show()
            w.raise_()
            w.activateWindow()
        self.note("window", "raise")
        ok()

    # ------------------------------------------------------------ test view

    def _queue_input(self, args, ok, err):
        try:
            events = ri.parse_input_script(hb.text_arg(args, 0, "Script"))
        except ValueError as e:
            raise hb.bad_args(str(e))
        self.queue.extend(events)
        if self.request is not None and not self._wait_timer.isActive():
            self._qt.QTimer.singleShot(0, self._pump)
        ok()

    def _clear_input(self, args, ok, err):
        self.queue = []
        self._wait_timer.stop()
        ok()

    def _clear_history(self, args, ok, err):
        self.history = []
        ok()

    def _drawing(self, args, ok, err):
        self._flush()
        doc = App.ActiveDocument
        root = {
            "entities": rr.drawing_entities(self.index(doc), self.scale()) if doc else [],
            "blocks": [],
            "fullName": doc.FileName if doc else "",
            "units": self.units,
        }
        ok(json.dumps(root))

    def _save_document(self, args, ok, err):
        self._flush()
        path = _test_path(hb.text_arg(args, 0, "Path"))
        if not path.endswith(".FCStd"):
            raise hb.bad_args("An absolute path ending in .FCStd")
        self.document().saveAs(path)
        ok()

    def _open_document(self, args, ok, err):
        self._flush()
        path = _test_path(hb.text_arg(args, 0, "Path"))
        if not os.path.isfile(path):
            raise hb.failed("No such document: %s" % path)
        for name in list(App.listDocuments()):
            App.closeDocument(name)
        doc = App.openDocument(path)
        gui = _gui()
        if gui is not None:
            for obj in rr.planes(doc):
                clamp_texture(obj)
        ok()

    def _new_document(self, args, ok, err):
        self._flush()
        for name in list(App.listDocuments()):
            App.closeDocument(name)
        self.document(create=True)
        ok()

    def _save_image(self, args, ok, err):
        """The 3D view from the top, fitted to the document, as a PNG of the given size."""
        path = _test_path(hb.text_arg(args, 0, "Path"))
        w, h = int(hb.number_arg(args, 1, "Width")), int(hb.number_arg(args, 2, "Height"))
        if not os.path.isabs(path) or not path.endswith(".png") or not (16 <= w <= 4096 and 16 <= h <= 4096):
            raise hb.bad_args("An absolute .png path and a size of 16 to 4096 pixels")
        gui = _gui()
        if gui is None or gui.ActiveDocument is None:
            raise hb.failed("No 3D view")
        view = gui.ActiveDocument.ActiveView
        view.viewTop()
        view.fitAll()
        view.saveImage(path, w, h, "White")
        ok()

    def _coin_event(self, event):
        """An input event handed to the 3D view's scene as a click or key would be."""
        gui = _gui()
        if gui is None or gui.ActiveDocument is None or not hasattr(gui.ActiveDocument.ActiveView, "getViewer"):
            raise hb.failed("No 3D view")
        view = gui.ActiveDocument.ActiveView
        view.getViewer().getSoEventManager().processEvent(event)
        return view

    def _click_at(self, args, ok, err):
        """A left click in the 3D view where the drawing point is on screen."""
        from pivy import coin
        x, y = hb.number_arg(args, 0, "X"), hb.number_arg(args, 1, "Y")
        gui = _gui()
        if gui is None or gui.ActiveDocument is None:
            raise hb.failed("No 3D view")
        mx, my = rr.to_model(self.index(App.ActiveDocument), x, y, self.scale())
        sx, sy = gui.ActiveDocument.ActiveView.getPointOnScreen(App.Vector(mx, my, 0))
        move = coin.SoLocation2Event()  # the mouse gets there first
        move.setPosition(coin.SbVec2s(int(round(sx)), int(round(sy))))
        self._coin_event(move)
        for state in (coin.SoButtonEvent.DOWN, coin.SoButtonEvent.UP):
            event = coin.SoMouseButtonEvent()
            event.setButton(coin.SoMouseButtonEvent.BUTTON1)
            event.setState(state)
            event.setPosition(coin.SbVec2s(int(round(sx)), int(round(sy))))
            self._coin_event(event)
        ok([float(sx), float(sy)])

    def _press_escape(self, args, ok, err):
        from pivy import coin
        for state in (coin.SoButtonEvent.DOWN, coin.SoButtonEvent.UP):
            event = coin.SoKeyboardEvent()
            event.setKey(coin.SoKeyboardEvent.ESCAPE)
            event.setState(state)
            self._coin_event(event)
        ok()

    def _delete_object(self, args, ok, err):
        """Deletes an object of the active document, as the user does in the tree."""
        self._flush()
        name = hb.text_arg(args, 0, "Name")
        doc = self.document()
        if doc.getObject(name) is None:
            raise hb.failed("No such object: %s" % name)
        doc.removeObject(name)
        ok()

    def _quit(self, args, ok, err):
        ok()
        self._qt.QTimer.singleShot(0, lambda: os._exit(0))


def clamp_texture(obj):
    """No wrap at the plane's edges: linear filtering would bleed the opposite edge in."""
    vo = getattr(obj, "ViewObject", None)
    if vo is None:
        return
    try:
        from pivy import coin
    except ImportError:
        return
    search = coin.SoSearchAction()
    search.setType(coin.SoTexture2.getClassTypeId())
    search.setInterest(coin.SoSearchAction.ALL)
    search.apply(vo.RootNode)
    for path in search.getPaths():
        tex = path.getTail()
        tex.wrapS = coin.SoTexture2.CLAMP
        tex.wrapT = coin.SoTexture2.CLAMP
        tex.model = coin.SoTexture2.REPLACE  # true colours, not shaded by the light


class _DocumentObserver:
    """Keeps the bridge's indexes current with changes made elsewhere (the
    user, an undo, a document opened); planes of documents opened later get
    the same clamped edges."""

    _WATCHED = {"RastrelFile", "RastrelService", "RastrelRoot", "Group", "ImageFile"}

    def __init__(self, bridge):
        self.bridge = bridge

    def slotCreatedObject(self, obj):
        self.bridge.changed_elsewhere(obj.Document)

    def slotDeletedObject(self, obj):
        self.bridge.object_removed(obj)

    def slotChangedObject(self, obj, prop):
        if prop in self._WATCHED:
            self.bridge.changed_elsewhere(obj.Document)

    def slotUndoDocument(self, doc):
        self.bridge.changed_elsewhere(doc)

    def slotRedoDocument(self, doc):
        self.bridge.changed_elsewhere(doc)

    def slotStartRestoreDocument(self, doc):
        self.bridge.changed_elsewhere(doc)

    def slotDeletedDocument(self, doc):
        self.bridge.document_gone(doc.Name)

    def slotFinishRestoreDocument(self, doc):
        from PySide2 import QtCore
        self.bridge.changed_elsewhere(doc)
        name = doc.Name

        def later():
            d = App.getDocument(name) if name in App.listDocuments() else None
            if d is not None:
                for obj in rr.planes(d):
                    clamp_texture(obj)
        QtCore.QTimer.singleShot(0, later)


def start():
    """Serves Rastrel on the session bus; safe to call twice."""
    global _bridge
    if _bridge is not None:
        return _bridge
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    if os.environ.get("RASTREL_PRIVATE_BUS") == "1":
        # A test's private bus: FreeCAD ends with it.
        bus.call_on_disconnection(lambda conn: os._exit(0))
    _bridge = Bridge(bus)
    App.addDocumentObserver(_DocumentObserver(_bridge))
    centre = os.environ.get("RASTREL_FREECAD_CENTRE")
    if centre and App.GuiUp:
        # After FreeCAD has opened the documents it was given.
        from PySide2 import QtCore
        QtCore.QTimer.singleShot(0, lambda: _bridge.start_centred(centre))
    App.Console.PrintMessage("Rastrel bridge: serving %s on the session bus\n" % PROG_ID)
    return _bridge
