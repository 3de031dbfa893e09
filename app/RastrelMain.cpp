/*
 * Builds the main window and ties its commands to the hooks and to the workflow context. The
 * checkable menu items hold the options, and whenever one toggles MirrorOptions copies them all
 * into context_. The acquisition commands pass through RunExclusive, one at a time, and a button
 * merely triggers its menu item. The constructor sets up the widgets only; FormShow, queued by the
 * first show, then applies the language, the stored options, the CAD platform and the active
 * service in that order. Closing writes the options back only if that start was reached and no
 * forced close is pending.
 */
#include "app/RastrelMain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "app/AboutBox.h"
#include "base/FileHelpers.h"
#include "gui/Lang.h"
#include "app/MainOptions.h"
#include "base/Messages.h"
#include "app/ProgramInfo.h"
#include "platform/SpecialFolders.h"
#include "services/DemoDefinition.h"
#include "services/OnlineDefinitions.h"

namespace rastrel {

namespace {

// The owner, not the menu, is the parent, so the action lives as long as the window even if the
// menu drops it.
QAction* MakeAction(QWidget* owner, QMenu* menu, const char* name, const QString& caption) {
  auto* a = new QAction(caption, owner);
  a->setObjectName(QLatin1String(name));
  menu->addAction(a);
  return a;
}

// The initial state is set before BuildMenus connects any signal, so building the menus does not
// yet call MirrorOptions, which needs every item to exist.
QAction* MakeCheck(QWidget* owner, QMenu* menu, const char* name, const QString& caption, bool checked) {
  QAction* a = MakeAction(owner, menu, name, caption);
  a->setCheckable(true);
  a->setChecked(checked);
  return a;
}

QMenu* MakeMenu(QWidget* owner, const char* name, const QString& title) {
  auto* m = new QMenu(title, owner);
  m->setObjectName(QLatin1String(name));
  return m;
}

// A path as a menu caption: "&" would be taken for a hot key.
QString AsCaption(const QString& text) {
  // A copy, because replace changes the string in place. "C:\R&D" becomes "C:\R&&D", which the
  // menu shows with a single "&".
  QString t = text;
  return t.replace(u'&', QStringLiteral("&&"));
}

}  // namespace

// The order matters: the buttons connect to actions made by BuildMenus, the title is measured
// together with the finished buttons, and MirrorOptions comes last to give the context the initial
// menu state.
TRastrelFrm::TRastrelFrm(QWidget* parent)
    : QMainWindow(parent,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                      Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      Hooks(DefaultRastrelFrmHooks()) {
  setObjectName(QStringLiteral("RastrelFrm"));
  setProperty("HelpContext", 1001);
  BuildMenus();
  BuildButtons();
  // Nothing can be fetched without a service; LoadService enables the commands once a definition
  // has been read.
  SetAcquisitionEnabled(false, false);
  SetProgramTitle(ProgramTitle());
  // The hook is looked up at each call, not copied here, so one set after construction is used.
  // Without a hook the answer is an empty path.
  context_.BrowseFolder = [this](const QString& title, const QString& initial) {
    return Hooks.browseFolder ? Hooks.browseFolder(title, initial) : QString();
  };
  context_.LeaveTopmost = [this] { SetTopmost(this, false); };
  // Goes back to what the menu item says now, not to the state before the run, so a change made
  // while an acquisition ran is respected.
  context_.RestoreTopmost = [this] { ApplyStayOnTop(); };
  context_.DrawingCrsRecognised = [this](const QString& system) { ShowDrawingCrs(system); };
  context_.BringMainWindowToFront = [this] {
    raise();
    activateWindow();
  };
  MirrorOptions();
}

TRastrelFrm::~TRastrelFrm() = default;

// Creates the items with their Polish texts, which ApplyLanguage translates later, and connects
// the signals only when all items exist.
void TRastrelFrm::BuildMenus() {
  MenuItemFile = MakeMenu(this, "MenuItemFile", QStringLiteral("&Plik"));
  MenuItemSvrLst = MakeAction(this, MenuItemFile, "MenuItemSvrLst", QStringLiteral("&Wybór map..."));
  MenuItemGetByPoint = MakeAction(this, MenuItemFile, "MenuItemGetByPoint", QStringLiteral("Pobierz kafelki &pojedynczo"));
  MenuItemGetByRect = MakeAction(this, MenuItemFile, "MenuItemGetByRect", QStringLiteral("Pobierz &wiele kafelków"));
  MenuItemGetByRectSingle =
      MakeAction(this, MenuItemFile, "MenuItemGetByRectSingle", QStringLiteral("Pobierz &jeden duży raster"));
  MenuItemFile->addSeparator();
  MenuItemClose = MakeAction(this, MenuItemFile, "MenuItemClose", QStringLiteral("&Zamknij"));

  MenuItemOptions = MakeMenu(this, "MenuItemOptions", QStringLiteral("&Opcje"));
  MenuItemOutputFolder = MakeMenu(this, "MenuItemOutputFolder", QStringLiteral("&Folder docelowy"));
  MenuItemOptions->addMenu(MenuItemOutputFolder);
  MenuItemOutputFolderTheSameAsDesign = MakeCheck(this, MenuItemOutputFolder, "MenuItemOutputFolderTheSameAsDesign",
                                                  QStringLiteral("&Taki sam jak plik rysunkowy"), true);
  MenuItemOutputFolderAsk =
      MakeCheck(this, MenuItemOutputFolder, "MenuItemOutputFolderAsk", QStringLiteral("&Pytaj za każdym razem"), false);
  MenuItemOutputFolderBrowse =
      MakeAction(this, MenuItemOutputFolder, "MenuItemOutputFolderBrowse", QStringLiteral("&Wybierz..."));
  // The caption is a placeholder: the item stays hidden until ApplyOutputFolderChoice gives it a
  // folder and makes it visible.
  MenuItemOutputFolderFixed =
      MakeCheck(this, MenuItemOutputFolder, "MenuItemOutputFolderFixed", QStringLiteral("()"), false);
  MenuItemOutputFolderFixed->setVisible(false);
  MenuItemNoDownloadIfExist = MakeCheck(this, MenuItemOptions, "MenuItemNoDownloadIfExist",
                                        QStringLiteral("&Nie pobieraj rastrów jeśli są już pobrane"), true);
  MenuItemNoAttachIfPresent = MakeCheck(this, MenuItemOptions, "MenuItemNoAttachIfPresent",
                                        QStringLiteral("N&ie podłączaj rastrów jeśli są już podłączone"), true);
  MenuItemSaveWordFile =
      MakeCheck(this, MenuItemOptions, "MenuItemSaveWordFile",
                QStringLiteral("Zapisuj georeferencje (&world file, potrzebne programom GIS)"), false);
  MenuItemNorthUp =
      MakeCheck(this, MenuItemOptions, "MenuItemNorthUp", QStringLiteral("Rastry &północą do góry"), false);
  MenuItemJoinRasters =
      MakeCheck(this, MenuItemOptions, "MenuItemJoinRasters", QStringLiteral("Scal &rastry w jeden plik"), false);
  MenuItemOptions->addSeparator();
  MenuItemManageProjections = MakeAction(this, MenuItemOptions, "MenuItemManageProjections",
                                         QStringLiteral("&Zarządzaj układami współrzędnych..."));
  MenuItemCadSetup = MakeAction(this, MenuItemOptions, "MenuItemCadSetup", QStringLiteral("&Ustawienia CAD..."));

  MenuItemView = MakeMenu(this, "MenuItemView", QStringLiteral("&Widok"));
  MenuItemStayOnTop = MakeCheck(this, MenuItemView, "MenuItemStayOnTop", QStringLiteral("&Zawsze na wierzchu"), false);
  // In both languages, so that it is found whichever language is shown.
  MenuItemLanguage = MakeMenu(this, "MenuItemLanguage", QStringLiteral("&Język / Language"));
  MenuItemView->addMenu(MenuItemLanguage);

  MenuItemHelp = MakeMenu(this, "MenuItemHelp", QStringLiteral("Po&moc"));
  MenuItemHelp1 = MakeAction(this, MenuItemHelp, "MenuItemHelp1", QStringLiteral("&Pomoc"));
  MenuItemCheckUpdates =
      MakeAction(this, MenuItemHelp, "MenuItemCheckUpdates", QStringLiteral("&Sprawdź aktualizacje..."));
  MenuItemHelp->addSeparator();
  MenuItemAbout = MakeAction(this, MenuItemHelp, "MenuItemAbout", QStringLiteral("&O programie..."));

  for (QMenu* m : {MenuItemFile, MenuItemOptions, MenuItemView, MenuItemHelp}) menuBar()->addMenu(m);

  connect(MenuItemSvrLst, &QAction::triggered, this, [this] { RunExclusive([this] { ShowServiceList(); }); });
  using Command = std::function<void(TRastrelFrm&)> RastrelFrmHooks::*;
  // Makes a slot from a pointer to a hook member. The member is read from Hooks at the click, so a
  // hook replaced later takes effect, and an empty one makes the command do nothing.
  const auto run = [this](Command hook) {
    return [this, hook] {
      if (const auto& command = Hooks.*hook) RunExclusive([&] { command(*this); });
    };
  };
  connect(MenuItemGetByPoint, &QAction::triggered, this, run(&RastrelFrmHooks::acquireByPoint));
  connect(MenuItemGetByRect, &QAction::triggered, this, run(&RastrelFrmHooks::acquireByRectangle));
  connect(MenuItemGetByRectSingle, &QAction::triggered, this, run(&RastrelFrmHooks::acquireSingleRaster));
  connect(MenuItemClose, &QAction::triggered, this, &QWidget::close);
  // Connected to triggered, which setChecked does not emit, so CheckOutputMode can set the checks
  // without calling itself. A click on the mode already chosen first unchecks it, and
  // CheckOutputMode then checks it again.
  for (QAction* mode : {MenuItemOutputFolderTheSameAsDesign, MenuItemOutputFolderAsk, MenuItemOutputFolderFixed})
    connect(mode, &QAction::triggered, this, [this, mode] { CheckOutputMode(mode); });
  connect(MenuItemOutputFolderBrowse, &QAction::triggered, this, [this] { MenuItemOutputFolderBrowseClick(); });
  connect(MenuItemManageProjections, &QAction::triggered, this, [this] { MenuItemManageProjectionsClick(); });
  connect(MenuItemCadSetup, &QAction::triggered, this, run(&RastrelFrmHooks::cadSettings));
  connect(MenuItemStayOnTop, &QAction::triggered, this, [this] { ApplyStayOnTop(); });
  connect(MenuItemHelp1, &QAction::triggered, this, [this] { MenuItemHelp1Click(); });
  connect(MenuItemCheckUpdates, &QAction::triggered, this, run(&RastrelFrmHooks::checkForUpdates));
  connect(MenuItemAbout, &QAction::triggered, this, [this] { MenuItemAboutClick(); });
  // Here toggled is wanted, since it also comes from setChecked: options loaded by FormShow reach
  // the context the same way as the user's clicks.
  for (QAction* option : {MenuItemOutputFolderTheSameAsDesign, MenuItemOutputFolderAsk, MenuItemOutputFolderFixed,
                          MenuItemNoDownloadIfExist, MenuItemNoAttachIfPresent, MenuItemSaveWordFile, MenuItemNorthUp,
                          MenuItemStayOnTop, MenuItemJoinRasters})
    connect(option, &QAction::toggled, this, [this] { MirrorOptions(); });
}

// Copies everything each time, so no signal needs to know which option changed. While the output
// mode switches, a passing state may be copied: going from "same as drawing" to "ask", both are
// checked for a moment and the first wins, until the old item is unchecked and the next copy holds
// "ask".
void TRastrelFrm::MirrorOptions() {
  context_.OutputFolder = CurrentOutputFolderChoice();
  context_.NoDownloadIfExist = MenuItemNoDownloadIfExist->isChecked();
  context_.NoAttachIfPresent = MenuItemNoAttachIfPresent->isChecked();
  context_.SaveWorldFile = MenuItemSaveWordFile->isChecked();
  context_.NorthUpRasters = MenuItemNorthUp->isChecked();
  context_.JoinRasters = MenuItemJoinRasters->isChecked();
  context_.StayOnTop = MenuItemStayOnTop->isChecked();
}

void TRastrelFrm::BuildButtons() {
  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("PanelButtons"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  // The click goes to the action, so a button has the same effect as the menu item, including the
  // guard of RunExclusive, and has no command of its own.
  auto make = [&](const char* name, const QString& caption, const QString& hint, QStyle::StandardPixmap glyph,
                  QAction* same) {
    auto* b = new QToolButton(row);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setIcon(style()->standardIcon(glyph));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setFixedSize(72, 45);
    connect(b, &QToolButton::clicked, same, &QAction::trigger);
    layout->addWidget(b);
    return b;
  };
  ButtonSvrLst = make("ButtonSvrLst", QStringLiteral("&Wybór map"), QStringLiteral("Wybór serwera map z listy"),
                      QStyle::SP_DirOpenIcon, MenuItemSvrLst);
  ButtonSvrLst->setProperty("HelpContext", 1000);
  ButtonGetByPoint = make("ButtonGetByPoint", QStringLiteral("&Pojedynczo"),
                          QStringLiteral("Pobieranie pojedynczych kafelków poprzez klikanie punktów na rysunku"),
                          QStyle::SP_ArrowDown, MenuItemGetByPoint);
  ButtonGetByRect = make("ButtonGetByRect", QStringLiteral("W&iele"),
                         QStringLiteral("Pobieranie wielu kafelków poprzez wskazanie prostokątnego obszar'u"),
                         QStyle::SP_FileDialogDetailedView, MenuItemGetByRect);
  setCentralWidget(row);
  layout->addStretch();
  // The label stays empty until a pick reports a system; ApplyLanguage relies on that to tell
  // whether there is a text to renew.
  LabelDrawingCrs = new QLabel(this);
  LabelDrawingCrs->setObjectName(QStringLiteral("LabelDrawingCrs"));
  statusBar()->setSizeGripEnabled(false);
  statusBar()->addWidget(LabelDrawingCrs);
  FitCommandButtons();
}

// Sizes the buttons, then the row, then the window. It has to run again whenever the captions or
// the title change, as ApplyLanguage and SetProgramTitle do.
void TRastrelFrm::FitCommandButtons() {
  // 72 pixels each unless a caption (in the interface language) needs more.
  int width = 0;
  for (QToolButton* b : {ButtonSvrLst, ButtonGetByPoint, ButtonGetByRect}) {
    b->setFixedSize(qMax(72, b->sizeHint().width()), 45);
    width += b->width();
  }
  // The title names the chosen service: the window is wide enough to show
  // it beside the title bar's icon and buttons, up to half the screen.
  constexpr int kTitleBarControls = 140;
  // A title 260 pixels wide asks for 260 + 140 = 400 pixels; on a screen 1920 pixels wide the
  // limit is 960.
  int titleWidth = QFontMetrics(QApplication::font()).horizontalAdvance(windowTitle()) + kTitleBarControls;
  if (const QScreen* s = screen()) titleWidth = qMin(titleWidth, s->availableGeometry().width() / 2);
  // Three buttons of 72 pixels give 216 + 9 = 225, equal to the least width. If one caption needs
  // 90, the row asks for 234 + 9 = 243, and a wider title overrides both.
  centralWidget()->setFixedSize(std::max({225, width + 9, titleWidth}), 45);
  // An earlier call left the window at a fixed size. Both limits are lifted first, otherwise
  // adjustSize could not grow or shrink it to the new content; the last line then fixes the new
  // size.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  adjustSize();
  setFixedSize(sizeHint());
}

// Runs the command unless another is still running. An ignored command is dropped, not queued, and
// the caller gets no sign of it; a command started from inside another one is ignored too.
void TRastrelFrm::RunExclusive(const std::function<void()>& command) {
  // An acquisition keeps the event loop running while it waits for the CAD
  // program; a second command meanwhile (another walk, a new service under
  // the running one) would work on the same state, so it is ignored.
  if (busy_) return;
  busy_ = true;
  command();
  busy_ = false;
}

// The single raster has a switch of its own because only some kinds of service offer it, and it
// has a menu item but no button.
void TRastrelFrm::SetAcquisitionEnabled(bool pointAndRect, bool single) {
  ButtonGetByPoint->setEnabled(pointAndRect);
  ButtonGetByRect->setEnabled(pointAndRect);
  MenuItemGetByPoint->setEnabled(pointAndRect);
  MenuItemGetByRect->setEnabled(pointAndRect);
  MenuItemGetByRectSingle->setEnabled(single);
}

void TRastrelFrm::SetProgramTitle(const QString& title) {
  // The application title names the active service as the window does.
  QGuiApplication::setApplicationDisplayName(title);
  setWindowTitle(title);
  // FitCommandButtons uses all three buttons. ButtonGetByRect is the last one made, so once it is
  // set the others are there as well.
  if (ButtonGetByRect) FitCommandButtons();
}

// Reads into a local value first: when the definition cannot be read, the previous service, its
// title and the enabled commands stay as they were. ActiveServiceName is not touched here, so
// keeping it in step is up to the caller.
bool TRastrelFrm::LoadService(const QString& path) {
  TMapService loaded;
  if (!ReadServiceDefinition(path, &loaded)) return false;
  context_.ActiveService = loaded;
  SetAcquisitionEnabled(true, loaded.Kind().SingleRaster);
  // A definition file named "orto" before its extension gives "Rastrel v1.2.6 [orto]".
  SetProgramTitle(ProgramTitle() + QStringLiteral(" [") + FileNameWithoutExt(path) + QStringLiteral("]"));
  return true;
}

OutputFolderChoice TRastrelFrm::CurrentOutputFolderChoice() const {
  OutputFolderChoice c;
  // The first checked item in this order decides, so the answer is definite even while two items,
  // or none, are checked in the middle of a switch.
  c.checkedMode = MenuItemOutputFolderTheSameAsDesign->isChecked() ? kOutputSameAsDrawing
                  : MenuItemOutputFolderAsk->isChecked()           ? kOutputAsk
                  : MenuItemOutputFolderFixed->isChecked()         ? kOutputFixed
                                                                   : kOutputNone;
  c.fixedFolder = fixedFolder_;
  // This is the action's own visible property, not whether the menu is open at the moment, so it
  // tells whether a fixed folder is on offer.
  c.fixedVisible = MenuItemOutputFolderFixed->isVisible();
  return c;
}

// The counterpart of CurrentOutputFolderChoice. The plain path is kept in fixedFolder_, because
// the caption has its "&" doubled and must not be read back as a path.
void TRastrelFrm::ApplyOutputFolderChoice(const OutputFolderChoice& c) {
  fixedFolder_ = c.fixedFolder;
  MenuItemOutputFolderFixed->setText(AsCaption(c.fixedFolder));
  MenuItemOutputFolderFixed->setVisible(c.fixedVisible);
  MenuItemOutputFolderTheSameAsDesign->setChecked(c.checkedMode == kOutputSameAsDrawing);
  MenuItemOutputFolderAsk->setChecked(c.checkedMode == kOutputAsk);
  MenuItemOutputFolderFixed->setChecked(c.checkedMode == kOutputFixed);
  // Needed although the checks mirror themselves: when a second folder is chosen while the fixed
  // mode is already checked, no item toggles, and the context would keep the first folder.
  MirrorOptions();
}

void TRastrelFrm::CheckOutputMode(QAction* item) {
  // Radio behaviour: the chosen item is checked, the other two not.
  for (QAction* mode : {MenuItemOutputFolderTheSameAsDesign, MenuItemOutputFolderAsk, MenuItemOutputFolderFixed})
    mode->setChecked(mode == item);
}

// The qualified name calls the free function; inside the class the plain name would find this
// method.
bool TRastrelFrm::ResolveOutputFolder(QString* folder) {
  return rastrel::ResolveOutputFolder(context_, folder);
}

void TRastrelFrm::MenuItemOutputFolderBrowseClick() {
  const QString chosen =
      Hooks.browseFolder ? Hooks.browseFolder(Msg(QStringLiteral("msg21"), QStringLiteral("Gdzie zapisywać rastry?")),
                                              context_.LastOutputFolder)
                         : QString();
  // Without a hook, or with an answer that is no existing folder, the earlier choice stays whole.
  if (!IsExistingFolder(chosen)) return;
  // Also the folder the next browse starts from. The choice itself reaches the settings file only
  // when the window closes.
  context_.LastOutputFolder = chosen;
  OutputFolderChoice c;
  c.checkedMode = kOutputFixed;
  c.fixedFolder = chosen;
  c.fixedVisible = true;
  ApplyOutputFolderChoice(c);
}

void TRastrelFrm::SetTopmost(QWidget* window, bool on) {
  // When the flag already has the wanted value nothing is done, which spares the window being
  // recreated.
  if (!window || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
  // Changing the flag recreates the native window: put it back where it
  // was, without taking the focus.
  const bool visible = window->isVisible();
  // Position and visibility are read before the flag changes, because setWindowFlag hides a window
  // and it has to be shown again by hand. A window that was hidden stays hidden and gets the flag
  // at its next show.
  const QRect geometry = window->geometry();
  const bool noActivate = window->testAttribute(Qt::WA_ShowWithoutActivating);
  window->setAttribute(Qt::WA_ShowWithoutActivating, true);
  window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (visible) {
    window->setGeometry(geometry);
    window->show();
  }
  // The attribute goes back to its earlier value, so later shows activate the window as before.
  window->setAttribute(Qt::WA_ShowWithoutActivating, noActivate);
}

// The menu item is the one record of the user's wish; code that lowered the window for a while
// calls this to return to it.
void TRastrelFrm::ApplyStayOnTop() { SetTopmost(this, MenuItemStayOnTop->isChecked()); }

void TRastrelFrm::MenuItemManageProjectionsClick() {
  // Out of the top band, so the dialog and the CAD window can come first.
  SetTopmost(this, false);
  if (Hooks.manageCoordinateSystems) Hooks.manageCoordinateSystems(this);
  // Runs as soon as the hook returns, so a hook that returned with its dialog still open would
  // have the window back on top of it.
  ApplyStayOnTop();
}

void TRastrelFrm::MenuItemHelp1Click() {
  // The path is set by ApplyLanguage; before that, or for a language without a guide, the command
  // does nothing.
  if (helpPath_.isEmpty() || !Hooks.openHelp) return;
  if (Hooks.openHelp(helpPath_)) return;
  // No browser on this desktop: the user can still open the guide by hand.
  ShowInfo(Msg(QStringLiteral("HelpNoBrowser"),
               QStringLiteral("Nie znaleziono przeglądarki, która otworzy podręcznik. Podręcznik programu:#13%1"))
               .arg(QDir::toNativeSeparators(helpPath_)));
}

// Switches the whole interface to one language and can be called again at any time. The name is
// stored first, since the choice of dialog texts and the check mark in ListLanguages depend on it.
void TRastrelFrm::ApplyLanguage(const LanguageChoice& language) {
  languageName_ = language.name;
  helpPath_ = HelpGuidePath(language);
  try {
    // Back to the Polish texts first: the new file need not name every
    // text the previous one changed.
    ProgramLanguage().RestoreDesignTexts();
    const QString lng = LanguageFilePath(languageName_);
    // A language without a file clears the name, so the file of the previous language is not
    // applied again.
    ProgramLanguage().LanguageFile = QFileInfo::exists(lng) ? lng : QString();
    ProgramLanguage().Translate();
    if (IsPolish(languageName_)) PolishDialogTexts();
    else StandardDialogTextsAsPlatform();
  } catch (...) {
    // A broken language file leaves the Polish texts.
  }
  // The steps from here on stand outside the try block, so the sizes, the status text and the
  // language list are renewed even when the translation failed.
  FitCommandButtons();
  // This text is put together at run time with the system's name in it, so it is built anew from
  // the context in the new language.
  if (!LabelDrawingCrs->text().isEmpty()) ShowDrawingCrs(context_.DrawingCrs);
  ListLanguages();
}

void TRastrelFrm::ListLanguages() {
  MenuItemLanguage->clear();
  // Clearing the menu deletes its items but not the action groups, which are children of the menu
  // too; without this line one more would remain after each rebuild.
  qDeleteAll(MenuItemLanguage->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly));
  // An action group is exclusive by default, so exactly one language can be checked by clicking.
  auto* group = new QActionGroup(MenuItemLanguage);
  for (const QString& name : InstalledLanguages()) {
    QAction* item = MenuItemLanguage->addAction(name);
    item->setObjectName(QStringLiteral("LanguageItem") + name);
    item->setCheckable(true);
    item->setChecked(name == languageName_);
    group->addAction(item);
    // Later, not inside the item's own signal: switching rebuilds the items.
    connect(item, &QAction::triggered, this,
            [this, name] { QTimer::singleShot(0, this, [this, name] { SwitchLanguage(name); }); });
  }
}

// The choice is stored before it is applied: if the file cannot be written, the interface stays in
// the current language and agrees with what the next start will read.
void TRastrelFrm::SwitchLanguage(const QString& name) {
  if (name == languageName_) return;
  QString why;
  if (!StoreLanguageName(name, &why)) {
    ShowError(Msg(QStringLiteral("LanguageNotStored"), QStringLiteral("Nie można zapisać wyboru języka w pliku %1."))
                  .arg(QDir::toNativeSeparators(LanguagesIniPath())) +
              u'\r' + why);
    ListLanguages();  // the check mark stays on the language in use
    return;
  }
  // The other parts of the choice are read afresh, while the name is taken from the click.
  LanguageChoice choice = ReadLanguageChoice();
  choice.name = name;
  ApplyLanguage(choice);
}

QString TRastrelFrm::DrawingCrsStatus() const { return LabelDrawingCrs->text(); }

// Also called with an empty name when a pick was not recognised. That still leaves a text in the
// label, so a later change of language renews it.
void TRastrelFrm::ShowDrawingCrs(const QString& system) {
  LabelDrawingCrs->setText(
      system.isEmpty() ? Msg(QStringLiteral("DrawingCrsUnknown"), QStringLiteral("Układ rysunku: nie rozpoznano"))
                       : Msg(QStringLiteral("DrawingCrsStatus"), QStringLiteral("Układ rysunku: %1")).arg(system));
}

void TRastrelFrm::MenuItemAboutClick() {
  // Created anew for each opening, so the box follows the language in use without being translated
  // itself.
  TAboutBox box(IsPolish(languageName_), this);
  box.exec();
}

void TRastrelFrm::ShowServiceList() {
  if (Hooks.showServiceList) Hooks.showServiceList(*this);
}

// Writes to ServicesFolder, which FormShow fills in, so it must not be called before the start has
// got that far.
void TRastrelFrm::DownloadServiceDefinitions(const QStringList& names) {
  rastrel::DownloadServiceDefinitions(ServicesFolder, names);
}

void TRastrelFrm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The window is shown more than once, for instance each time SetTopmost changes its flag, but
  // the start may be queued only once.
  if (showQueued_) return;
  showQueued_ = true;
  // Queued, so that the start, which can open dialogs and recreate the native window, runs after
  // the show event has been dealt with.
  QTimer::singleShot(0, this, [this] { FormShow(); });
}

// The language comes first because the later steps show messages and install definitions according
// to it.
void TRastrelFrm::FormShow() {
  if (started_) return;
  started_ = true;

  // Language and help file.
  ApplyLanguage(ReadLanguageChoice());

  // Options.
  const RastrelOptions options = ReadRastrelOptions();
  MenuItemStayOnTop->setChecked(options.stayOnTop);
  // Setting the check does not emit triggered, the signal that applies this option, so it is
  // applied by hand.
  ApplyStayOnTop();
  MenuItemNoDownloadIfExist->setChecked(options.noDownloadIfExist);
  MenuItemNoAttachIfPresent->setChecked(options.noAttachIfPresent);
  MenuItemSaveWordFile->setChecked(options.saveWorldFile);
  MenuItemNorthUp->setChecked(options.northUp);
  MenuItemJoinRasters->setChecked(options.joinRasters);

  // A CAD platform must be chosen, else the program ends.
  if (Hooks.ensurePlatform && !Hooks.ensurePlatform()) {
    // Keeps closeEvent from saving the options and lets changeEvent close the window at a later
    // activation as well. The return below also skips the started hook.
    CloseRequested = true;
    // The window is up by now, so the next activation is this one.
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }

  ServicesFolder = FindServicesFolder();
  // A missing folder is the sign of a first run; once it exists, the installation and the question
  // about coordinate systems are not repeated.
  if (!QFileInfo(ServicesFolder).isDir()) {
    // First run: definitions for the language, then the coordinate systems.
    InstallInitialDefinitions(ServicesFolder, languageName_);
    // The local demo map of scripts/run.sh, also without network access.
    InstallDemoDefinition(ServicesFolder);
    if (!IsPolish(languageName_)) {
      MessageRequest first;
      first.kind = MessageKind::Info;
      first.text = Msg(QStringLiteral("msg0"),
                       QStringLiteral("Rastrel started the first time!#13When you click \"OK\" will display a list of "
                                      "supported coordinate systems.#13In this list, you must select the coordinate "
                                      "systems that you use in your CAD drawings."));
      first.buttons = MessageButtons::OkHelp;
      first.helpContext = 2001;
      // The box closes on every button; "Help" opens the help beside it.
      if (ShowMessage(first) == MessageAnswer::Help) MenuItemHelp1Click();
      MenuItemManageProjectionsClick();
    }
  }

  ActiveServiceName = ReadActiveServiceName();
  const QString activePath = ServiceDefinitionPath(ServicesFolder, ActiveServiceName);
  // The name of a definition that no longer exists is dropped in memory only; the stored setting
  // is left alone here.
  if (ActiveServiceName.isEmpty() || !QFileInfo::exists(activePath)) ActiveServiceName.clear();
  // An empty name names no definition: the commands stay disabled.
  if (!ActiveServiceName.isEmpty()) LoadService(activePath);

  // Turns the stored number and folder back into a choice; SaveOptions makes the number again with
  // OutputFolderModeToStore, so the two conversions must agree.
  ApplyOutputFolderChoice(OutputFolderChoiceFromSettings(options.outputMode, options.outputDefault));
  if (Hooks.started) Hooks.started();
}

void TRastrelFrm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Closing is put off to the event loop, so the window is not closed from within its own change
  // event.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && CloseRequested)
    QTimer::singleShot(0, this, &QWidget::close);
}

void TRastrelFrm::SaveOptions() {
  RastrelOptions o;
  o.stayOnTop = MenuItemStayOnTop->isChecked();
  o.noDownloadIfExist = MenuItemNoDownloadIfExist->isChecked();
  o.noAttachIfPresent = MenuItemNoAttachIfPresent->isChecked();
  o.saveWorldFile = MenuItemSaveWordFile->isChecked();
  o.northUp = MenuItemNorthUp->isChecked();
  o.joinRasters = MenuItemJoinRasters->isChecked();
  o.outputMode = OutputFolderModeToStore(CurrentOutputFolderChoice());
  // Stored whichever mode is checked, so a folder picked once is not lost by closing the program
  // in another mode.
  o.outputDefault = fixedFolder_;
  WriteRastrelOptions(o);
}

void TRastrelFrm::closeEvent(QCloseEvent* event) {
  // Options never read are not written back over the stored ones.
  if (started_ && !CloseRequested) SaveOptions();
  // Called on every close, also when the options were not saved, and before the base class handles
  // the event.
  if (Hooks.shutdownLink) Hooks.shutdownLink();
  QMainWindow::closeEvent(event);
}

}  // namespace rastrel
