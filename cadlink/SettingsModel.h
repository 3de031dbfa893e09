#pragma once
// What the CAD settings dialog (TZentriocplFrm) does, without the window:
// the tabs present, each tab's values as read for its platform, the general
// values with the preferred order, moving entries, and storing everything
// on OK. The running program keeps its settings, whatever the dialog stored:
// the settings of the running link are put back as they were when the dialog
// ends (a round trip through the store would lose what the link's set-up
// decided, such as VBA turned off for IntelliCAD).
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "cadlink/LinkState.h"
#include "cadlink/Platforms.h"
#include "cadlink/family/CadFamily.h"

namespace rastrel {

// The controls of a platform tab.
struct CplValues {
  bool useOle = true;          // "użyj OLE Automation" (else DDE)
  bool lock = false;           // "Utrzymuj stałe połączenie"
  bool createOle = true;       // "Zezwalaj na wywołania CreateOleObject"
  bool useVba = true;          // "Zezwalaj na wykonywanie makr VBA"
  bool preferVba = true;       // "Preferuj realizację funkcji przy pomocy makr VBA"
  bool icadDxf = true;         // "Wstawiaj rastry jako blok DXF"
  bool onlyTfw = false;        // "używaj georeferencji tylko z rozszerzeniem TFW"
  QString classString;         // "Ciąg klasy obiektu:"
  bool dcadNoMacros = true;    // "Nie używaj makr w wersji Express v17"
  bool freecadMm = false;      // "Jednostki rysunku: milimetry (bez zaznaczenia: metry)"
};

class TZentriocplModel {
 public:
  // Remembers the running settings and fills the tabs.
  explicit TZentriocplModel(bool allPlatforms);

  const QList<CplTab>& Tabs() const { return tabs_; }
  // The tab shown first: the current platform's, else "Ogólne".
  CplTab FirstTab() const { return first_; }
  static QString TabCaption(CplTab tab);
  CplValues& Values(CplTab tab) { return values_[tab]; }
  const CplValues& Values(CplTab tab) const { return values_.find(tab).value(); }

  // "( code,sub-version,automation,supplied,use VBA,prefer VBA,DXF )"
  QString ModeInfo() const { return modeInfo_; }

  bool autoDetect = true;
  bool autoSettings = true;
  QStringList OrderTitles;  // long names in the preferred order

  int Selected() const { return selected_; }
  void Select(int index);
  bool CanMoveUp() const { return selected_ > 0; }
  bool CanMoveDown() const { return selected_ >= 0 && selected_ < OrderTitles.size() - 1; }
  void MoveUp();
  void MoveDown();

  // Any change of a control.
  void MarkChanged() { changed_ = true; }
  bool Changed() const { return changed_; }
  bool OkEnabled() const { return changed_; }

  // OK: stores every tab and the general values.
  void Accept();
  // After the dialog (OK or not): the restart message when something
  // changed, then the running settings back as they were.
  void Finish();

 private:
  QList<CplTab> tabs_;
  CplTab first_ = CplTab::General;
  QMap<CplTab, CplValues> values_;
  ZtSettings running_;
  QString modeInfo_;
  int selected_ = -1;
  bool changed_ = false;
};

// The platform and sub-version a tab stands for.
std::pair<TCadPlatform, int> TabPlatform(CplTab tab);

// Opens the settings dialog (through the link's dialog hook).
void ztSettingsDialog(bool allPlatforms);

}  // namespace rastrel
