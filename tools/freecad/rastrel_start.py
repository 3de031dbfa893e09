# Loaded by scripts/freecad.sh: FreeCAD answers Rastrel on the session bus.
import os
import sys

_here = os.environ.get("RASTREL_FREECAD_BRIDGE_DIR") or os.path.dirname(os.path.abspath(__file__))
if _here not in sys.path:
    sys.path.insert(0, _here)

import rastrel_bridge  # noqa: E402

rastrel_bridge.start()
