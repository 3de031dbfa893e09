#!/usr/bin/python3
"""Audits a DXF with ezdxf and prints what matters to the tests as JSON."""
import json
import sys

from ezdxf import recover

doc, auditor = recover.readfile(sys.argv[1])
auditor = doc.audit()
images = []
for e in doc.modelspace().query("IMAGE"):
    images.append({
        "file": e.image_def.dxf.filename if e.image_def else "",
        "insert": list(e.dxf.insert)[:2],
        "u": list(e.dxf.u_pixel)[:2],
        "v": list(e.dxf.v_pixel)[:2],
        "size": list(e.dxf.image_size)[:2],
    })
print(json.dumps({
    "version": doc.dxfversion,
    "errors": [str(x.message) for x in auditor.errors],
    "fixes": [str(x.message) for x in auditor.fixes],
    "images": images,
}))
