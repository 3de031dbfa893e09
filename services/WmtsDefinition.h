#pragma once
// A WMTS definition from a choice made in a capabilities document: the
// keys the WMTS property dialog writes, in its order, with the chosen
// matrix copied in whole so that fetching never reads the capabilities.
#include <QString>
#include <vector>

#include "services/AddServiceModel.h"
#include "services/WmtsCapabilities.h"

namespace rastrel {

struct TWmtsChoice {
  int Layer = -1;  // index in TWmtsCapabilities::Layers
  QString Style;   // identifier; empty: the layer's default (or first) style
  QString Format;  // empty: the layer's first format
  QString TileMatrixSet;
  QString TileMatrix;  // identifier of the matrix (level)
  bool Rest = false;   // the layer's ResourceURL template instead of KVP
  QString KvpAddress;  // the KVP endpoint when the document names none (the address typed)
  QString Title;       // the service's name
  QString FileNameTemplate;
};

// The keys of section "setup", in the order the WMTS property dialog writes
// them: Service_name, ServerUrl, RequestEncoding, LicenseUrl, Projection,
// Layer, Style, Format, TileMatrixSet, TileMatrix, Level, ScaleDenominator,
// TopLeftCorner, BlockSizeX, BlockSizeY, MatrixWidth, MatrixHeight, the
// four limits (MinTileRow, MaxTileRow, MinTileCol, MaxTileCol: written only
// when the layer limits that matrix), Dimensions, Extension,
// FileNameTemplate. Empty with `problem` set (the user's message) when the
// choice cannot make a definition.
std::vector<TDefinitionEntry> WmtsDefinitionEntries(const TWmtsCapabilities& caps, const TWmtsChoice& choice,
                                                    QString* problem);

// The key order of a WMTS definition (the property dialog's fields).
const QStringList& WmtsDefinitionKeys();

// A number of a definition as the capabilities give it: every digit that
// reads back as the same double ("236.23559151785716", "850000").
QString WmtsNumberText(double value);

}  // namespace rastrel
