"""Rasters in a FreeCAD document: image planes at their drawing placement.

Drawing coordinates (what Rastrel and its users see) are metres by default
or millimetres; FreeCAD's model works in millimetres. Coin draws in single
precision, so national coordinates (640 000 m) would be shaky on screen: the
model is shifted by a document origin offset, kept in millimetres on the
"Rastrel" group, chosen at the first attachment and never changed after:

    model = drawing * scale - offset        drawing = (model + offset) / scale

Each raster is an Image::ImagePlane (centred on its placement) in a
sub-group per map service. The plane keeps the path of the downloaded file
and its pixel counts in properties of its own, since FreeCAD stores a copy
of the image inside the document.
"""

import math
import os
import shutil
import tempfile

import FreeCAD as App

ROOT_LABEL = "Rastrel"
PLANE_TYPE = "Image::ImagePlane"
GROUP_TYPE = "App::DocumentObjectGroup"
PROP_GROUP = "Rastrel"
SCALES = {"m": 1000.0, "mm": 1.0}
# The offset is a whole number of kilometres: round numbers on screen.
OFFSET_STEP_MM = 1.0e6


class RasterError(Exception):
    """A request that cannot be carried out; the text is for the user."""


def _finite(*values):
    return all(isinstance(v, float) and math.isfinite(v) for v in values)


# ---------------------------------------------------------------- index

class DocumentIndex:
    """Where the bridge's objects are in one document: the "Rastrel" group,
    the group of each service and the planes by file.

    Built by one walk over doc.Objects when first needed, or again after a
    change the bridge did not make itself (an object the user deleted, an
    undo, a document restored); the bridge's own additions keep it current,
    so a raster costs no walk. A plane costs one name in it.
    """

    def __init__(self, doc):
        self.doc = doc
        self.scans = 0  # walks over doc.Objects, for tests
        self.stale = True
        self._root = None
        self._services = {}
        self._by_file = {}
        self._count = 0
        self._next = 1

    def invalidate(self):
        self.stale = True

    def _fresh(self):
        if not self.stale:
            return
        self.scans += 1
        self._root, self._services, self._by_file, self._count = None, {}, {}, 0
        groups = []
        for obj in self.doc.Objects:
            if obj.TypeId == PLANE_TYPE:
                self._count += 1
                self._by_file.setdefault(getattr(obj, "RastrelFile", None) or obj.ImageFile, []).append(obj.Name)
            elif obj.TypeId == GROUP_TYPE:
                if hasattr(obj, "RastrelRoot") and self._root is None:
                    self._root = obj.Name
                if hasattr(obj, "RastrelService"):
                    groups.append(obj)
        for group in groups:
            if self._root and self._root in [parent.Name for parent in group.InList]:
                self._services.setdefault(group.RastrelService, group.Name)
        self._next = self._count + 1
        self.stale = False

    def root(self):
        self._fresh()
        obj = self.doc.getObject(self._root) if self._root else None
        if self._root and obj is None:  # removed behind our back
            self.stale = True
            self._fresh()
            obj = self.doc.getObject(self._root) if self._root else None
        return obj

    def plane_count(self):
        self._fresh()
        return self._count

    def planes_of(self, file):
        self._fresh()
        out = []
        for name in self._by_file.get(file, ()):
            obj = self.doc.getObject(name)
            if obj is not None:
                out.append(obj)
        return out

    def service_group(self, service):
        self._fresh()
        name = self._services.get(service)
        return self.doc.getObject(name) if name else None

    def added_root(self, obj):
        self._root = obj.Name

    def added_service(self, service, obj):
        self._services[service] = obj.Name

    def added_plane(self, file, obj):
        self._by_file.setdefault(file, []).append(obj.Name)
        self._count += 1

    def removed(self, obj):
        """An object left the document: a plane leaves the index, anything else renews it."""
        if self.stale:
            return
        if getattr(obj, "TypeId", None) != PLANE_TYPE:
            self.stale = True
            return
        names = self._by_file.get(getattr(obj, "RastrelFile", None) or obj.ImageFile)
        if names and obj.Name in names:
            names.remove(obj.Name)
            self._count -= 1
        else:
            self.stale = True

    def free_name(self, base):
        """A name no object has: FreeCAD's own choice compares with every name."""
        while True:
            name = "%s%d" % (base, self._next)
            self._next += 1
            if self.doc.getObject(name) is None:
                return name

    def all_planes(self):
        """Every plane of the document (a walk: for the inventory, not per raster)."""
        self.scans += 1
        return [o for o in self.doc.Objects if o.TypeId == PLANE_TYPE]


# ---------------------------------------------------------------- groups

def root_group(index, create=False):
    root = index.root()
    if root is not None or not create:
        return root
    doc = index.doc
    root = doc.addObject(GROUP_TYPE, index.free_name("Rastrel"))
    root.Label = ROOT_LABEL
    root.addProperty("App::PropertyBool", "RastrelRoot", PROP_GROUP, "Group of the rasters Rastrel attached")
    root.RastrelRoot = True
    root.setEditorMode("RastrelRoot", 2)
    index.added_root(root)
    return root


def origin_offset(index):
    """The document's offset in millimetres (x, y); (0, 0) before any raster."""
    root = index.root()
    if root is None or not hasattr(root, "OriginOffset"):
        return (0.0, 0.0)
    v = root.OriginOffset
    return (float(v.x), float(v.y))


def _ensure_offset(index, x_mm, y_mm):
    root = root_group(index, create=True)
    if not hasattr(root, "OriginOffset"):
        root.addProperty("App::PropertyVector", "OriginOffset", PROP_GROUP,
                         "Model origin in the drawing's coordinates, millimetres: drawing = model + offset")
        ox = round(x_mm / OFFSET_STEP_MM) * OFFSET_STEP_MM
        oy = round(y_mm / OFFSET_STEP_MM) * OFFSET_STEP_MM
        root.OriginOffset = App.Vector(ox, oy, 0)
    return origin_offset(index)


def set_origin_offset(index, x_mm, y_mm):
    """Sets the offset of a document that holds no raster yet."""
    if not _finite(x_mm, y_mm):
        raise RasterError("The origin offset must be two finite numbers")
    if index.plane_count():
        raise RasterError("The document holds rasters already: its origin offset stays")
    root = root_group(index, create=True)
    if hasattr(root, "OriginOffset"):
        root.OriginOffset = App.Vector(x_mm, y_mm, 0)
    else:
        root.addProperty("App::PropertyVector", "OriginOffset", PROP_GROUP,
                         "Model origin in the drawing's coordinates, millimetres: drawing = model + offset")
        root.OriginOffset = App.Vector(x_mm, y_mm, 0)


def service_group(index, service):
    root = root_group(index, create=True)
    if not service:
        return root
    group = index.service_group(service)
    if group is not None:
        return group
    group = index.doc.addObject(GROUP_TYPE, index.free_name("RastrelService"))
    group.addProperty("App::PropertyString", "RastrelService", PROP_GROUP, "Map service of these rasters")
    group.RastrelService = service
    group.Label = service
    root.addObject(group)
    index.added_service(service, group)
    return group


def planes(doc):
    return [o for o in doc.Objects if o.TypeId == PLANE_TYPE]


# ---------------------------------------------------------------- coordinates

def to_model(index, x, y, scale):
    ox, oy = origin_offset(index)
    return (x * scale - ox, y * scale - oy)


def to_drawing(index, mx, my, scale):
    ox, oy = origin_offset(index)
    return ((mx + ox) / scale, (my + oy) / scale)


def describe_plane(index, plane, scale, offset=None):
    """The raster of an image plane: corner, size and rotation in drawing units."""
    w = float(plane.XSize) / scale
    h = float(plane.YSize) / scale
    rot = plane.Placement.Rotation
    angle = float(rot.Angle)
    if rot.Axis.z < 0:
        angle = -angle
    angle = math.atan2(math.sin(angle), math.cos(angle))
    base = plane.Placement.Base
    # Model to drawing first, then from the centre to the lower-left corner:
    # both steps stay exact at national coordinates.
    ox, oy = offset if offset is not None else origin_offset(index)
    cx, cy = (float(base.x) + ox) / scale, (float(base.y) + oy) / scale
    c, s = math.cos(angle), math.sin(angle)
    x = cx - (w * c - h * s) / 2.0
    y = cy - (w * s + h * c) / 2.0
    pw = int(getattr(plane, "RastrelPixelWidth", 0) or 0)
    ph = int(getattr(plane, "RastrelPixelHeight", 0) or 0)
    source = getattr(plane, "RastrelFile", "") or plane.ImageFile
    if pw <= 0 or ph <= 0:
        pw, ph = image_size(plane.ImageFile)
    group = ""
    for parent in plane.InList:
        if hasattr(parent, "RastrelService"):
            group = parent.RastrelService
    return {
        "handle": plane.Name, "file": source, "x": x, "y": y, "width": w, "height": h,
        "rotation": angle, "pixelWidth": pw, "pixelHeight": ph, "service": group,
    }


# ---------------------------------------------------------------- images

def image_size(path):
    from PySide2 import QtGui
    size = QtGui.QImageReader(path).size()
    return (max(0, size.width()), max(0, size.height()))


def _plain_formats():
    from PySide2 import QtGui
    F = QtGui.QImage.Format
    # What FreeCAD's texture conversion reads right: 8 bits per channel, or
    # a colour table. 16-bit channels come out as noise.
    return {F.Format_RGB32, F.Format_ARGB32, F.Format_Indexed8, F.Format_Grayscale8, F.Format_Mono, F.Format_MonoLSB}


class PreparedImage:
    """The image as FreeCAD should load it: the file itself, or an 8-bit copy."""

    def __init__(self, path):
        from PySide2 import QtGui
        self.path = path
        self._tmpdir = None
        reader = QtGui.QImageReader(path)
        reader.setAutoTransform(False)
        size = reader.size()
        fmt = reader.imageFormat()
        if not reader.canRead() or size.width() <= 0 or size.height() <= 0:
            raise RasterError("Not an image FreeCAD can read: %s" % path)
        self.width, self.height = size.width(), size.height()
        if fmt in _plain_formats():
            return
        image = reader.read()
        if image.isNull():
            raise RasterError("Cannot read the image %s: %s" % (path, reader.errorString()))
        F = QtGui.QImage.Format
        image = image.convertToFormat(F.Format_ARGB32 if image.hasAlphaChannel() else F.Format_RGB32)
        self._tmpdir = tempfile.mkdtemp(prefix="rastrel-freecad-")  # mode 0700
        base = os.path.splitext(os.path.basename(path))[0] or "raster"
        self.path = os.path.join(self._tmpdir, base + ".png")
        if not image.save(self.path, "PNG"):
            self.close()
            raise RasterError("Cannot convert the image %s to 8 bits per channel" % path)

    def close(self):
        if self._tmpdir:
            shutil.rmtree(self._tmpdir, ignore_errors=True)
            self._tmpdir = None


# ---------------------------------------------------------------- attach

def _same_place(a, b):
    tol = 1e-6 * max(1.0, abs(a["width"]), abs(a["height"]))
    da = math.atan2(math.sin(a["rotation"] - b["rotation"]), math.cos(a["rotation"] - b["rotation"]))
    return (abs(a["x"] - b["x"]) <= tol and abs(a["y"] - b["y"]) <= tol and abs(a["width"] - b["width"]) <= tol
            and abs(a["height"] - b["height"]) <= tol and abs(da) <= 1e-9)


def find_same(index, file, place, scale):
    offset = origin_offset(index)
    for plane in index.planes_of(file):
        if getattr(plane, "RastrelFile", None) != file:
            continue
        if _same_place(describe_plane(index, plane, scale, offset), place):
            return plane
    return None


def check_attach(file, x, y, width, height, rotation):
    """RasterError when the raster cannot be attached as given."""
    if not isinstance(file, str) or not file or "\0" in file:
        raise RasterError("No image file given")
    if not os.path.isabs(file):
        raise RasterError("The image path must be absolute: %s" % file)
    if not _finite(x, y, width, height, rotation) or width <= 0 or height <= 0:
        raise RasterError("The placement must be finite numbers with a positive width and height")
    if not os.path.isfile(file):
        raise RasterError("No such image file: %s" % file)
    from PySide2 import QtGui
    reader = QtGui.QImageReader(file)
    size = reader.size()
    if not reader.canRead() or size.width() <= 0 or size.height() <= 0:
        raise RasterError("Not an image FreeCAD can read: %s" % file)


def attach(index, file, x, y, width, height, rotation, service, scale, group_later=None):
    """Adds an image plane for the raster (no recompute); returns (plane, added).

    A raster already in the document at the same place is not added again.
    With `group_later` (a dict group name -> planes) the plane joins its
    group when the caller adds them all at once, one change of the group.
    """
    check_attach(file, x, y, width, height, rotation)
    place = {"x": x, "y": y, "width": width, "height": height, "rotation": rotation}
    same = find_same(index, file, place, scale)
    if same is not None:
        return same, False
    image = PreparedImage(file)
    try:
        c, s = math.cos(rotation), math.sin(rotation)
        cx = x + (width * c - height * s) / 2.0
        cy = y + (width * s + height * c) / 2.0
        ox, oy = _ensure_offset(index, cx * scale, cy * scale)
        group = service_group(index, service)
        plane = index.doc.addObject(PLANE_TYPE, index.free_name("RastrelImage"))
        plane.addProperty("App::PropertyString", "RastrelFile", PROP_GROUP, "The downloaded image")
        plane.addProperty("App::PropertyInteger", "RastrelPixelWidth", PROP_GROUP, "Image width, pixels")
        plane.addProperty("App::PropertyInteger", "RastrelPixelHeight", PROP_GROUP, "Image height, pixels")
        plane.RastrelFile = file
        plane.RastrelPixelWidth = image.width
        plane.RastrelPixelHeight = image.height
        plane.ImageFile = image.path  # FreeCAD keeps its own copy in the document
        plane.XSize = width * scale
        plane.YSize = height * scale
        plane.Placement = App.Placement(App.Vector(cx * scale - ox, cy * scale - oy, 0),
                                        App.Rotation(App.Vector(0, 0, 1), math.degrees(rotation)))
        plane.Label = os.path.basename(file)
        index.added_plane(file, plane)
        if group_later is None:
            group.addObject(plane)
        else:
            group_later.setdefault(group.Name, []).append(plane)
        return plane, True
    finally:
        image.close()


def join_groups(index, group_later):
    """Adds the planes `attach` left for later to their groups, one change per group."""
    for name, members in group_later.items():
        group = index.doc.getObject(name)
        if group is not None:
            group.addObjects(members)


def inventory(index, scale):
    offset = origin_offset(index)
    return [describe_plane(index, p, scale, offset) for p in index.all_planes()]


def drawing_entities(index, scale):
    """The rasters as the reference host's test view reports IMAGE entities."""
    out = []
    for r in inventory(index, scale):
        pw, ph = max(1, r["pixelWidth"]), max(1, r["pixelHeight"])
        c, s = math.cos(r["rotation"]), math.sin(r["rotation"])
        out.append({
            "handle": r["handle"], "type": "IMAGE", "file": r["file"], "x": r["x"], "y": r["y"],
            "ux": c * r["width"] / pw, "uy": s * r["width"] / pw,
            "vx": -s * r["height"] / ph, "vy": c * r["height"] / ph,
            "pixelWidth": r["pixelWidth"], "pixelHeight": r["pixelHeight"],
            "width": r["width"], "height": r["height"], "rotation": r["rotation"], "service": r["service"],
        })
    return out
