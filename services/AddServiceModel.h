#pragma once
// What the WMS wizard ("Dodawanie nowego serwisu map") does, without the
// window: confirming the address downloads the server's capabilities, the
// layer list, styles, coordinate systems and formats follow the user's
// clicks, and OK computes the GetMap parameters, the tile size and the
// title of the new service. The dialog (services/AddServiceDlg1.h) shows
// this state and forwards the user's actions; `rastrel-cli wizard` drives
// it without a window.
//
// For the service list's "Dodaj WMS (z kreatorem)" and the WMS property
// dialog's "Kreator...": RunAddServiceWizard (services/AddServiceDlg1.h)
// shows the dialog and returns TWmsWizardResult; WmsPropsPrefill below
// turns an accepted result into the texts of the WMS property dialog's
// fields, and WmsDefinitionEntries gives the keys that dialog writes.
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/UrlDownload.h"
#include "services/Capabilities.h"

namespace rastrel {

// The wizard's results, readable after it closed.
struct TWmsWizardResult {
  bool Accepted = false;  // true only after a completed OK
  QString ServiceTitle;
  QString GetMapQuery;
  int TileWidthPx = 0;
  int TileHeightPx = 0;
  double TileExtentX = 0;  // width and height of a tile in CRS units (equal)
  double TileExtentY = 0;
  bool MetricCrs = true;
  QString Url;     // the address field as typed
  // Where GetMap goes: the GetMap address the capabilities advertise, or
  // the typed address when they advertise none or the user asked for it.
  QString GetMapUrl;
  QString Crs;     // the chosen coordinate system, "EPSG:2180"
  QString Format;  // the chosen GetMap format, "image/png"
};

// One entry of the layer list.
struct TWizardLayerEntry {
  QString Text;  // Title after depth + 1 spaces
  bool Checked = false;
};

enum class ConfirmOutcome {
  Nothing,         // empty address
  DownloadFailed,  // "msg18"
  FileMissing,     // "msg17"
  NoLayer,         // "msg16" with the server's reply
  Listed,          // layers are listed
};

enum class OkOutcome {
  Accepted,
  NoNamedLayer,    // nothing ticked that has a name
  OverLayerLimit,  // more ticked layers than the server's LayerLimit
  NoCrs,           // no coordinate system to choose
  NoFormat,        // no image format to choose
  BadLayerName,    // a ticked layer's name holds a line break (the user was told which)
};

class TAddServiceModel {
 public:
  TAddServiceModel();

  // --- inputs of the window
  QString Url;             // EditURL
  bool Version111 = true;  // CheckBoxWmsVer111
  quint32 BackgroundRgb = 0xFFFFFF;  // ColorBtnBackground, 0xRRGGBB
  // A listed address becomes the next run's "Setup"/"LastWmsURL" (the
  // command-line tool leaves the user's settings alone).
  bool RememberAddress = true;

  // The drawing's system (a catalogue name, "1992"; empty when not known):
  // its EPSG code is proposed first when the layers offer it.
  QString DrawingCrs;
  // "Użyj wpisanego adresu, nie ogłaszanego przez serwer": GetMap goes to
  // the address typed even when the capabilities advertise another one.
  bool UseTypedAddress = false;

  // The download; replaced by tests and tools. Default: DownloadToCacheFile.
  std::function<DownloadResult(const QString& url)> Download;

  // On showing: the last address when the field is empty, the catalogue's codes.
  void Show();
  // "Zatwierdź adres".
  ConfirmOutcome ConfirmAddress();
  // The message of an outcome (empty for Listed and Nothing).
  static QString OutcomeMessage(ConfirmOutcome outcome);
  // Why the last download failed, as the line under "msg2" says it (empty
  // when it did not fail).
  const QString& DownloadReason() const { return downloadReason_; }

  // --- what the window shows
  const TWmsCapabilities& Capabilities() const { return caps_; }
  const QString& CapabilitiesUrl() const { return capabilitiesUrl_; }
  const QString& ReplyText() const { return replyText_; }  // for "msg16", lines ended by CR LF
  bool ControlsEnabled() const { return controlsEnabled_; }
  bool OkEnabled() const { return controlsEnabled_; }
  std::vector<TWizardLayerEntry> LayerEntries() const;
  int SelectedLayer() const { return selectedLayer_; }
  QString LayerAbstract() const;
  QStringList StyleTitles() const;
  int SelectedStyle() const;  // -1 when the layer has no style
  bool StyleEnabled() const { return styleEnabled_; }
  const QString& StyleAbstract() const { return styleAbstract_; }
  const QStringList& CrsEntries() const { return crsEntries_; }
  // The entries as listed: "EPSG:2180 — ETRF2000-PL / CS92".
  QStringList CrsTexts() const;
  // Said after a listing that left part of the document out; else empty.
  const QString& Notice() const { return caps_.CutNotice; }
  int SelectedCrs() const { return selectedCrs_; }
  QString SelectedCrsText() const;
  bool CrsEnabled() const { return !crsEntries_.isEmpty(); }
  const QString& CrsInfoUrl() const { return crsInfoUrl_; }
  const QStringList& Formats() const { return caps_.Formats; }
  int SelectedFormat() const { return selectedFormat_; }
  QString SelectedFormatText() const;
  bool Transparent() const { return transparent_; }

  // --- the user's actions
  // Selects entry k and runs the click handler (styles, CRS list).
  void ClickLayer(int k);
  // Ticks or unticks entry k; it becomes the selected one.
  void SetLayerChecked(int k, bool checked);
  void SelectStyle(int index);
  void SelectCrs(int index);
  void SelectFormat(int index);
  void SetTransparent(bool on);
  // Tick or untick every entry; the CRS list follows at the next click.
  void AllOn();
  void AllOff();
  // OK: on Accepted the results are set and the downloaded file deleted.
  OkOutcome Ok();
  const TWmsWizardResult& Result() const { return result_; }
  // Closing: the layer records and the downloaded reply go, the results stay.
  void Close();

 private:
  void Clear();
  void LayerClicked();
  void CrsChanged();
  void AddCrsOf(int layer, bool withAncestors);

  TWmsCapabilities caps_;
  QStringList supportedCodes_;
  QString capabilitiesUrl_;
  QString downloadedFile_;
  QString downloadReason_;
  QString replyText_;
  bool controlsEnabled_ = false;
  int selectedLayer_ = -1;
  bool styleEnabled_ = false;
  QString styleAbstract_;
  QStringList crsEntries_;
  int selectedCrs_ = -1;
  QString crsInfoUrl_;
  int selectedFormat_ = -1;
  bool transparent_ = false;
  TWmsWizardResult result_;
  mutable QHash<QString, QString> crsNames_;  // code -> PROJ's name, filled as listed
  QStringList preferredCodes_;
};

// The preferred systems, in order, when the user has not chosen one.
inline const QStringList& WmsCrsPreference() {
  static const QStringList p{QStringLiteral("EPSG:2180"), QStringLiteral("EPSG:900913"), QStringLiteral("EPSG:4326")};
  return p;
}

// The page of a code on the public spatial-reference catalogue: the site
// ("Setup"/"SpatialReferenceSite", default https://spatialreference.org)
// + "/ref/epsg/" + the code without "EPSG:" + "/". Empty for an empty CRS.
QString SpatialReferenceUrl(const QString& crs);

// A server's reply as the wizards show it when it holds no usable layer:
// CR LF lines, cut at 256 KiB.
QString CapabilitiesReplyText(const QByteArray& bytes);

// The texts of the WMS property dialog's fields right after the wizard
// prefilled it.
struct TWmsPropsPrefill {
  QString Name;              // "Nazwa:" = ServiceTitle
  QString ServerUrl;         // the GetMap address without service/request/version
  QString ServerUrlParams;   // GetMapQuery
  QString LicenseUrl;        // empty
  QString Projection;        // the chosen CRS
  QString SizeX, SizeY;      // tile extent, 3 decimals, decimal comma
  QString BlockSizeX, BlockSizeY;  // pixels, no decimals
  QString Extension;
  QString FileNameTemplate;
};
// `fileNameTemplate`: the default WMS template of the title (the acquisition
// layer's DefaultWmsTemplate), which this layer cannot compute itself.
TWmsPropsPrefill WmsPropsPrefill(const TWmsWizardResult& result, const QString& fileNameTemplate);

struct TDefinitionEntry {
  QString Key;
  QString Value;
};
// Section "setup" of a WMS definition, keys in the order the WMS property
// dialog writes them.
std::vector<TDefinitionEntry> WmsDefinitionEntries(const TWmsPropsPrefill& fields);

}  // namespace rastrel
