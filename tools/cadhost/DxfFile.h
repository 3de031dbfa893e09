#pragma once
// The host's drawing as a DXF file: saved as AutoCAD 2000 (AC1015) with
// each image as IMAGE + IMAGEDEF + IMAGEDEF_REACTOR and an entry in
// ACAD_IMAGE_DICT; read back (own small reader) from the host's saves and
// from the one-image files the CAD link writes.
#include <QByteArray>
#include <QList>
#include <QString>

#include "tools/cadhost/Drawing.h"

namespace rastrel::cadhost {

QByteArray WriteDrawingDxf(const Drawing& drawing);

struct DxfContent {
  QList<ImagePlacement> modelImages;
  QList<BlockDefinition> blocks;  // user blocks only (names not starting "*")
};

// False and a reason for a file that is no DXF this reader understands.
bool ReadDxf(const QByteArray& bytes, DxfContent* content, QString* error);

}  // namespace rastrel::cadhost
