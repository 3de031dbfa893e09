#pragma once
// What the WMTS wizard does, without the window: confirming the address
// downloads the capabilities (a KVP endpoint or a RESTful
// WMTSCapabilities.xml), then the user picks a layer, its style and
// format, a matrix set the layer offers, a level (shown with its ground
// resolution) and KVP or REST requests, and edits the title; OK composes the
// definition's keys (services/WmtsDefinition.h). The dialog
// (services/AddWmtsServiceDlg.h) shows this state; `rastrel-cli wizard`
// drives it without a window.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/UrlDownload.h"
#include "services/WmtsCapabilities.h"
#include "services/WmtsDefinition.h"

namespace rastrel {

enum class WmtsConfirmOutcome {
  Nothing,         // empty address
  DownloadFailed,  // "msg18"
  FileMissing,     // "msg17"
  Unusable,        // not WMTS capabilities, or none of it can be used: Problem() says why
  Listed,
};

struct TWmtsWizardResult {
  bool Accepted = false;
  QString ServiceTitle;
  std::vector<TDefinitionEntry> Entries;  // the definition's keys, FileNameTemplate empty
};

class TAddWmtsServiceModel {
 public:
  TAddWmtsServiceModel();

  QString Url;
  bool RememberAddress = true;  // "Setup"/"LastWmtsURL"
  // The drawing's system (a catalogue name, "1992"; empty when not known):
  // a matrix set in its EPSG code is proposed first.
  QString DrawingCrs;
  std::function<DownloadResult(const QString& url)> Download;

  // On showing: the last address when the field is empty.
  void Show();
  WmtsConfirmOutcome ConfirmAddress();
  // The message of the last confirmation or OK that failed.
  const QString& Problem() const { return problem_; }
  // Said after a listing that left part of the document out; else empty.
  const QString& Notice() const { return notice_; }
  const QString& ReplyText() const { return replyText_; }
  const QString& CapabilitiesUrl() const { return capabilitiesUrl_; }
  const TWmtsCapabilities& Capabilities() const { return caps_; }
  bool ControlsEnabled() const { return controlsEnabled_; }

  // Layers: "Title" entries in document order.
  QStringList LayerTitles() const;
  int SelectedLayer() const { return layer_; }
  QString LayerAbstract() const;
  void SelectLayer(int index);

  QStringList StyleTitles() const;  // title, else identifier
  int SelectedStyle() const { return style_; }
  void SelectStyle(int index);

  QStringList Formats() const;
  int SelectedFormat() const { return format_; }
  void SelectFormat(int index);

  // The matrix sets the selected layer links that the program can use.
  const QStringList& MatrixSets() const { return sets_; }
  // The sets as listed: "PL-2180 — EPSG:2180 ETRF2000-PL / CS92".
  QStringList MatrixSetTexts() const;
  int SelectedMatrixSet() const { return set_; }
  void SelectMatrixSet(int index);

  // Levels of the selected set: "EPSG:2180:16 — 0,066 m/px".
  QStringList LevelTexts() const;
  QStringList LevelIds() const;
  int SelectedLevel() const { return level_; }
  void SelectLevel(int index);
  // Metres per pixel of a level of the selected set.
  double LevelResolution(int index) const;

  // Encodings the selected layer can be fetched with: "KVP", "REST".
  QStringList Encodings() const;
  int SelectedEncoding() const { return encoding_; }
  void SelectEncoding(int index);

  QString Title;  // "Tytuł:", proposed when a layer is chosen

  // OK: false (Problem() says why) or the result is set.
  bool Ok();
  const TWmtsWizardResult& Result() const { return result_; }
  void Close();

  // The level nearest to a ground resolution in metres per pixel.
  int LevelNearest(double metresPerPixel) const;

 private:
  void Clear();
  void LayerChanged();
  void SetChanged();
  const TWmtsMatrixSet* CurrentSet() const;

  TWmtsCapabilities caps_;
  QString capabilitiesUrl_;
  QString downloadedFile_;
  QString replyText_;
  QString problem_;
  QString notice_;
  bool controlsEnabled_ = false;
  bool kvpAddressTyped_ = false;
  int layer_ = -1;
  int style_ = -1;
  int format_ = -1;
  QStringList sets_;
  int set_ = -1;
  std::vector<int> levels_;  // usable matrices of the set, as indexes
  int level_ = -1;
  QString levelId_;  // the chosen level's identifier, kept across sets
  int encoding_ = -1;
  TWmtsWizardResult result_;
  QStringList preferredCodes_;
};

// The ground resolution the level list starts at, metres per pixel.
inline constexpr double kDefaultWmtsResolution = 0.25;

// The capabilities request of a typed address: a RESTful document
// (".xml", "WMTSCapabilities") as typed; otherwise one trailing "?"
// removed and "SERVICE=WMTS&REQUEST=GetCapabilities" appended unless the
// address names the request already (SERVICE only when it names none).
QString WmtsCapabilitiesRequestUrl(const QString& typed);

// The typed address without SERVICE, REQUEST and VERSION: the KVP
// endpoint when the capabilities name none.
QString WmtsKvpAddressOf(const QString& typed);

// A ground resolution as the level list shows it: "0,066 m/px" (three
// significant decimals at least).
QString ResolutionText(double metresPerPixel);

}  // namespace rastrel
