/*
 * Holds the wizard's state and turns a typed address into GetMap parameters. Show prepares the
 * address and the code lists, then ConfirmAddress downloads the capabilities and fills caps_,
 * which the click handlers, the getters and Ok read and alter. Ticks, style choices and the
 * selected layer live in caps_ and in indexes into it, so Clear resets both together. A layer
 * click rebuilds the coordinate system list from the ticked layers. Ok checks the choices and
 * fills result_, which Close leaves in place, and the free functions at the end turn that result
 * into dialog texts and definition entries.
 */
#include "services/AddServiceModel.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "base/ControlCharacters.h"
#include "base/DownloadSettings.h"
#include "base/Messages.h"
#include "base/PrintableText.h"
#include "base/Settings.h"
#include "base/ShownNumbers.h"
#include "base/TextHelpers.h"
#include "crs/Catalogue.h"
#include "crs/EpsgNames.h"
#include "crs/PreferredSystems.h"
#include "platform/Codepage.h"
#include "services/GetMapSetup.h"
#include "services/ServiceDefinition.h"

namespace rastrel {
namespace {

// Numbers as the dialog's numeric boxes show them: fixed decimals, the
// decimal sign of the interface.
QString FieldNumber(double value, int decimals) { return ShownFixed(value, decimals); }

}  // namespace

// The reply shown when no layer was found: enough to see what the server
// said, not a whole runaway document.
constexpr qsizetype kMaxReplyShown = 256 * 1024;

QString CapabilitiesReplyText(const QByteArray& bytes) {
  // An exception report says what went wrong in its texts: those are shown,
  // not the XML around them. An image or other binary reply is described.
  QString text = ServerExceptionText(bytes);
  // Exception text wins over the other two forms, and only the plain-text branch is cut to
  // kMaxReplyShown.
  if (!text.isEmpty()) {
    text = PrintableServerText(text);
  } else if (IsBinaryReply(bytes)) {
    text = PrintableServerText(bytes);
  } else {
    text = PrintableServerText(bytes.left(kMaxReplyShown));
    if (bytes.size() > kMaxReplyShown) text += QStringLiteral("\n...");
  }
  // The order matters: all line ends become a bare LF first, then each LF becomes CR LF.
  // "a\r\nb\rc" passes through "a\nb\nc" to "a\r\nb\r\nc"; expanding LF straight away would turn
  // an existing CR LF into CR CR LF.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(u'\r', u'\n');
  text.replace(u'\n', QLatin1String("\r\n"));
  return text;
}

TAddServiceModel::TAddServiceModel() {
  Download = [](const QString& url) { return DownloadToCacheFile(url, DownloadKind::Capabilities); };
}

// Url and DrawingCrs have to be set before this call: a filled Url is kept, and preferredCodes_ is
// computed here from DrawingCrs. Resetting result_ means a run that is cancelled reports Accepted
// as false, not the outcome of an earlier run.
void TAddServiceModel::Show() {
  result_ = {};
  Clear();
  if (Url.isEmpty()) Url = ReadSetting(QStringLiteral("Setup"), QStringLiteral("LastWmsURL"));
  supportedCodes_ = ListCatalogueCodes();
  preferredCodes_ = PreferredEpsgCodes(DrawingCrs);
}

// Drops what came from the last reply, but not the download bookkeeping (capabilitiesUrl_,
// downloadedFile_), controlsEnabled_ or the transparency choice. ConfirmAddress relies on this,
// since it sets capabilitiesUrl_ just before calling here.
void TAddServiceModel::Clear() {
  caps_ = {};
  replyText_.clear();
  selectedLayer_ = -1;
  styleEnabled_ = false;
  styleAbstract_.clear();
  crsEntries_.clear();
  selectedCrs_ = -1;
  crsInfoUrl_.clear();
  selectedFormat_ = -1;
}

QString TAddServiceModel::OutcomeMessage(ConfirmOutcome outcome) {
  switch (outcome) {
    case ConfirmOutcome::DownloadFailed:
      return Msg(QStringLiteral("msg18"), QStringLiteral("Nie mogę połączyć się z serwisem."));
    case ConfirmOutcome::FileMissing:
      return Msg(QStringLiteral("msg17"), QStringLiteral("Wystąpił błąd podczas odczytu danych serwisu."));
    case ConfirmOutcome::NoLayer:
      return Msg(QStringLiteral("msg16"), QStringLiteral("Wystąpił błąd podczas odczytu danych serwisu.#13Odpowiedź serwera:"));
    case ConfirmOutcome::Nothing:
    case ConfirmOutcome::Listed:
      break;
  }
  return {};
}

// Each early return leaves the lists empty, because Clear runs before the download. Ok then ends
// at NoNamedLayer, even if the controls are still enabled from an earlier listing.
ConfirmOutcome TAddServiceModel::ConfirmAddress() {
  if (Url.isEmpty()) return ConfirmOutcome::Nothing;
  // The previous reply and any cached copy of the typed address go first.
  if (!capabilitiesUrl_.isEmpty()) DeleteUrlCacheEntry(capabilitiesUrl_);
  DeleteUrlCacheEntry(Url);
  downloadedFile_.clear();
  capabilitiesUrl_ = CapabilitiesRequestUrl(Url, Version111);
  Clear();

  const DownloadResult d = Download(capabilitiesUrl_);
  downloadReason_ = d.ok ? QString() : DownloadFailureReason(d);
  if (!d.ok) return ConfirmOutcome::DownloadFailed;
  // Kept in a member so that Ok or Close can delete the file later, also when reading it fails
  // below.
  downloadedFile_ = d.cacheFile;
  QFile file(downloadedFile_);
  if (!QFileInfo(downloadedFile_).isFile() || !file.open(QIODevice::ReadOnly)) return ConfirmOutcome::FileMissing;
  // One byte over the limit is enough to know the document is too large.
  const QByteArray bytes = file.read(kMaxCapabilitiesBytes + 1);
  file.close();
  caps_ = ReadCapabilities(bytes, supportedCodes_);

  if (caps_.AllLayers.empty()) {
    replyText_ = CapabilitiesReplyText(bytes);
    return ConfirmOutcome::NoLayer;
  }
  controlsEnabled_ = true;
  if (!caps_.Formats.isEmpty()) selectedFormat_ = 0;
  // The first layer with a name is ticked and selected. The tick must come before ClickLayer,
  // which gathers coordinate systems from ticked layers only; the other way round the list would
  // stay empty. When no layer has a name, nothing is selected and selectedLayer_ stays -1.
  for (size_t k = 0; k < caps_.AllLayers.size(); ++k)
    if (!caps_.AllLayers[k].Name.isEmpty()) {
      caps_.AllLayers[k].Checked = true;
      ClickLayer(int(k));
      break;
    }
  // Reached only after a listing, so an address that failed never replaces the remembered one.
  if (RememberAddress) WriteSetting(QStringLiteral("Setup"), QStringLiteral("LastWmsURL"), Url);
  return ConfirmOutcome::Listed;
}

// Entry k describes AllLayers[k], so a row number can go straight to ClickLayer or
// SetLayerChecked. A top-level layer at depth 0 gets one space, one at depth 2 gets three.
std::vector<TWizardLayerEntry> TAddServiceModel::LayerEntries() const {
  std::vector<TWizardLayerEntry> entries;
  entries.reserve(caps_.AllLayers.size());
  for (const TWmsLayer& l : caps_.AllLayers)
    entries.push_back({QString(l.Depth + 1, u' ') + l.Title, l.Checked});
  return entries;
}

QString TAddServiceModel::LayerAbstract() const {
  return selectedLayer_ >= 0 ? caps_.AllLayers[selectedLayer_].Abstract : QString();
}

QStringList TAddServiceModel::StyleTitles() const {
  QStringList titles;
  if (selectedLayer_ >= 0)
    for (const TWmsStyle& s : caps_.AllLayers[selectedLayer_].Styles) titles << s.Title;
  return titles;
}

// The style index is stored in the layer itself, so each layer keeps its own choice while others
// are clicked.
int TAddServiceModel::SelectedStyle() const {
  if (selectedLayer_ < 0 || caps_.AllLayers[selectedLayer_].Styles.empty()) return -1;
  return caps_.AllLayers[selectedLayer_].StyleIndex;
}

// Gives an empty text when nothing is selected; LayerClicked and SpatialReferenceUrl both treat
// that as "no choice".
QString TAddServiceModel::SelectedCrsText() const {
  return selectedCrs_ >= 0 && selectedCrs_ < crsEntries_.size() ? crsEntries_[selectedCrs_] : QString();
}

QString TAddServiceModel::SelectedFormatText() const {
  return selectedFormat_ >= 0 && selectedFormat_ < caps_.Formats.size() ? caps_.Formats[selectedFormat_] : QString();
}

void TAddServiceModel::ClickLayer(int k) {
  if (k < 0 || k >= int(caps_.AllLayers.size())) return;
  selectedLayer_ = k;
  LayerClicked();
}

// Goes through ClickLayer even when unticking, because the coordinate system list depends on the
// ticks and has to be rebuilt.
void TAddServiceModel::SetLayerChecked(int k, bool checked) {
  if (k < 0 || k >= int(caps_.AllLayers.size())) return;
  caps_.AllLayers[k].Checked = checked;
  ClickLayer(k);
}

// `layer` must be a valid index; it is not checked here. The recursion climbs by Parent until it
// is negative and adds on the way back, so a root's systems precede its child's.
void TAddServiceModel::AddCrsOf(int layer, bool withAncestors) {
  const TWmsLayer& l = caps_.AllLayers[layer];
  // The ancestors' systems first, from the top-level layer down.
  if (withAncestors && l.Parent >= 0) AddCrsOf(l.Parent, true);
  // The duplicate test scans the whole list for each entry, which is costly for long lists. With
  // 100 systems each is still tested; with 101 all are appended, so entries can repeat.
  if (l.CrsList.size() > 100) {
    crsEntries_ += l.CrsList;  // a long list goes in whole, unchecked
    return;
  }
  for (const QString& crs : l.CrsList)
    if (!crsEntries_.contains(crs)) crsEntries_ << crs;
}

// Needs a valid selectedLayer_, which ClickLayer ensures. The system is picked in this order: the
// one selected before, the preferred codes, WmsCrsPreference, then the first entry.
void TAddServiceModel::LayerClicked() {
  const TWmsLayer& l = caps_.AllLayers[selectedLayer_];
  if (l.Styles.empty()) {
    styleEnabled_ = false;
    styleAbstract_.clear();
  } else {
    styleEnabled_ = true;
    SelectStyle(l.StyleIndex);
  }
  // Must be read before the list is cleared, as it is looked up by index in that list. Keeping the
  // text lets the choice survive although its position may change.
  const QString remembered = SelectedCrsText();
  crsEntries_.clear();
  selectedCrs_ = -1;
  for (size_t k = 0; k < caps_.AllLayers.size(); ++k)
    if (caps_.AllLayers[k].Checked) AddCrsOf(int(k), true);
  // With no systems on offer the info address becomes empty too. The earlier choice is then
  // forgotten, so the next click starts from the preferences.
  if (crsEntries_.isEmpty()) {
    CrsChanged();
    return;
  }
  int pick = remembered.isEmpty() ? -1 : int(crsEntries_.indexOf(remembered));
  if (pick < 0) {
    QStringList codes;
    // Strips the five characters of "EPSG:", so "EPSG:2180" is compared as "2180". Positions in
    // codes match those in crsEntries_, which lets the index found be used for both.
    for (const QString& crs : crsEntries_) codes << crs.mid(5);
    pick = PreferredIndex(codes, preferredCodes_);
  }
  // The first preference found wins, since pick is then no longer negative. For the entries
  // EPSG:4326, EPSG:2180 the first pass finds EPSG:2180 at index 1 and the later ones change
  // nothing.
  for (const QString& preferred : WmsCrsPreference())
    if (pick < 0) pick = int(crsEntries_.indexOf(preferred));
  selectedCrs_ = pick < 0 ? 0 : pick;
  CrsChanged();
}

// Asks for the names in one batch and only for codes not yet in crsNames_, so repeated calls while
// clicking cost little. The texts keep the order and the repeats of crsEntries_, so a row number
// is valid for SelectCrs.
QStringList TAddServiceModel::CrsTexts() const {
  QStringList missing;
  for (const QString& crs : crsEntries_)
    if (!crsNames_.contains(crs) && !missing.contains(crs)) missing << crs;
  if (!missing.isEmpty()) {
    QStringList codes;
    for (const QString& crs : missing) codes << crs.mid(5);
    const QStringList names = EpsgSystemNames(codes);
    // value(k) yields an empty name if the answer is shorter than the question; that is stored as
    // well, so the code is not asked for again.
    for (int k = 0; k < missing.size(); ++k) crsNames_.insert(missing[k], names.value(k));
  }
  QStringList texts;
  for (const QString& crs : crsEntries_) texts << CrsWithName(crs, crsNames_.value(crs));
  return texts;
}

void TAddServiceModel::SelectStyle(int index) {
  if (selectedLayer_ < 0) return;
  TWmsLayer& l = caps_.AllLayers[selectedLayer_];
  if (index < 0 || index >= int(l.Styles.size())) return;
  l.StyleIndex = index;
  const TWmsStyle& s = l.Styles[index];
  // A style without an abstract shows its title instead.
  styleAbstract_ = s.Abstract.isEmpty() ? s.Title : s.Abstract;
}

void TAddServiceModel::SelectCrs(int index) {
  if (index < 0 || index >= crsEntries_.size()) return;
  selectedCrs_ = index;
  CrsChanged();
}

void TAddServiceModel::CrsChanged() { crsInfoUrl_ = SpatialReferenceUrl(SelectedCrsText()); }

void TAddServiceModel::SelectFormat(int index) {
  if (index >= 0 && index < caps_.Formats.size()) selectedFormat_ = index;
}

// Turning transparency on moves the format to "image/png" unless the current one already mentions
// png or gif. The search wants exactly that text; if it is not offered, the format stays and the
// flag is still set. Turning it off does not restore the former format.
void TAddServiceModel::SetTransparent(bool on) {
  transparent_ = on;
  if (!on) return;
  const QString format = SelectedFormatText();
  if (format.contains(u"png") || format.contains(u"gif")) return;
  const int png = int(caps_.Formats.indexOf(QStringLiteral("image/png")));
  if (png >= 0) selectedFormat_ = png;
}

void TAddServiceModel::AllOn() {
  for (TWmsLayer& l : caps_.AllLayers) l.Checked = true;
}

void TAddServiceModel::AllOff() {
  for (TWmsLayer& l : caps_.AllLayers) l.Checked = false;
}

// Returns at the first condition not met, leaving result_ untouched. Layers unticked in steps 1
// and 2 stay unticked after such a return, so the caller should show the list again.
OkOutcome TAddServiceModel::Ok() {
  std::vector<TWmsLayer>& layers = caps_.AllLayers;
  // 1. The first ticked layer with a fixed size sets the tile size; ticked
  //    layers of another fixed size cannot share its requests.
  int fixedW = 0, fixedH = 0;
  for (TWmsLayer& l : layers) {
    if (!l.Checked || l.FixedWidth <= 0 || l.FixedHeight <= 0) continue;
    // Zero means no size was taken yet, as only positive sizes get here. If the first is 256 x
    // 256, a later 512 x 512 layer is unticked and another 256 x 256 one stays.
    if (fixedW == 0) {
      fixedW = l.FixedWidth;
      fixedH = l.FixedHeight;
    } else if (l.FixedWidth != fixedW || l.FixedHeight != fixedH) {
      l.Checked = false;
    }
  }
  // 2. Layers without a name cannot be requested.
  int n = 0;
  for (TWmsLayer& l : layers) {
    if (l.Checked && l.Name.isEmpty()) l.Checked = false;
    if (l.Checked) ++n;
  }
  // A name goes into the request and the definition file as it stands: a
  // line break in it would cut the definition's line.
  for (const TWmsLayer& l : layers) {
    if (!l.Checked || !HasControlCharacter(l.Name)) continue;
    // The message is shown here because the outcome alone cannot say which layer it was. CR and LF
    // in the name become spaces to keep it on one line.
    ShowError(Msg(QStringLiteral("AddServiceMsg1"),
                  QStringLiteral("Nazwa warstwy zawiera znak końca wiersza lub inny znak sterujący:")) +
              u'\r' + QString(l.Name).replace(u'\r', u' ').replace(u'\n', u' '));
    return OkOutcome::BadLayerName;
  }
  // 3.
  if (n == 0) return OkOutcome::NoNamedLayer;
  // A limit below 1 counts as no limit. With a limit of 2, two ticked layers pass and three are
  // refused.
  if (caps_.LayerLimit >= 1 && caps_.LayerLimit < n) return OkOutcome::OverLayerLimit;
  if (crsEntries_.isEmpty()) return OkOutcome::NoCrs;
  if (caps_.Formats.isEmpty()) return OkOutcome::NoFormat;

  // 4.
  TGetMapChoice choice;
  choice.ServerVersion = caps_.ServerVersion;
  choice.Crs = SelectedCrsText();
  choice.Format = SelectedFormatText();
  choice.Transparent = transparent_;
  choice.BackgroundRgb = BackgroundRgb;
  QStringList titles;
  double sMin = 0, sMax = 0;
  for (const TWmsLayer& l : layers) {
    if (!l.Checked) continue;
    choice.LayerNames << l.Name;
    // One style is added per layer name, an empty one if the index has no name, so that both lists
    // stay the same length and in step.
    choice.StyleNames << (l.StyleIndex >= 0 && l.StyleIndex < l.StyleNames.size() ? l.StyleNames[l.StyleIndex]
                                                                                   : QString());
    titles << l.Title;
    // Narrows to the scale range shared by the ticked layers: the largest minimum and the smallest
    // maximum, with 0 for "not given". Ranges 1000 to 50000 and 5000 to 100000 give 5000 and
    // 50000.
    if (l.MinScaleDenominator > 0 && l.MinScaleDenominator > sMin) sMin = l.MinScaleDenominator;
    if (l.MaxScaleDenominator > 0 && (sMax == 0 || l.MaxScaleDenominator < sMax)) sMax = l.MaxScaleDenominator;
  }
  TWmsWizardResult r;
  r.GetMapQuery = ComposeGetMapQuery(choice);
  // 5.
  if (fixedW > 0) {
    r.TileWidthPx = fixedW;
    r.TileHeightPx = fixedH;
  } else {
    r.TileWidthPx = r.TileHeightPx = TilePixelsForLimits(caps_.MaxWidth, caps_.MaxHeight);
  }
  // 6.-8.
  r.MetricCrs = IsMetricCrs(choice.Crs);
  // Depends on the tile width and the kind of unit, so both are settled first.
  r.TileExtentX = r.TileExtentY = TileExtentForScales(sMin, sMax, r.TileWidthPx, r.MetricCrs);
  // 9.
  r.ServiceTitle = caps_.Title + QStringLiteral(" - ") + titles.join(QStringLiteral(", "));
  r.Url = Url;
  // Only a web address is taken from the document; GetMap never goes to a
  // scheme the user did not type.
  const bool advertised = caps_.GetMapUrl.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                          caps_.GetMapUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
  r.GetMapUrl = UseTypedAddress || !advertised ? Url : caps_.GetMapUrl;
  r.Crs = choice.Crs;
  r.Format = choice.Format;
  // 10.
  if (!capabilitiesUrl_.isEmpty()) DeleteUrlCacheEntry(capabilitiesUrl_);
  if (!downloadedFile_.isEmpty()) QFile::remove(downloadedFile_);
  downloadedFile_.clear();
  r.Accepted = true;
  // Assigned only here, once every field is filled, so a reader never sees a half-made result.
  result_ = r;
  return OkOutcome::Accepted;
}

// Also serves a cancelled run, where Ok has not removed the download. After an accepted one the
// file name is already empty and only the cache entry is deleted again.
void TAddServiceModel::Close() {
  if (!capabilitiesUrl_.isEmpty()) DeleteUrlCacheEntry(capabilitiesUrl_);
  if (!downloadedFile_.isEmpty()) QFile::remove(downloadedFile_);
  downloadedFile_.clear();
  Clear();
  controlsEnabled_ = false;
}

QString SpatialReferenceUrl(const QString& crs) {
  if (crs.isEmpty()) return {};
  QString site = ReadSetting(QStringLiteral("Setup"), QStringLiteral("SpatialReferenceSite"),
                             QStringLiteral("https://spatialreference.org"));
  while (site.endsWith(u'/')) site.chop(1);
  return site + QStringLiteral("/ref/epsg/") + crs.mid(5) + u'/';
}

TWmsPropsPrefill WmsPropsPrefill(const TWmsWizardResult& r, const QString& fileNameTemplate) {
  TWmsPropsPrefill p;
  // Proposed as a name the properties dialog then accepts.
  p.Name = ServiceNameFromTitle(r.ServiceTitle);
  // Falls back to the typed address for a result that carries no GetMap address.
  p.ServerUrl = WmsServerAddress(r.GetMapUrl.isEmpty() ? r.Url : r.GetMapUrl);
  p.ServerUrlParams = r.GetMapQuery;
  p.FileNameTemplate = fileNameTemplate;
  p.Projection = r.Crs;
  p.Extension = ExtensionForFormat(r.Format);
  p.BlockSizeX = FieldNumber(r.TileWidthPx, 0);
  p.BlockSizeY = FieldNumber(r.TileHeightPx, 0);
  p.SizeX = FieldNumber(r.TileExtentX, 3);
  p.SizeY = FieldNumber(r.TileExtentY, 3);
  return p;
}

// The numbers arrive as the dialog shows them and pass through FileFromShown; the other texts go
// in unchanged. Name is not among the entries.
std::vector<TDefinitionEntry> WmsDefinitionEntries(const TWmsPropsPrefill& f) {
  return {{QStringLiteral("Service_name"), QStringLiteral("WMS")},
          {QStringLiteral("ServerUrl"), f.ServerUrl},
          {QStringLiteral("ServerUrlParams"), f.ServerUrlParams},
          {QStringLiteral("LicenseUrl"), f.LicenseUrl},
          {QStringLiteral("Projection"), f.Projection},
          {QStringLiteral("SizeX"), FileFromShown(f.SizeX)},
          {QStringLiteral("SizeY"), FileFromShown(f.SizeY)},
          {QStringLiteral("BlockSizeX"), FileFromShown(f.BlockSizeX)},
          {QStringLiteral("BlockSizeY"), FileFromShown(f.BlockSizeY)},
          {QStringLiteral("Extension"), f.Extension},
          {QStringLiteral("FileNameTemplate"), f.FileNameTemplate}};
}

}  // namespace rastrel
