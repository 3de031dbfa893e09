/*
 * Turns a choice made in a capabilities document into the ordered key and value entries of a WMTS
 * definition. The checks narrow from the document to the layer and its set, then to the one
 * matrix, and later steps dereference and compute on what earlier ones have established. The
 * entries are then filled from the chosen layer, set and matrix, with fallbacks for an empty
 * style, format or KVP address. Any refusal yields an empty list, so a caller never gets a partial
 * definition.
 */
#include "services/WmtsDefinition.h"

#include <QLocale>

#include "base/ControlCharacters.h"
#include "base/Messages.h"
#include "base/PrintableText.h"
#include "services/GetMapSetup.h"
#include "services/WmtsMatrix.h"

namespace rastrel {

// Built once and returned by reference. The order has to match the one in which
// WmtsDefinitionEntries adds its entries; the four limit keys are listed here even though a
// definition may lack them.
const QStringList& WmtsDefinitionKeys() {
  static const QStringList keys{
      "Service_name",  "ServerUrl",  "RequestEncoding", "LicenseUrl",  "Projection",   "Layer",
      "Style",         "Format",     "TileMatrixSet",   "TileMatrix",  "Level",        "ScaleDenominator",
      "TopLeftCorner", "BlockSizeX", "BlockSizeY",      "MatrixWidth", "MatrixHeight", "MinTileRow",
      "MaxTileRow",    "MinTileCol", "MaxTileCol",      "Dimensions",  "Extension",    "FileNameTemplate"};
  return keys;
}

// The 'f' format keeps exponents out: 1e7 becomes "10000000", not "1e+07". QString::number ignores
// the user's locale, so the decimal separator is a point.
QString WmtsNumberText(double value) { return QString::number(value, 'f', QLocale::FloatingPointShortest); }

std::vector<TDefinitionEntry> WmtsDefinitionEntries(const TWmtsCapabilities& caps, const TWmtsChoice& c,
                                                    QString* problem) {
  // `problem` may be null; the empty list alone then signals the refusal.
  const auto fail = [&](const QString& why) {
    if (problem) *problem = why;
    return std::vector<TDefinitionEntry>{};
  };
  if (const QString p = WmtsDocumentProblem(caps); !p.isEmpty()) return fail(p);
  // The default index -1 has to be refused here, before the cast to size_t would turn it into a
  // huge index.
  if (c.Layer < 0 || c.Layer >= int(caps.Layers.size()))
    return fail(Msg(QStringLiteral("WmtsMsg14"), QStringLiteral("Nie wybrano warstwy.")));
  const TWmtsLayer& layer = caps.Layers[size_t(c.Layer)];
  if (const QString p = WmtsLayerSetProblem(caps, layer, c.TileMatrixSet); !p.isEmpty()) return fail(p);
  // Dereferenced without a test because the check above has already refused a set the document
  // lacks.
  const TWmtsMatrixSet& set = *FindMatrixSet(caps, c.TileMatrixSet);
  const TWmtsTileMatrix* matrix = FindMatrix(set, c.TileMatrix);
  if (!matrix)
    return fail(Msg(QStringLiteral("WmtsMsg15"), QStringLiteral("Zestaw macierzy kafli %1 nie ma poziomu %2."))
                    .arg(c.TileMatrixSet, c.TileMatrix));
  // The set passes if just one of its matrices is usable, so the chosen one needs its own check.
  // It also ensures at least one row and column, which the clamping of limits below relies on.
  if (const QString p = WmtsMatrixProblem(*matrix); !p.isEmpty()) return fail(p);

  QString style = c.Style;
  // If several styles are marked default, the last one wins. A layer without styles leaves the
  // value empty.
  if (style.isEmpty()) {
    for (const TWmtsStyle& s : layer.Styles)
      if (s.IsDefault) style = s.Identifier;
    if (style.isEmpty() && !layer.Styles.empty()) style = layer.Styles.front().Identifier;
  }
  const QString format = c.Format.isEmpty() ? layer.Formats.value(0) : c.Format;

  QString address;
  if (c.Rest) {
    address = TileTemplateOf(layer, format);
    if (address.isEmpty())
      return fail(Msg(QStringLiteral("WmtsMsg16"), QStringLiteral("Warstwa %1 nie ma szablonu adresu kafli (REST)."))
                      .arg(layer.Identifier));
    QStringList dimensionNames;
    for (const TWmtsDimension& d : layer.Dimensions) dimensionNames << d.Identifier;
    if (const QString p = WmtsTemplateProblem(address, dimensionNames); !p.isEmpty()) return fail(p);
  } else {
    // The address in the document takes precedence over the typed one.
    address = caps.GetTileKvpUrl.isEmpty() ? c.KvpAddress : caps.GetTileKvpUrl;
    if (address.isEmpty())
      return fail(Msg(QStringLiteral("WmtsMsg17"), QStringLiteral("Serwis nie podaje adresu GetTile (KVP).")));
  }

  // CRS84 is longitude first, EPSG:4326 latitude first: the corner is
  // turned so that it reads in the order of the code written.
  bool eastingFirst = false;
  // A CRS84 corner of "-180 90" gives code 4326 with the flag set, and is written as "90 -180".
  const QString code = WmtsCrsCode(set.SupportedCrs, &eastingFirst);
  double first = matrix->TopLeftFirst, second = matrix->TopLeftSecond;
  if (eastingFirst) std::swap(first, second);

  // Dimensions go with their default value (or the first listed).
  QStringList dimensions;
  // Without a default, Time with values 2020 and 2021 gives "Time=2020"; with no values either, it
  // gives "Time=".
  for (const TWmtsDimension& d : layer.Dimensions) {
    if (d.Identifier.isEmpty()) continue;
    dimensions << d.Identifier + u'=' + (d.Default.isEmpty() ? d.Values.value(0) : d.Default);
  }

  // The level is the matrix's zero-based position in document order, not a rank by scale.
  int level = 0;
  for (size_t k = 0; k < set.Matrices.size(); ++k)
    if (set.Matrices[k].Identifier == matrix->Identifier) level = int(k);

  std::vector<TDefinitionEntry> e{
      {"Service_name", "WMTS"},
      {"ServerUrl", address},
      {"RequestEncoding", c.Rest ? QStringLiteral("REST") : QStringLiteral("KVP")},
      {"LicenseUrl", QString()},
      {"Projection", QStringLiteral("EPSG:") + code},
      {"Layer", layer.Identifier},
      {"Style", style},
      {"Format", format},
      {"TileMatrixSet", set.Identifier},
      {"TileMatrix", matrix->Identifier},
      {"Level", QString::number(level)},
      {"ScaleDenominator", WmtsNumberText(matrix->ScaleDenominator)},
      {"TopLeftCorner", WmtsNumberText(first) + u' ' + WmtsNumberText(second)},
      {"BlockSizeX", QString::number(matrix->TileWidth)},
      {"BlockSizeY", QString::number(matrix->TileHeight)},
      {"MatrixWidth", QString::number(matrix->MatrixWidth)},
      {"MatrixHeight", QString::number(matrix->MatrixHeight)},
  };
  const TWmtsSetLink* link = FindSetLink(layer, set.Identifier);
  if (const TWmtsMatrixLimits* limits = link ? FindLimits(*link, matrix->Identifier) : nullptr) {
    // Has to precede the clamping: in a matrix of 10 rows, limits 20..30 would otherwise shrink to
    // row 9 and look valid.
    if (const QString p = WmtsLimitsProblem(*matrix, *limits); !p.isEmpty()) return fail(p);
    // Limits beyond the matrix are cut to it.
    const auto clamp = [](qint64 v, qint64 hi) { return QString::number(std::clamp<qint64>(v, 0, hi)); };
    // With 10 rows, limits 2..15 are written as 2 and 9.
    e.push_back({"MinTileRow", clamp(limits->MinTileRow, matrix->MatrixHeight - 1)});
    e.push_back({"MaxTileRow", clamp(limits->MaxTileRow, matrix->MatrixHeight - 1)});
    e.push_back({"MinTileCol", clamp(limits->MinTileCol, matrix->MatrixWidth - 1)});
    e.push_back({"MaxTileCol", clamp(limits->MaxTileCol, matrix->MatrixWidth - 1)});
  }
  e.push_back({"Dimensions", dimensions.join(u'&')});
  e.push_back({"Extension", ExtensionForFormat(format)});
  e.push_back({"FileNameTemplate", c.FileNameTemplate});
  // A value goes into a line of the definition and into requests as it
  // stands: a line break or an escape sequence from the server cannot.
  for (const TDefinitionEntry& entry : e)
    if (HasControlCharacter(entry.Value))
      return fail(Msg(QStringLiteral("WmtsMsg22"), QStringLiteral("Wartość %1 z dokumentu serwisu zawiera znak "
                                                                  "sterujący: %2"))
                      .arg(entry.Key, PrintableServerText(entry.Value)));
  // `problem` is left untouched on success, so the result tells the outcome, not a message from an
  // earlier call.
  return e;
}

}  // namespace rastrel
