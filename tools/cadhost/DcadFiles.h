#pragma once
// The two files the CAD link gives DesignCAD: a ".d3m" BasicCAD macro
// (">SetStartPoint" and ">LoadBMP" commands with their parameter blocks)
// and a ".dc3" symbol file of twelve lines whose coordinates count in
// eighths of a drawing unit.
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>
#include <optional>

#include "tools/cadhost/FamilyRaster.h"

namespace rastrel::cadhost {

struct D3mLoadBmp {
  QPointF first;   // one corner
  QPointF second;  // the opposite corner
  QString file;
};

struct D3mMacro {
  std::optional<QPointF> startPoint;
  QList<D3mLoadBmp> images;
};

// Nothing and a reason ("line 9: ...") for a macro this host cannot run.
std::optional<D3mMacro> ParseD3m(const QString& text, QString* error);

// LoadBMP places the image unrotated in the box of its two points.
PlacedRaster RasterFromLoadBmp(const D3mLoadBmp& image, QSize pixels);

inline constexpr double kDc3UnitsPerDrawingUnit = 8.0;

struct Dc3Symbol {
  QPointF reference;   // the symbol's own lower-left (line 1), drawing units
  QPointF corners[4];  // lower-left, lower-right, upper-right, upper-left
  QString file;
};

std::optional<Dc3Symbol> ParseDc3(const QString& text, QString* error);

// The symbol's reference point goes to the command point when one was set
// (CmdPoints.SetCommandPoint), else the symbol keeps its own coordinates.
PlacedRaster RasterFromSymbol(const Dc3Symbol& symbol, std::optional<QPointF> commandPoint, QSize pixels);

}  // namespace rastrel::cadhost
