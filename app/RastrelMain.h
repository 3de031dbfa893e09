#pragma once
// The main window: a row of three buttons beside the CAD program. It owns
// the workflow context (the active map service, the acquisition options, the
// output folder and the attached rasters), reads the options when first
// shown and writes them when closed. What its commands are connected to is
// plugged in app/Wiring.cpp.
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "acquisition/WorkflowContext.h"
#include "gui/Lang.h"

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace rastrel {

class TRastrelFrm;

// Parts of the program the window calls but does not own. The defaults are
// plugged in app/Wiring.cpp; tests replace them on their window. An empty
// hook does nothing (an empty ensurePlatform counts as a platform chosen).
struct RastrelFrmHooks {
  // Makes sure a CAD platform is chosen; false closes the program. Plugged
  // by the CAD link's wiring.
  std::function<bool()> ensurePlatform;
  // Shuts the CAD link down when the window closes. Plugged by the CAD
  // link's wiring.
  std::function<void()> shutdownLink;
  // The coordinate-system dialog, shown modally.
  std::function<void(QWidget* owner)> manageCoordinateSystems;
  // The folder browser (title, initial folder) -> folder or empty.
  OutputFolderBrowser browseFolder;
  // Opens the help file; false when no program could be started for it.
  std::function<bool(const QString& helpPath)> openHelp;
  // Commands of other parts of the program.
  std::function<void(TRastrelFrm& window)> showServiceList;    // TServerListFrm, modal
  std::function<void(TRastrelFrm& window)> acquireByPoint;     // AcquireByPoint
  std::function<void(TRastrelFrm& window)> acquireByRectangle; // AcquireByRectangle
  std::function<void(TRastrelFrm& window)> acquireSingleRaster; // AcquireSingleRaster
  std::function<void(TRastrelFrm& window)> cadSettings;        // ztSettingsDialog(false)
  std::function<void(TRastrelFrm& window)> checkForUpdates;    // CheckForUpdates
  // The last step of the show-time start-up.
  std::function<void()> started;
};
// The hooks every new window starts with.
RastrelFrmHooks& DefaultRastrelFrmHooks();

class TRastrelFrm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TRastrelFrm(QWidget* parent = nullptr);
  ~TRastrelFrm() override;

  // State owned by the window: what the workflows work with is in the
  // context, whose option fields follow the menu's check marks.
  TWorkflowContext& Context() { return context_; }
  const TWorkflowContext& Context() const { return context_; }
  QString ServicesFolder;      // ends with a separator
  QString ActiveServiceName;   // file name of the active definition, without extension
  bool CloseRequested = false;

  RastrelFrmHooks Hooks;

  // Reads the definition at `path`; on success it becomes the active
  // service, the acquisition commands are enabled and the title names it.
  // On failure nothing changes.
  bool LoadService(const QString& path);
  // The folder for an acquisition (see OutputFolder.h); false ends it.
  bool ResolveOutputFolder(QString* folder = nullptr);
  // The mode items of the menu as they stand.
  OutputFolderChoice CurrentOutputFolderChoice() const;
  // The fixed folder (caption of MenuItemOutputFolderFixed, unescaped).
  QString FixedOutputFolder() const { return fixedFolder_; }

  void ShowServiceList();
  void DownloadServiceDefinitions(const QStringList& names);

  // Puts the window into or out of the stay-on-top band without moving,
  // sizing or activating it.
  static void SetTopmost(QWidget* window, bool on);
  // Applies the check mark of "Zawsze na wierzchu".
  void ApplyStayOnTop();

  QString LanguageName() const { return languageName_; }
  // Makes `name` the interface language at once and stores the choice in
  // "Languages.ini"; an unwritable file is reported and changes nothing.
  void SwitchLanguage(const QString& name);
  // What the status line says about the drawing's system.
  QString DrawingCrsStatus() const;
  QString HelpPath() const { return helpPath_; }
  // True once the show-time start-up has run.
  bool Started() const { return started_; }

  // The start-up run when the window is first shown (queued after the
  // show, so dialogs it opens come up over a visible window).
  void FormShow();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FitCommandButtons();
  // Runs a command unless another one is running.
  void RunExclusive(const std::function<void()>& command);
  bool busy_ = false;
  void BuildMenus();
  void BuildButtons();
  void SetAcquisitionEnabled(bool pointAndRect, bool single);
  void SetProgramTitle(const QString& title);
  void ApplyOutputFolderChoice(const OutputFolderChoice& choice);
  void CheckOutputMode(QAction* item);
  void SaveOptions();
  // Copies the option check marks and the output-folder items into the context.
  void MirrorOptions();

  void MenuItemOutputFolderBrowseClick();
  void MenuItemManageProjectionsClick();
  void MenuItemHelp1Click();
  // Language file, standard dialog texts and guide of a language.
  void ApplyLanguage(const LanguageChoice& language);
  void ListLanguages();
  void ShowDrawingCrs(const QString& system);
  void MenuItemAboutClick();

  TWorkflowContext context_;
  // Buttons and menu items, named as the language files name them.
  QToolButton* ButtonSvrLst = nullptr;
  QToolButton* ButtonGetByPoint = nullptr;
  QToolButton* ButtonGetByRect = nullptr;
  QMenu* MenuItemFile = nullptr;
  QMenu* MenuItemOptions = nullptr;
  QMenu* MenuItemOutputFolder = nullptr;
  QMenu* MenuItemView = nullptr;
  QMenu* MenuItemHelp = nullptr;
  QAction* MenuItemSvrLst = nullptr;
  QAction* MenuItemGetByPoint = nullptr;
  QAction* MenuItemGetByRect = nullptr;
  QAction* MenuItemGetByRectSingle = nullptr;
  QAction* MenuItemClose = nullptr;
  QAction* MenuItemOutputFolderTheSameAsDesign = nullptr;
  QAction* MenuItemOutputFolderAsk = nullptr;
  QAction* MenuItemOutputFolderBrowse = nullptr;
  QAction* MenuItemOutputFolderFixed = nullptr;
  QAction* MenuItemNoDownloadIfExist = nullptr;
  QAction* MenuItemNoAttachIfPresent = nullptr;
  QAction* MenuItemSaveWordFile = nullptr;
  QAction* MenuItemNorthUp = nullptr;  // turned rasters warped north-up for every CAD program
  QAction* MenuItemJoinRasters = nullptr;  // a rectangle walk attaches one mosaic instead of its tiles
  QAction* MenuItemManageProjections = nullptr;
  QAction* MenuItemCadSetup = nullptr;
  QAction* MenuItemStayOnTop = nullptr;
  QMenu* MenuItemLanguage = nullptr;  // "Język / Language": one item per installed language
  QLabel* LabelDrawingCrs = nullptr;  // status line: the drawing's system after a pick
  QAction* MenuItemHelp1 = nullptr;
  QAction* MenuItemCheckUpdates = nullptr;
  QAction* MenuItemAbout = nullptr;

  QString fixedFolder_;
  QString languageName_ = QStringLiteral("Polski");
  QString helpPath_;
  bool showQueued_ = false;
  bool started_ = false;
};

}  // namespace rastrel
