#include "services/ServiceDefinition.h"

#include <algorithm>

#include <QFileInfo>
#include <climits>
#include <cmath>

#include "base/TextHelpers.h"
#include "crs/Catalogue.h"
#include "platform/DirectoryEntries.h"
#include "platform/IniFile.h"
#include "platform/SpecialFolders.h"

namespace rastrel {

namespace {

const QString kSection = QStringLiteral("Setup");

double ReadNumber(const IniFile& ini, const char* key) {
  return ParseLenientNumber(ini.ReadString(kSection, QString::fromLatin1(key)));
}

int ReadWhole(const IniFile& ini, const char* key) {
  return ini.ReadInteger(kSection, QString::fromLatin1(key), 0);
}

QString ReadText(const IniFile& ini, const char* key, const QString& def = {}) {
  return ini.ReadString(kSection, QString::fromLatin1(key), def);
}

// The keys of a WMTS matrix (read for every kind, as every key is; the
// WMTS kind's grid checks them). A limit not given is -1 for a maximum
// (to the matrix's edge), 0 for a minimum; one that is no number is
// INT_MIN, which no matrix takes.
void ReadWmtsKeys(const IniFile& ini, TMapService* s) {
  s->RequestEncoding = ReadText(ini, "RequestEncoding");
  // Without the key a template tells itself by its placeholders.
  if (s->RequestEncoding.isEmpty())
    s->RequestEncoding = s->ServerUrl.contains(QLatin1String("{TileCol}"), Qt::CaseInsensitive) ? QStringLiteral("REST")
                                                                                                : QStringLiteral("KVP");
  s->Layer = ReadText(ini, "Layer");
  s->Style = ReadText(ini, "Style");
  s->Format = ReadText(ini, "Format");
  s->TileMatrixSet = ReadText(ini, "TileMatrixSet");
  s->TileMatrix = ReadText(ini, "TileMatrix");
  s->ScaleDenominator = ReadNumber(ini, "ScaleDenominator");
  s->Resolution = ReadNumber(ini, "Resolution");
  s->TopLeftCorner = ReadText(ini, "TopLeftCorner");
  s->MatrixWidth = ReadWhole(ini, "MatrixWidth");
  s->MatrixHeight = ReadWhole(ini, "MatrixHeight");
  s->Dimensions = ReadText(ini, "Dimensions");
  const auto limit = [&](const char* key, int def, int* out) {
    const QString text = ReadText(ini, key).trimmed();
    *out = text.isEmpty() ? def : ini.ReadInteger(kSection, QString::fromLatin1(key), INT_MIN);
  };
  limit("MinTileRow", 0, &s->MinTileRow);
  limit("MaxTileRow", -1, &s->MaxTileRow);
  limit("MinTileCol", 0, &s->MinTileCol);
  limit("MaxTileCol", -1, &s->MaxTileCol);
}

}  // namespace

bool ReadServiceDefinition(const QString& path, TMapService* service) {
  try {
    IniFile ini(path);
    // A missing file reads as all defaults (and then fails on the
    // projection); an existing file that cannot be read fails here.
    if (!ini.Load()) return false;

    TMapService s;
    s.Title = QFileInfo(path).completeBaseName();
    s.ServiceName = ReadText(ini, "Service_name", QStringLiteral("TMS"));
    s.ServerUrl = ReadText(ini, "ServerUrl");
    s.ServerUrlParams = ReadText(ini, "ServerUrlParams");
    s.LicenseUrl = ReadText(ini, "LicenseUrl");
    s.Attribution = ReadText(ini, "Attribution");
    s.Projection = ReadText(ini, "Projection");
    s.Extension = ReadText(ini, "Extension");
    s.FileNameTemplate = ReadText(ini, "FileNameTemplate");
    s.SizeX = ReadNumber(ini, "SizeX");
    s.SizeY = ReadNumber(ini, "SizeY");
    s.BlockSizeX = ReadWhole(ini, "BlockSizeX");
    s.BlockSizeY = ReadWhole(ini, "BlockSizeY");
    s.UpperLeftX = ReadNumber(ini, "UpperLeftX");
    s.UpperLeftY = ReadNumber(ini, "UpperLeftY");
    s.LowerRightX = ReadNumber(ini, "LowerRightX");
    s.LowerRightY = ReadNumber(ini, "LowerRightY");
    s.TileCountX = ReadWhole(ini, "TileCountX");
    s.TileCountY = ReadWhole(ini, "TileCountY");
    s.Level = ReadWhole(ini, "Level");
    s.YOrigin = ReadText(ini, "YOrigin");
    s.TileLevel = ReadWhole(ini, "TileLevel");
    s.BandsCount = ReadWhole(ini, "BandsCount");
    s.HostConnections = std::clamp(ReadWhole(ini, "MaxConnections"), 0, 16);
    s.MaxTiles = std::max(0, ReadWhole(ini, "MaxTiles"));
    ReadWmtsKeys(ini, &s);

    // The prefix is compared exactly: "epsg:2180" or a bare "2180" fail.
    const QString prefix = QStringLiteral("EPSG:");
    if (!s.Projection.startsWith(prefix, Qt::CaseSensitive)) return false;
    s.ServiceCrs = SystemNameForCode(s.Projection.mid(prefix.size()));
    if (s.ServiceCrs.isEmpty()) return false;

    // A tile of no pixels cannot be fetched or placed.
    if (s.BlockSizeX < 1 || s.BlockSizeY < 1) return false;
    if (!s.Kind().DeriveGrid(&s)) return false;
    // "> 0" is false for NaN too (0/0 with a zero count and zero extent),
    // and a count of 0 with an extent gives infinity, which is no tile size.
    auto usable = [](double v) { return v > 0 && std::isfinite(v); };
    if (!usable(s.TileSizeX) || !usable(s.TileSizeY)) return false;

    *service = s;
    return true;
  } catch (...) {
    return false;
  }
}

QString FindServicesFolder() {
  const QString beside = JoinPath(ProgramFolder(), QStringLiteral("SvrCfg"));
  if (QFileInfo(beside).isDir()) return WithTrailingSeparator(beside);
  const QString appData = SpecialFolderPath(SpecialFolder::AppData);
  return WithTrailingSeparator(JoinPath(appData, QStringLiteral("Vorn/Rastrel/Services")));
}

QString ServiceDefinitionPath(const QString& servicesFolder, const QString& serviceName) {
  const QString plain = JoinPath(servicesFolder, serviceName + QStringLiteral(".ini"));
  if (serviceName.isEmpty() || QFileInfo::exists(plain)) return plain;
  // The list search matches ".ini" in any letter case ("X.INI"); the file
  // must then be opened by its real name.
  const QString wanted = serviceName + QStringLiteral(".ini");
  for (const QString& entry : DirectoryEntries(servicesFolder, QStringLiteral("*")))
    if (entry.size() == wanted.size() && entry.startsWith(serviceName) &&
        entry.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive))
      return JoinPath(servicesFolder, entry);
  return plain;
}

namespace {
bool BadNameChar(QChar c) { return c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f; }
}  // namespace

QChar FirstBadServiceNameChar(const QString& serviceName) {
  for (QChar c : serviceName)
    if (BadNameChar(c)) return c;
  return QChar();
}

QString ServiceNameFromTitle(const QString& title) {
  QString name;
  for (QChar c : title) name += BadNameChar(c) ? QChar(u'-') : c;
  name = name.simplified();
  // Cut whole characters until "<name>.ini" fits.
  while (!name.isEmpty() && (name + QStringLiteral(".ini")).toUtf8().size() > kMaxServiceFileNameBytes) {
    name.chop(1);
    if (!name.isEmpty() && name.back().isHighSurrogate()) name.chop(1);
  }
  name = name.trimmed();
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return QStringLiteral("WMS");
  return name;
}

bool IsValidServiceName(const QString& serviceName) {
  if (serviceName.isEmpty() || serviceName == QLatin1String(".") || serviceName == QLatin1String(".."))
    return false;
  for (QChar c : serviceName)
    if (BadNameChar(c)) return false;
  // The file name "<name>.ini" must fit the file system's limit of 255 bytes.
  return (serviceName + QStringLiteral(".ini")).toUtf8().size() <= kMaxServiceFileNameBytes;
}

}  // namespace rastrel
