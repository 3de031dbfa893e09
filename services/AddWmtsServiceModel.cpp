/*
 * Turns a typed address into a capabilities request, downloads and parses the reply, and keeps the
 * user's choices as indexes until Ok() composes them into definition entries. The choices depend
 * on one another: a layer fixes the styles, formats, sets and encodings, and a set fixes the
 * levels, so SelectLayer runs LayerChanged, which ends in SetChanged. An index of -1 means nothing
 * is chosen. Show() comes first, then ConfirmAddress(), the Select methods and Ok(), with Close()
 * last to remove the download.
 */
#include "services/AddWmtsServiceModel.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cmath>

#include "base/DownloadSettings.h"
#include "base/Messages.h"
#include "base/Settings.h"
#include "base/ShownNumbers.h"
#include "base/TextHelpers.h"
#include "crs/EpsgNames.h"
#include "crs/PreferredSystems.h"
#include "platform/Codepage.h"
#include "services/AddServiceModel.h"
#include "services/GetMapSetup.h"
#include "services/WmtsMatrix.h"

namespace rastrel {
namespace {

// Only the part before "?" counts, in any letter case: "wmts/WMTSCapabilities.xml?x=1" is a
// document, while "wmts?file=a.xml" is a KVP endpoint.
bool IsRestDocumentAddress(const QString& typed) {
  const QString path = typed.section(u'?', 0, 0).toLower();
  return path.endsWith(u".xml") || path.contains(u"wmtscapabilities");
}

}  // namespace

QString WmtsCapabilitiesRequestUrl(const QString& typed) {
  if (IsRestDocumentAddress(typed)) return typed;
  QString url = typed;
  // With a trailing "?" gone, the separator is chosen in one place: "wmts?" becomes
  // "wmts?SERVICE=WMTS&REQUEST=GetCapabilities", and "wmts?map=a" is continued with "&". The
  // lower-case copy serves the tests alone; the address keeps its typed case.
  if (url.endsWith(u'?')) url.chop(1);
  const QString lower = url.toLower();
  if (!lower.contains(u"request=getcapabilities")) {
    url += url.contains(u'?') ? u'&' : u'?';
    if (!lower.contains(u"service=")) url += QStringLiteral("SERVICE=WMTS&");
    url += QStringLiteral("REQUEST=GetCapabilities");
  }
  return url;
}

QString WmtsKvpAddressOf(const QString& typed) {
  QString address = WmsServerAddress(typed);
  // If WmsServerAddress leaves "wmts?map=a&&Version=1.0.0", the result is "wmts?map=a": empty
  // parts are dropped too. The "?" stays even when no parameter is left.
  const qsizetype q = address.indexOf(u'?');
  if (q < 0) return address;
  QStringList kept;
  for (const QString& p : address.mid(q + 1).split(u'&', Qt::SkipEmptyParts))
    if (p.section(u'=', 0, 0).compare(u"version", Qt::CaseInsensitive) != 0) kept << p;
  return address.left(q + 1) + kept.join(u'&');
}

QString ResolutionText(double metresPerPixel) {
  // Decimals are added until two significant digits show: 0.066 is not below 0.01 and keeps 3,
  // while 0.005 is below 0.01 but not below 0.001 and gets 4. The limit of 9 ends the loop for
  // tiny values; zero keeps 3.
  int decimals = 3;
  while (decimals < 9 && metresPerPixel > 0 && metresPerPixel < std::pow(10.0, 1 - decimals)) ++decimals;
  return ShownFixed(metresPerPixel, decimals) + QStringLiteral(" m/px");
}

TAddWmtsServiceModel::TAddWmtsServiceModel() {
  Download = [](const QString& url) { return DownloadToCacheFile(url, DownloadKind::Capabilities); };
}

// The result is reset so that a reused model does not hand back an earlier acceptance. The
// preferred codes are computed here alone, so a later change of DrawingCrs waits for the next
// Show().
void TAddWmtsServiceModel::Show() {
  result_ = {};
  Clear();
  if (Url.isEmpty()) Url = ReadSetting(QStringLiteral("Setup"), QStringLiteral("LastWmtsURL"));
  preferredCodes_ = PreferredEpsgCodes(DrawingCrs);
}

// The indexes are reset together with the lists they point into; one left over would point into an
// empty caps_. The download's URL and file name are left to the callers, which remove the download
// themselves.
void TAddWmtsServiceModel::Clear() {
  caps_ = {};
  replyText_.clear();
  problem_.clear();
  notice_.clear();
  controlsEnabled_ = false;
  layer_ = style_ = format_ = set_ = level_ = encoding_ = -1;
  levelId_.clear();
  sets_.clear();
  levels_.clear();
  Title.clear();
}

WmtsConfirmOutcome TAddWmtsServiceModel::ConfirmAddress() {
  if (Url.isEmpty()) return WmtsConfirmOutcome::Nothing;
  // The previous confirmation's cache entry and file go before their names are replaced, as
  // nothing would refer to them afterwards. The cleared name also keeps a failed download from
  // leaving the path of a deleted file.
  if (!capabilitiesUrl_.isEmpty()) DeleteUrlCacheEntry(capabilitiesUrl_);
  if (!downloadedFile_.isEmpty()) QFile::remove(downloadedFile_);
  downloadedFile_.clear();
  Clear();
  capabilitiesUrl_ = WmtsCapabilitiesRequestUrl(Url);
  kvpAddressTyped_ = !IsRestDocumentAddress(Url);

  const DownloadResult d = Download(capabilitiesUrl_);
  if (!d.ok) {
    // The same second line as under "msg2": why.
    problem_ = Msg(QStringLiteral("msg18"), QStringLiteral("Nie mogę połączyć się z serwisem.")) + u'\r' +
               DownloadFailureReason(d);
    return WmtsConfirmOutcome::DownloadFailed;
  }
  downloadedFile_ = d.cacheFile;
  QFile file(downloadedFile_);
  if (!QFileInfo(downloadedFile_).isFile() || !file.open(QIODevice::ReadOnly)) {
    problem_ = Msg(QStringLiteral("msg17"), QStringLiteral("Wystąpił błąd podczas odczytu danych serwisu."));
    return WmtsConfirmOutcome::FileMissing;
  }
  // Reads one byte past the limit, so that a longer document can be told from one that just fits,
  // while memory use stays bounded.
  const QByteArray bytes = file.read(kMaxWmtsCapabilitiesBytes + 1);
  file.close();
  caps_ = ReadWmtsCapabilities(bytes);
  problem_ = WmtsDocumentProblem(caps_);
  notice_ = caps_.CutNotice;
  // A layer that can be fetched at all: one set of it the program can use.
  int first = -1;
  if (problem_.isEmpty()) {
    QString firstProblem;
    // The test on first ends the outer loop, since break leaves just the inner one. Unusable
    // layers stay listed: if layer 0 has no usable set and layer 1 has one, both are shown and 1
    // is selected.
    for (size_t k = 0; k < caps_.Layers.size() && first < 0; ++k)
      for (const TWmtsSetLink& link : caps_.Layers[k].SetLinks) {
        const QString p = WmtsLayerSetProblem(caps_, caps_.Layers[k], link.TileMatrixSet);
        if (p.isEmpty()) {
          first = int(k);
          break;
        }
        if (firstProblem.isEmpty()) firstProblem = p;
      }
    // A reason met on the way counts only when no layer is usable. Without any set link there is
    // no such reason, and the general message is used.
    if (first < 0)
      problem_ = firstProblem.isEmpty()
                     ? Msg(QStringLiteral("WmtsMsg3"), QStringLiteral("Serwis WMTS nie udostępnia żadnej warstwy."))
                     : firstProblem;
  }
  // Also taken when the document itself had a problem: the search was skipped then and first is
  // still -1.
  if (first < 0) {
    replyText_ = CapabilitiesReplyText(bytes);
    return WmtsConfirmOutcome::Unusable;
  }
  controlsEnabled_ = true;
  SelectLayer(first);
  // Stored only after a usable listing, so a mistyped address does not replace the remembered one.
  if (RememberAddress) WriteSetting(QStringLiteral("Setup"), QStringLiteral("LastWmtsURL"), Url);
  return WmtsConfirmOutcome::Listed;
}

QStringList TAddWmtsServiceModel::LayerTitles() const {
  QStringList titles;
  for (const TWmtsLayer& l : caps_.Layers) titles << l.Title;
  return titles;
}

QString TAddWmtsServiceModel::LayerAbstract() const {
  return layer_ >= 0 ? caps_.Layers[size_t(layer_)].Abstract : QString();
}

// Rows out of range, -1 included, are ignored, so layer_ is either -1 or a valid index into
// caps_.Layers; the methods that index with it rely on this.
void TAddWmtsServiceModel::SelectLayer(int index) {
  if (index < 0 || index >= int(caps_.Layers.size())) return;
  layer_ = index;
  LayerChanged();
}

void TAddWmtsServiceModel::LayerChanged() {
  const TWmtsLayer& l = caps_.Layers[size_t(layer_)];
  // The first style is the fallback. The loop has no break, so the last style marked as default
  // wins.
  style_ = l.Styles.empty() ? -1 : 0;
  for (size_t k = 0; k < l.Styles.size(); ++k)
    if (l.Styles[k].IsDefault) style_ = int(k);
  format_ = l.Formats.isEmpty() ? -1 : 0;
  // JPEG first for photographs would be a guess; the server's order stays,
  // but a PNG or JPEG is preferred to a format the program cannot store.
  for (int k = 0; k < l.Formats.size(); ++k)
    if (IsOfferedImageFormat(l.Formats[k])) {
      format_ = k;
      break;
    }
  // Read before sets_ is cleared, because set_ is an index into the old list.
  const QString previousSet = set_ >= 0 ? sets_.value(set_) : QString();
  sets_.clear();
  for (const TWmtsSetLink& link : l.SetLinks)
    if (WmtsLayerSetProblem(caps_, l, link.TileMatrixSet).isEmpty() && !sets_.contains(link.TileMatrixSet))
      sets_ << link.TileMatrixSet;
  set_ = sets_.isEmpty() ? -1 : 0;
  {
    // codes runs parallel to sets_, so a position in one is a position in the other.
    QStringList codes;
    for (const QString& id : sets_) codes << WmtsCrsCode(FindMatrixSet(caps_, id)->SupportedCrs);
    if (const int preferred = PreferredIndex(codes, preferredCodes_); preferred >= 0) set_ = preferred;
  }
  // Applied last and therefore strongest: the set used before beats the drawing's system, which
  // beats the first set. With sets A, B and C, B preferred and C used before, set_ goes 0, 1, 2.
  if (const int again = int(sets_.indexOf(previousSet)); again >= 0) set_ = again;
  // The encoding of the address typed comes first: a KVP endpoint asks
  // KVP, a RESTful document its templates; but a server that declares no
  // KVP GetTile address (it allows REST only, or gives only templates) is
  // asked in REST whatever was typed.
  const QStringList encodings = Encodings();
  // Encodings() reads layer_ and format_, so both must be settled by now. It puts REST first, so
  // with both on offer 0 is REST and 1 is KVP; a typed KVP endpoint with a declared KVP address
  // gives 1.
  encoding_ = encodings.isEmpty() ? -1 : 0;
  if (const int kvp = int(encodings.indexOf(QStringLiteral("KVP")));
      kvp >= 0 && kvpAddressTyped_ && (!caps_.GetTileKvpUrl.isEmpty() || encodings.size() == 1))
    encoding_ = kvp;
  // Choosing a layer replaces the title, including one the user has typed.
  Title = caps_.Title.isEmpty() ? l.Title : caps_.Title + QStringLiteral(" - ") + l.Title;
  SetChanged();
}

QStringList TAddWmtsServiceModel::StyleTitles() const {
  QStringList titles;
  if (layer_ >= 0)
    for (const TWmtsStyle& s : caps_.Layers[size_t(layer_)].Styles)
      titles << (s.Title.isEmpty() ? s.Identifier : s.Title);
  return titles;
}

void TAddWmtsServiceModel::SelectStyle(int index) {
  if (index >= 0 && index < StyleTitles().size()) style_ = index;
}

QStringList TAddWmtsServiceModel::Formats() const {
  return layer_ >= 0 ? caps_.Layers[size_t(layer_)].Formats : QStringList();
}

void TAddWmtsServiceModel::SelectFormat(int index) {
  if (index >= 0 && index < Formats().size()) format_ = index;
}

QStringList TAddWmtsServiceModel::MatrixSetTexts() const {
  QStringList codes;
  for (const QString& id : sets_) codes << WmtsCrsCode(FindMatrixSet(caps_, id)->SupportedCrs);
  // Names are read below with value(k), which is empty past the end, so a set without a known name
  // is listed by its code alone.
  const QStringList names = EpsgSystemNames(codes);
  QStringList texts;
  for (int k = 0; k < sets_.size(); ++k)
    texts << sets_[k] + QStringLiteral(" — EPSG:") + codes[k] +
                 (names.value(k).isEmpty() ? QString() : u' ' + names.value(k));
  return texts;
}

// The pointer leads into caps_ and must not be kept across Clear() or a new confirmation.
const TWmtsMatrixSet* TAddWmtsServiceModel::CurrentSet() const {
  return set_ >= 0 ? FindMatrixSet(caps_, sets_[set_]) : nullptr;
}

void TAddWmtsServiceModel::SelectMatrixSet(int index) {
  if (index < 0 || index >= sets_.size()) return;
  set_ = index;
  SetChanged();
}

void TAddWmtsServiceModel::SetChanged() {
  // The level chosen in the set before, by its identifier: the indexes
  // belong to that set.
  const QString previous = levelId_;
  // levels_ maps list positions to matrix indexes: if matrix 1 of 0 to 3 is unusable, it holds 0,
  // 2, 3, and level_ 1 means matrix 2.
  levels_.clear();
  level_ = -1;
  const TWmtsMatrixSet* set = CurrentSet();
  if (!set) return;
  for (size_t k = 0; k < set->Matrices.size(); ++k)
    if (WmtsMatrixProblem(set->Matrices[k]).isEmpty()) levels_.push_back(int(k));
  // Returning early leaves levelId_ as it was, so passing through a set without usable levels does
  // not lose the level chosen before.
  if (levels_.empty()) return;
  // The level chosen before if the new set has it, else the one nearest
  // to a map of kDefaultWmtsResolution (the finest level of an orthophoto
  // is rarely what a drawing wants, and a walk at it fetches 16 times the
  // tiles of two levels up).
  level_ = LevelNearest(kDefaultWmtsResolution);
  if (const int again = int(LevelIds().indexOf(previous)); again >= 0) level_ = again;
  levelId_ = LevelIds().value(level_);
}

QStringList TAddWmtsServiceModel::LevelIds() const {
  QStringList ids;
  if (const TWmtsMatrixSet* set = CurrentSet())
    for (int k : levels_) ids << set->Matrices[size_t(k)].Identifier;
  return ids;
}

// Gives 0 when there is no such level, a value that LevelNearest skips.
double TAddWmtsServiceModel::LevelResolution(int index) const {
  const TWmtsMatrixSet* set = CurrentSet();
  if (!set || index < 0 || index >= int(levels_.size())) return 0;
  return WmtsGroundResolution(set->Matrices[size_t(levels_[size_t(index)])].ScaleDenominator);
}

QStringList TAddWmtsServiceModel::LevelTexts() const {
  QStringList texts;
  const QStringList ids = LevelIds();
  for (int k = 0; k < ids.size(); ++k) texts << ids[k] + QStringLiteral(" — ") + ResolutionText(LevelResolution(k));
  return texts;
}

void TAddWmtsServiceModel::SelectLevel(int index) {
  if (index < 0 || index >= int(levels_.size())) return;
  level_ = index;
  levelId_ = LevelIds().value(level_);
}

int TAddWmtsServiceModel::LevelNearest(double metresPerPixel) const {
  int best = -1;
  double bestDistance = 0;
  for (int k = 0; k < int(levels_.size()); ++k) {
    const double r = LevelResolution(k);
    // Written as a negation so that NaN is skipped as well as zero.
    if (!(r > 0)) continue;
    const double distance = std::fabs(std::log(r / metresPerPixel));
    if (best < 0 || distance < bestDistance) best = k, bestDistance = distance;
  }
  // If no level has a positive resolution the last one is taken; -1 is returned only for an empty
  // list.
  return best < 0 && !levels_.empty() ? int(levels_.size()) - 1 : best;
}

QStringList TAddWmtsServiceModel::Encodings() const {
  QStringList e;
  if (layer_ < 0) return e;
  const TWmtsLayer& l = caps_.Layers[size_t(layer_)];
  // Without a KVP address in the document the typed endpoint serves, unless
  // the document says GetTile takes no KVP.
  if (!caps_.GetTileKvpUrl.isEmpty() || (kvpAddressTyped_ && !caps_.GetTileDeclared)) e << QStringLiteral("KVP");
  QStringList dimensions;
  for (const TWmtsDimension& d : l.Dimensions) dimensions << d.Identifier;
  // The template depends on the chosen format, so changing the format can add or remove REST.
  const QString tmpl = TileTemplateOf(l, Formats().value(format_));
  if (!tmpl.isEmpty() && WmtsTemplateProblem(tmpl, dimensions).isEmpty()) e.prepend(QStringLiteral("REST"));
  return e;
}

void TAddWmtsServiceModel::SelectEncoding(int index) {
  if (index >= 0 && index < Encodings().size()) encoding_ = index;
}

bool TAddWmtsServiceModel::Ok() {
  problem_.clear();
  TWmtsChoice c;
  c.Layer = layer_;
  if (layer_ >= 0 && style_ >= 0) c.Style = caps_.Layers[size_t(layer_)].Styles[size_t(style_)].Identifier;
  // value() gives an empty string for an index of -1, so a missing choice is passed on as an empty
  // field.
  c.Format = Formats().value(format_);
  c.TileMatrixSet = sets_.value(set_);
  c.TileMatrix = LevelIds().value(level_);
  c.Rest = Encodings().value(encoding_) == u"REST";
  c.KvpAddress = kvpAddressTyped_ ? WmtsKvpAddressOf(Url) : QString();
  c.Title = Title;
  // A layer without a usable set: say why its first set cannot be used.
  if (layer_ >= 0 && c.TileMatrixSet.isEmpty()) {
    const TWmtsLayer& l = caps_.Layers[size_t(layer_)];
    problem_ = WmtsLayerSetProblem(caps_, l, l.SetLinks.empty() ? QString() : l.SetLinks.front().TileMatrixSet);
  }
  std::vector<TDefinitionEntry> entries;
  if (problem_.isEmpty()) entries = WmtsDefinitionEntries(caps_, c, &problem_);
  // Success is judged by the entries; the general message steps in only when no reason was given.
  if (entries.empty()) {
    if (problem_.isEmpty()) problem_ = Msg(QStringLiteral("WmtsMsg14"), QStringLiteral("Nie wybrano warstwy."));
    return false;
  }
  result_.Accepted = true;
  result_.ServiceTitle = Title.trimmed().isEmpty() ? caps_.Layers[size_t(layer_)].Title : Title.trimmed();
  result_.Entries = entries;
  if (!capabilitiesUrl_.isEmpty()) DeleteUrlCacheEntry(capabilitiesUrl_);
  if (!downloadedFile_.isEmpty()) QFile::remove(downloadedFile_);
  // With the name cleared, the Close() that follows an accepted dialog does not try to remove the
  // file again.
  downloadedFile_.clear();
  return true;
}

// The result outlives the listing, so the caller can still read it after the dialog has closed.
void TAddWmtsServiceModel::Close() {
  if (!capabilitiesUrl_.isEmpty()) DeleteUrlCacheEntry(capabilitiesUrl_);
  if (!downloadedFile_.isEmpty()) QFile::remove(downloadedFile_);
  downloadedFile_.clear();
  const TWmtsWizardResult kept = result_;
  Clear();
  result_ = kept;
}

}  // namespace rastrel
