#pragma once
// The arithmetic of a WMTS tile matrix: the pixel size of its scale and the
// top-left corner in easting and northing.
#include <QString>
#include <optional>

namespace rastrel {

// WMTS scales count a "standardized rendering pixel" of 0.28 mm.
inline constexpr double kWmtsPixelMetres = 0.28e-3;

// Map units per pixel: ScaleDenominator × 0.28 mm / metres per unit.
double WmtsPixelSize(double scaleDenominator, double metresPerUnit);

// Metres per pixel on the ground, as the wizard shows a level: the scale's
// pixel whatever the system's unit.
inline double WmtsGroundResolution(double scaleDenominator) { return scaleDenominator * kWmtsPixelMetres; }

struct TEastNorth {
  double East = 0;
  double North = 0;
};

// A TopLeftCorner is written in the axis order of its system, as a WMS
// 1.3.0 box: northing first for EPSG:2180 or 4326, easting first for Web
// Mercator or UTM. `code` is the EPSG code; a code PROJ does not know is
// taken easting first.
TEastNorth WmtsCornerEastNorth(double first, double second, const QString& code);

// "850000.0 100000.0" -> the two numbers; nothing unless exactly two finite
// numbers (a point or a comma as decimal separator) separated by blanks.
std::optional<std::pair<double, double>> ParseCornerText(const QString& text);

}  // namespace rastrel
