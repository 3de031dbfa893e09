#pragma once
// What TurboCAD's InsertFile takes from a DXF file: its IMAGE entities with
// the image file of each one's IMAGEDEF. Enough for the one-image files of
// the CAD link; anything else in the file is skipped.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "tools/cadhost/FamilyRaster.h"

namespace rastrel::cadhost {

// The images of the ENTITIES section; nothing and a reason when the file is
// no DXF, holds no IMAGE, or an IMAGE lacks its placement or definition.
std::optional<QList<PlacedRaster>> ReadDxfImages(const QByteArray& bytes, QString* error);

}  // namespace rastrel::cadhost
