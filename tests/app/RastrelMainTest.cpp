/*
 * Drives the main window and the program's dialogs through their own widgets and checks the
 * controls, stored settings, hook calls and messages that result. The MainWindow fixture prepares
 * a program folder and the process-wide language, message and path state, and Start() builds a
 * window whose hooks record into the fixture instead of opening dialogs. Settings, language files
 * and services meant for start-up must be written before Start(), since the window reads them
 * there. EveryWindow then shows the other forms in the language that Start() loaded, and
 * ShownTexts collects their texts for the checks on language and number format.
 */
#include "app/RastrelMain.h"
#include "cadlink/Detection.h"
#include "cadlink/SettingsModel.h"
#include "cadlink/WaitModel.h"
#include "cadlink/Zentrio.h"
#include "cadlink/gui/LinkDialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <memory>

#include "app/AboutBox.h"
#include "services/AcceptSvrLicense.h"
#include "services/FindText.h"
#include "services/OnlineDefinitionsDlg.h"
#include "services/ServerList.h"
#include "services/ServiceProps.h"
#include "gui/Lang.h"
#include "base/Messages.h"
#include "base/Settings.h"
#include "acquisition/MemoInfo.h"
#include "crs/Projections.h"
#include "crs/TransformEngine.h"
#include "platform/IniFile.h"
#include "platform/SpecialFolders.h"
#include "services/AddServiceDlg1.h"
#include "services/AddWmtsServiceDlg.h"
#include "services/AddWmtsServiceModel.h"
#include "widgets/ColorPicker.h"
#include "widgets/ValEdit.h"
#include "tests/services/ServiceTestSupport.h"
#include "tests/support/TestEnv.h"

using namespace rastrel;

namespace {

// The window's controls, found by the names the language files use.
template <typename T>
T* Control(TRastrelFrm& w, const char* name) {
  // An object of that name but of another type counts as not found. The name is printed because
  // callers use the result at once, and a bare null would not say which control was meant.
  T* found = w.findChild<T*>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}
QToolButton* Button(TRastrelFrm& w, const char* name) { return Control<QToolButton>(w, name); }
QAction* Item(TRastrelFrm& w, const char* name) { return Control<QAction>(w, name); }
QMenu* Menu(TRastrelFrm& w, const char* name) { return Control<QMenu>(w, name); }

// The program's main window among the top-level windows, else null.
TRastrelFrm* RastrelFrm() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<TRastrelFrm*>(top)) return window;
  return nullptr;
}

class MainWindow : public ::testing::Test {
 protected:
  // The per-user services folder is deleted and not made again, so a test begins as the program's
  // first run unless it writes services itself, mostly through MakeServices(). The program's ini
  // file is removed too, which leaves every option at its default until a test writes a setting.
  void SetUp() override {
    programDir_ = test::MakeTempFolder("prog");
    SetProgramPathForTesting(programDir_ + "/rastrel");
    QFile::remove(ProgramIniPath());
    perUserServices_ = SpecialFolderPath(SpecialFolder::AppData) + "/Vorn/Rastrel/Services/";
    QDir(perUserServices_).removeRecursively();
    test::InstallTestCatalogue();
    ProgramLanguage().LanguageFile.clear();
    InstallProgramMessageTranslator();
    // Messages are recorded and answered with Ok at once, so no box waits for a click and a test
    // can check what the user would have been told, or that nothing was said.
    previous_ = SetMessagePresenter([this](const MessageRequest& r) {
      messages_.push_back(r);
      return MessageAnswer::Ok;
    });
    // No support server answers unless a test sets one up.
    WriteSetting("Setup", "SupportServer", "127.0.0.1:9");
  }
  // The presenter set in SetUp captures this fixture, so it has to be replaced before the fixture
  // is destroyed; a later message would otherwise call into a dead object. The other three are
  // process-wide as well and would leak into the next test.
  void TearDown() override {
    SetMessagePresenter(previous_);
    SetMessageTranslator({});
    ProgramLanguage().LanguageFile.clear();
    SetProgramPathForTesting({});
  }

  // A window with the test's hooks, shown and through its start-up.
  std::unique_ptr<TRastrelFrm> Start() {
    auto w = std::make_unique<TRastrelFrm>();
    w->Hooks.manageCoordinateSystems = [this](QWidget*) { ++coordinateDialogs_; };
    // The answer is read when the browser is asked for, so a test may change browseAnswer_ after
    // Start(). An empty answer means that the user cancelled.
    w->Hooks.browseFolder = [this](const QString& title, const QString&) {
      browseTitles_ << title;
      return browseAnswer_;
    };
    w->Hooks.openHelp = [this](const QString& path) {
      openedHelp_ << path;
      return browserFound_;
    };
    // Copied here, so platformChosen_ must be set before Start() and a later change does not reach
    // this window. The browser hooks above read their fields through this and do follow later
    // changes.
    const bool chosen = platformChosen_;
    w->Hooks.ensurePlatform = [chosen] { return chosen; };
    w->show();
    // Showing the window does not finish its start-up; the rest runs from the event loop. The
    // bound of 20 rounds turns a start that never completes into a failed check instead of a hang.
    for (int i = 0; i < 20 && !w->Started(); ++i) QApplication::processEvents();
    EXPECT_TRUE(w->Started());
    return w;
  }

  // An existing services folder with the worked examples.
  void MakeServices() {
    // One tile service (OSM) and one WMS service (Orto), because the commands they allow differ.
    // Their presence also keeps the window out of its first-run path, which would fetch
    // definitions or show a message.
    test::WriteFileBytes(perUserServices_ + "OSM.ini", test::TmsDefinition());
    test::WriteFileBytes(perUserServices_ + "Orto.ini", test::WmsDefinition());
  }

  static QString Setting(const char* section, const char* key) {
    return IniReadString(ProgramIniPath(), section, key, "<none>");
  }

  QString programDir_, perUserServices_;
  MessagePresenter previous_;
  std::vector<MessageRequest> messages_;
  int coordinateDialogs_ = 0;
  QString browseAnswer_;
  QStringList browseTitles_, openedHelp_;
  bool platformChosen_ = true;
  bool browserFound_ = true;
};

// Services exist here but no active one is stored, so this is the state before the user has chosen
// a map. The ini file holds no options either, so the checks on the menu items also pin down the
// defaults.
TEST_F(MainWindow, WithoutServiceOnlyTheAcquisitionCommandsAreDisabled) {
  MakeServices();
  auto w = Start();
  EXPECT_EQ(w->objectName(), "RastrelFrm");
  EXPECT_EQ(w->windowTitle(), "Rastrel v1.2.6");
  EXPECT_TRUE(Button(*w, "ButtonSvrLst")->isEnabled());
  EXPECT_FALSE(Button(*w, "ButtonGetByPoint")->isEnabled());
  EXPECT_FALSE(Button(*w, "ButtonGetByRect")->isEnabled());
  EXPECT_FALSE(Item(*w, "MenuItemGetByPoint")->isEnabled());
  EXPECT_FALSE(Item(*w, "MenuItemGetByRect")->isEnabled());
  EXPECT_FALSE(Item(*w, "MenuItemGetByRectSingle")->isEnabled());
  for (QAction* a : {Item(*w, "MenuItemSvrLst"), Item(*w, "MenuItemClose"), Item(*w, "MenuItemOutputFolderBrowse"), Item(*w, "MenuItemManageProjections"),
                     Item(*w, "MenuItemCadSetup"), Item(*w, "MenuItemStayOnTop"), Item(*w, "MenuItemHelp1"), Item(*w, "MenuItemCheckUpdates"),
                     Item(*w, "MenuItemAbout")})
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_TRUE(Item(*w, "MenuItemNoDownloadIfExist")->isChecked());
  EXPECT_TRUE(Item(*w, "MenuItemNoAttachIfPresent")->isChecked());
  EXPECT_FALSE(Item(*w, "MenuItemSaveWordFile")->isChecked());
  EXPECT_FALSE(Item(*w, "MenuItemStayOnTop")->isChecked());
  EXPECT_TRUE(Item(*w, "MenuItemOutputFolderTheSameAsDesign")->isChecked());
  // The entry for a fixed folder stays hidden until there is a folder to show in it.
  EXPECT_FALSE(Item(*w, "MenuItemOutputFolderFixed")->isVisible());
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(coordinateDialogs_, 0);
  EXPECT_TRUE(AutoAngles());
}

TEST_F(MainWindow, ControlsCarryTheirNamesCaptionsAndHints) {
  // The window is never shown, so it does not go through start-up and no language file is applied:
  // these are the built-in Polish texts, which also serve as the fallback.
  TRastrelFrm w;
  const std::pair<const char*, const char*> captions[] = {
      {"ButtonSvrLst", "&Wybór map"},
      {"ButtonGetByPoint", "&Pojedynczo"},
      {"ButtonGetByRect", "W&iele"},
      {"MenuItemSvrLst", "&Wybór map..."},
      {"MenuItemGetByPoint", "Pobierz kafelki &pojedynczo"},
      {"MenuItemGetByRect", "Pobierz &wiele kafelków"},
      {"MenuItemGetByRectSingle", "Pobierz &jeden duży raster"},
      {"MenuItemClose", "&Zamknij"},
      {"MenuItemOutputFolderTheSameAsDesign", "&Taki sam jak plik rysunkowy"},
      {"MenuItemOutputFolderAsk", "&Pytaj za każdym razem"},
      {"MenuItemOutputFolderBrowse", "&Wybierz..."},
      {"MenuItemOutputFolderFixed", "()"},
      {"MenuItemNoDownloadIfExist", "&Nie pobieraj rastrów jeśli są już pobrane"},
      {"MenuItemNoAttachIfPresent", "N&ie podłączaj rastrów jeśli są już podłączone"},
      {"MenuItemSaveWordFile", "Zapisuj georeferencje (&world file, potrzebne programom GIS)"},
      {"MenuItemNorthUp", "Rastry &północą do góry"},
      {"MenuItemJoinRasters", "Scal &rastry w jeden plik"},
      {"MenuItemManageProjections", "&Zarządzaj układami współrzędnych..."},
      {"MenuItemCadSetup", "&Ustawienia CAD..."},
      {"MenuItemStayOnTop", "&Zawsze na wierzchu"},
      {"MenuItemHelp1", "&Pomoc"},
      {"MenuItemCheckUpdates", "&Sprawdź aktualizacje..."},
      {"MenuItemAbout", "&O programie..."},
      {"MenuItemFile", "&Plik"},
      {"MenuItemOptions", "&Opcje"},
      {"MenuItemOutputFolder", "&Folder docelowy"},
      {"MenuItemView", "&Widok"},
      {"MenuItemHelp", "Po&moc"},
  };
  for (auto [name, caption] : captions) {
    QObject* o = w.findChild<QObject*>(name);
    ASSERT_NE(o, nullptr) << name;
    // The text is read through the "Caption" name and not through text() or title(), so one loop
    // serves buttons, menu items and menus alike.
    EXPECT_EQ(TranslatedPropertyText(o, "Caption"), QString::fromUtf8(caption)) << name;
  }
  EXPECT_EQ(Button(w, "ButtonSvrLst")->toolTip(), "Wybór serwera map z listy");
  EXPECT_EQ(Button(w, "ButtonGetByPoint")->toolTip(), "Pobieranie pojedynczych kafelków poprzez klikanie punktów na rysunku");
  EXPECT_EQ(Button(w, "ButtonGetByRect")->toolTip(), "Pobieranie wielu kafelków poprzez wskazanie prostokątnego obszar'u");
  // 72 x 45 each, wider where the caption needs it.
  EXPECT_EQ(Button(w, "ButtonGetByRect")->size(), QSize(72, 45));
  for (const char* name : {"ButtonSvrLst", "ButtonGetByPoint", "ButtonGetByRect"}) {
    EXPECT_GE(Button(w, name)->width(), 72) << name;
    EXPECT_GE(Button(w, name)->width(), Button(w, name)->sizeHint().width()) << name;
  }
  EXPECT_GE(w.centralWidget()->width(), 225);
  EXPECT_EQ(w.centralWidget()->height(), 45);
}

// The settings written here differ from the defaults, for instance StayOnTop is on and the folder
// mode is 2 instead of 0, so an option that was not read would show up.
TEST_F(MainWindow, OptionsAreReadWhenShownAndWrittenWhenClosed) {
  MakeServices();
  const QString fixed = test::MakeTempFolder("fixed");
  WriteSettingBool("Setup", "StayOnTop", true);
  WriteSettingBool("Setup", "MenuItemNoDownloadIfExist", false);
  WriteSettingBool("Setup", "MenuItemNoAttachIfPresent", false);
  WriteSettingBool("Setup", "MenuItemSaveWordFile", true);
  WriteSettingBool("Setup", "MenuItemNorthUp", true);
  WriteSettingBool("Setup", "MenuItemJoinRasters", true);
  // The stored mode follows the menu: 0 is the drawing's folder, 1 asks each time and 2 is the
  // fixed folder, whose path is kept under "Default".
  WriteSettingInt("OutputFolder", "Mode", 2);
  WriteSetting("OutputFolder", "Default", fixed);
  {
    auto w = Start();
    EXPECT_TRUE(Item(*w, "MenuItemStayOnTop")->isChecked());
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(Item(*w, "MenuItemNoDownloadIfExist")->isChecked());
    EXPECT_FALSE(Item(*w, "MenuItemNoAttachIfPresent")->isChecked());
    EXPECT_TRUE(Item(*w, "MenuItemSaveWordFile")->isChecked());
    EXPECT_TRUE(Item(*w, "MenuItemNorthUp")->isChecked());
    EXPECT_TRUE(w->Context().NorthUpRasters);
    EXPECT_TRUE(Item(*w, "MenuItemJoinRasters")->isChecked());
    EXPECT_TRUE(w->Context().JoinRasters);
    EXPECT_TRUE(Item(*w, "MenuItemOutputFolderFixed")->isChecked());
    EXPECT_TRUE(Item(*w, "MenuItemOutputFolderFixed")->isVisible());
    EXPECT_EQ(Item(*w, "MenuItemOutputFolderFixed")->text(), fixed);

    // Nothing is written before the window closes.
    Item(*w, "MenuItemStayOnTop")->trigger();
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    Item(*w, "MenuItemSaveWordFile")->trigger();
    Item(*w, "MenuItemNorthUp")->trigger();
    EXPECT_FALSE(w->Context().NorthUpRasters);
    Item(*w, "MenuItemJoinRasters")->trigger();
    EXPECT_FALSE(w->Context().JoinRasters);
    Item(*w, "MenuItemOutputFolderAsk")->trigger();
    EXPECT_FALSE(Item(*w, "MenuItemOutputFolderFixed")->isChecked());
    EXPECT_FALSE(Item(*w, "MenuItemOutputFolderTheSameAsDesign")->isChecked());
    // The window has already left the top band, yet the file still holds the old value: a change
    // acts on the window at once and reaches the ini file on close.
    EXPECT_EQ(Setting("Setup", "StayOnTop"), "1");
    w->close();
  }
  EXPECT_EQ(Setting("Setup", "StayOnTop"), "0");
  // This option was not touched while the window was open, so it has to come back as it was read
  // and not as its default, which is on.
  EXPECT_EQ(Setting("Setup", "MenuItemNoDownloadIfExist"), "0");
  EXPECT_EQ(Setting("Setup", "MenuItemNoAttachIfPresent"), "0");
  EXPECT_EQ(Setting("Setup", "MenuItemSaveWordFile"), "0");
  EXPECT_EQ(Setting("Setup", "MenuItemNorthUp"), "0");
  EXPECT_EQ(Setting("Setup", "MenuItemJoinRasters"), "0");
  EXPECT_EQ(Setting("OutputFolder", "Mode"), "1");
  // The fixed folder stays stored although the mode is now 1, so it is not lost when the user
  // picks another mode.
  EXPECT_EQ(Setting("OutputFolder", "Default"), fixed);
}

TEST_F(MainWindow, ContextFollowsTheOptionsAndCarriesTheTopmostBand) {
  MakeServices();
  const QString fixed = test::MakeTempFolder("fixed");
  WriteSettingBool("Setup", "StayOnTop", true);
  WriteSettingBool("Setup", "MenuItemNoDownloadIfExist", false);
  WriteSettingInt("OutputFolder", "Mode", 2);
  WriteSetting("OutputFolder", "Default", fixed);
  auto w = Start();
  // A reference to the window's own context, so the checks after each trigger see what a running
  // workflow would see, without fetching it again.
  TWorkflowContext& c = w->Context();
  EXPECT_TRUE(c.StayOnTop);
  EXPECT_FALSE(c.NoDownloadIfExist);
  EXPECT_TRUE(c.NoAttachIfPresent);
  EXPECT_FALSE(c.SaveWorldFile);
  EXPECT_EQ(c.OutputFolder.checkedMode, kOutputFixed);
  EXPECT_EQ(c.OutputFolder.fixedFolder, fixed);

  // Triggering a checkable item flips it: this one goes from its default on to off, and the next
  // from off to on.
  Item(*w, "MenuItemNoAttachIfPresent")->trigger();
  Item(*w, "MenuItemSaveWordFile")->trigger();
  Item(*w, "MenuItemOutputFolderAsk")->trigger();
  EXPECT_FALSE(c.NoAttachIfPresent);
  EXPECT_TRUE(c.SaveWorldFile);
  EXPECT_EQ(c.OutputFolder.checkedMode, kOutputAsk);

  // A workflow leaves the band and puts it back as the option says.
  c.LeaveTopmost();
  EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  c.RestoreTopmost();
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  Item(*w, "MenuItemStayOnTop")->trigger();
  EXPECT_FALSE(c.StayOnTop);

  // The workflows resolve the folder through the context and the window's browser.
  browseAnswer_ = test::MakeTempFolder("asked");
  QString folder;
  // The mode was set to ask above, so this goes through the context to the browseFolder hook and
  // returns browseAnswer_. The result is also remembered as LastOutputFolder.
  ASSERT_TRUE(ResolveOutputFolder(c, &folder));
  EXPECT_EQ(folder, browseAnswer_);
  EXPECT_EQ(c.LastOutputFolder, browseAnswer_);
}

TEST_F(MainWindow, FixedModeWithVanishedFolderFallsBackToTheDrawingsFolder) {
  MakeServices();
  const QString gone = test::MakeTempFolder("gone");
  // Made and then deleted, which leaves a well-formed path that no longer exists.
  QDir(gone).removeRecursively();
  WriteSettingInt("OutputFolder", "Mode", 2);
  WriteSetting("OutputFolder", "Default", gone);
  auto w = Start();
  EXPECT_FALSE(Item(*w, "MenuItemOutputFolderFixed")->isVisible());
  EXPECT_FALSE(Item(*w, "MenuItemOutputFolderFixed")->isChecked());
  EXPECT_TRUE(Item(*w, "MenuItemOutputFolderTheSameAsDesign")->isChecked());
  w->close();
  // The fallback is what gets stored as the mode, while the path is written back unchanged even
  // though its folder is gone.
  EXPECT_EQ(Setting("OutputFolder", "Mode"), "0");
  EXPECT_EQ(Setting("OutputFolder", "Default"), gone);
}

// A mode outside 0 to 2 matches no menu item, so none is checked, and resolving the folder falls
// back to asking.
TEST_F(MainWindow, UnknownModeChecksNothingAndEveryAcquisitionAsks) {
  MakeServices();
  WriteSettingInt("OutputFolder", "Mode", 5);
  auto w = Start();
  EXPECT_FALSE(Item(*w, "MenuItemOutputFolderTheSameAsDesign")->isChecked());
  EXPECT_FALSE(Item(*w, "MenuItemOutputFolderAsk")->isChecked());
  EXPECT_FALSE(Item(*w, "MenuItemOutputFolderFixed")->isChecked());
  browseAnswer_ = test::MakeTempFolder("chosen");
  QString folder;
  EXPECT_TRUE(w->ResolveOutputFolder(&folder));
  // The second call has to ask again: the first answer is kept in LastOutputFolder but does not
  // replace the question, hence two browser titles below.
  EXPECT_TRUE(w->ResolveOutputFolder(&folder));
  EXPECT_EQ(browseTitles_, QStringList({"Gdzie zapisywać rastry?", "Gdzie zapisywać rastry?"}));
  EXPECT_EQ(folder, browseAnswer_);
  EXPECT_EQ(w->Context().LastOutputFolder, browseAnswer_);
  w->close();
  // With nothing checked, closing stores 0 and not the 5 that was read, so the next start comes up
  // with a valid mode.
  EXPECT_EQ(Setting("OutputFolder", "Mode"), "0");
}

TEST_F(MainWindow, ChoosingTheFixedFolderChecksItAndKeepsAmpersandsLiteral) {
  MakeServices();
  auto w = Start();
  // In a Qt menu text a single ampersand marks the access key, so a path shown there needs care.
  // FixedOutputFolder() must give back "A&B" exactly as the browser returned it, or files would go
  // to another folder.
  browseAnswer_ = test::MakeTempFolder("A&B");
  Item(*w, "MenuItemOutputFolderBrowse")->trigger();
  EXPECT_EQ(browseTitles_, QStringList({"Gdzie zapisywać rastry?"}));
  EXPECT_TRUE(Item(*w, "MenuItemOutputFolderFixed")->isVisible());
  EXPECT_TRUE(Item(*w, "MenuItemOutputFolderFixed")->isChecked());
  EXPECT_FALSE(Item(*w, "MenuItemOutputFolderTheSameAsDesign")->isChecked());
  EXPECT_EQ(w->FixedOutputFolder(), browseAnswer_);
  EXPECT_EQ(w->Context().LastOutputFolder, browseAnswer_);
  QString folder;
  ASSERT_TRUE(w->ResolveOutputFolder(&folder));
  EXPECT_EQ(folder, browseAnswer_);

  // Cancelling the browser changes nothing.
  const QString before = browseAnswer_;
  browseAnswer_.clear();
  // The ask mode is chosen first so that a cancelled browser which still checked the fixed folder
  // would be noticed.
  Item(*w, "MenuItemOutputFolderAsk")->trigger();
  Item(*w, "MenuItemOutputFolderBrowse")->trigger();
  EXPECT_TRUE(Item(*w, "MenuItemOutputFolderAsk")->isChecked());
  EXPECT_EQ(w->FixedOutputFolder(), before);
  w->close();
  EXPECT_EQ(Setting("OutputFolder", "Default"), before);
}

TEST_F(MainWindow, LoadServiceEnablesCommandsByKindAndNamesTheService) {
  MakeServices();
  auto w = Start();
  ASSERT_TRUE(w->LoadService(perUserServices_ + "OSM.ini"));
  // The tile size of the OSM example is not a round number, so it is compared to three decimals.
  // Orto's size is stored as 500,000 with a decimal comma and must read as exactly 500 below.
  EXPECT_NEAR(w->Context().ActiveService.TileSizeX, 305.748, 0.0005);
  EXPECT_TRUE(Button(*w, "ButtonGetByPoint")->isEnabled());
  EXPECT_TRUE(Button(*w, "ButtonGetByRect")->isEnabled());
  EXPECT_TRUE(Item(*w, "MenuItemGetByPoint")->isEnabled());
  EXPECT_TRUE(Item(*w, "MenuItemGetByRect")->isEnabled());
  // A single large raster is offered for a WMS service alone. OSM is a tile service, so the
  // command stays disabled here and becomes enabled once Orto is loaded.
  EXPECT_FALSE(Item(*w, "MenuItemGetByRectSingle")->isEnabled());
  EXPECT_EQ(w->windowTitle(), "Rastrel v1.2.6 [OSM]");
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Rastrel v1.2.6 [OSM]");

  ASSERT_TRUE(w->LoadService(perUserServices_ + "Orto.ini"));
  EXPECT_DOUBLE_EQ(w->Context().ActiveService.TileSizeX, 500);
  EXPECT_TRUE(Item(*w, "MenuItemGetByRectSingle")->isEnabled());
  EXPECT_EQ(w->windowTitle(), "Rastrel v1.2.6 [Orto]");
}

TEST_F(MainWindow, InvalidDefinitionKeepsTheActiveServiceAndTheWindowAsTheyWere) {
  MakeServices();
  QByteArray bad = test::WmsDefinition();
  // The size is the one thing broken in an otherwise good definition. Should the example's text
  // change, the replacement would find nothing, the file would load and the check on Bad.ini would
  // fail.
  bad.replace("SizeX=500,000", "SizeX=abc");
  test::WriteFileBytes(perUserServices_ + "Bad.ini", bad);
  auto w = Start();
  // A good service is loaded first so that there is something to keep. It is a tile service while
  // Bad.ini is a WMS one, so a half-applied load would show as an enabled single-raster command.
  ASSERT_TRUE(w->LoadService(perUserServices_ + "OSM.ini"));
  EXPECT_FALSE(w->LoadService(perUserServices_ + "Bad.ini"));
  EXPECT_FALSE(w->LoadService(perUserServices_ + "Missing.ini"));
  EXPECT_EQ(w->Context().ActiveService.ServerUrl, "http://tiles.example/$z/$x/$y.png");
  EXPECT_NEAR(w->Context().ActiveService.TileSizeX, 305.748, 0.0005);
  EXPECT_FALSE(Item(*w, "MenuItemGetByRectSingle")->isEnabled());
  EXPECT_TRUE(Button(*w, "ButtonGetByRect")->isEnabled());
  EXPECT_EQ(w->windowTitle(), "Rastrel v1.2.6 [OSM]");
  // LoadService reports failure by its return value and shows no message of its own.
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindow, StoredActiveServiceIsLoadedAtStart) {
  MakeServices();
  // Services are stored by name, without folder or extension: "Orto" is looked up as Orto.ini in
  // the services folder.
  WriteSetting("Setup", "ActiveSvrCfgFile", "Orto");
  auto w = Start();
  EXPECT_EQ(w->ActiveServiceName, "Orto");
  EXPECT_EQ(w->ServicesFolder, perUserServices_);
  EXPECT_TRUE(Item(*w, "MenuItemGetByRectSingle")->isEnabled());
  EXPECT_EQ(w->windowTitle(), "Rastrel v1.2.6 [Orto]");
}

TEST_F(MainWindow, StoredServiceThatIsGoneLeavesTheCommandsDisabledSilently) {
  MakeServices();
  WriteSetting("Setup", "ActiveSvrCfgFile", "Gone");
  auto w = Start();
  // A stored name with no file behind it is dropped, so the window does not go on claiming an
  // active service.
  EXPECT_EQ(w->ActiveServiceName, "");
  EXPECT_FALSE(Button(*w, "ButtonGetByPoint")->isEnabled());
  EXPECT_TRUE(messages_.empty());
}

// The per-user folder exists as well, with two services in it, so this shows that SvrCfg in the
// program's folder takes precedence over it. The folder path ends in a slash, as a file name is
// appended to it directly.
TEST_F(MainWindow, SvrCfgBesideTheProgramIsTheServicesFolder) {
  MakeServices();
  test::WriteFileBytes(programDir_ + "/SvrCfg/Local.ini", test::WmsDefinition());
  WriteSetting("Setup", "ActiveSvrCfgFile", "Local");
  auto w = Start();
  EXPECT_EQ(w->ServicesFolder, programDir_ + "/SvrCfg/");
  EXPECT_EQ(w->windowTitle(), "Rastrel v1.2.6 [Local]");
}

// No services are made, so the window takes its first-run path. The list file names one service
// per line, and each name is fetched with the extension .in_ and saved as .ini: OSM becomes
// WmsList1/OSM.in_ and then OSM.ini.
TEST_F(MainWindow, FirstRunInPolishFetchesTheInitialDefinitionsWithoutAsking) {
  const QString server = test::MakeTempFolder("server");
  test::WriteFileBytes(server + "/support/rastrel/WmsList1Init.Polski.lst", "OSM\r\nOrto\r\n");
  test::WriteFileBytes(server + "/support/rastrel/WmsList1/OSM.in_", test::TmsDefinition());
  test::WriteFileBytes(server + "/support/rastrel/WmsList1/Orto.in_", test::WmsDefinition());
  test::LoopbackHttpServer http(server);
  ASSERT_FALSE(http.Host().isEmpty());
  // Replaces the address set in SetUp, where nothing answers. It has to be stored before Start(),
  // because the download is part of start-up.
  WriteSetting("Setup", "SupportServer", http.Host());
  auto w = Start();
  EXPECT_TRUE(QFile::exists(perUserServices_ + "OSM.ini"));
  EXPECT_TRUE(QFile::exists(perUserServices_ + "Orto.ini"));
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(coordinateDialogs_, 0);
}

TEST_F(MainWindow, FirstRunInAnotherLanguageWithoutNetworkAsksForSystemsAndRepeats) {
  test::WriteFileBytes(programDir_ + "/Languages.ini", "[Language]\r\nName=English\r\n");
  // The first run leaves no services folder behind when nothing could be fetched, so the second
  // start is a first run again. Messages and dialogs add up across the loop, which is why both
  // counts must equal run.
  for (int run = 1; run <= 2; ++run) {
    auto w = Start();
    ASSERT_EQ(messages_.size(), size_t(run));
    const MessageRequest& m = messages_.back();
    EXPECT_EQ(m.kind, MessageKind::Info);
    EXPECT_EQ(m.buttons, MessageButtons::OkHelp);
    EXPECT_EQ(m.helpContext, 2001);
    // English.lng is not copied in this test, so this English text does not depend on the language
    // file being there.
    EXPECT_TRUE(m.text.startsWith("Rastrel started the first time!\rWhen you click \"OK\"")) << m.text.toStdString();
    EXPECT_EQ(coordinateDialogs_, run);
    EXPECT_FALSE(QFileInfo::exists(perUserServices_));
    w->close();
  }
}

TEST_F(MainWindow, NoPlatformClosesTheWindowWithoutWritingOptions) {
  MakeServices();
  platformChosen_ = false;
  auto w = Start();
  // The refusal only asks for the close; the window itself disappears later from the event loop,
  // which the bounded loop below waits for.
  EXPECT_TRUE(w->CloseRequested);
  for (int i = 0; i < 20 && w->isVisible(); ++i) QApplication::processEvents();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(Setting("OutputFolder", "Mode"), "<none>");
}

TEST_F(MainWindow, TranslatedFromTheLanguageFileWhenShown) {
  MakeServices();
  // Two files are needed: Languages.ini names the language and English.lng, found by that name in
  // the program's folder, holds the texts.
  test::WriteFileBytes(programDir_ + "/Languages.ini", "[Language]\r\nName=English\r\n");
  QFile::copy(test::SourceDir() + "/data/English.lng", programDir_ + "/English.lng");
  auto w = Start();
  EXPECT_EQ(Button(*w, "ButtonSvrLst")->text(), "&Maps");
  // The translated captions fit their 72-pixel buttons.
  for (const char* name : {"ButtonSvrLst", "ButtonGetByPoint", "ButtonGetByRect"}) {
    QToolButton* b = Button(*w, name);
    EXPECT_LE(b->sizeHint().width(), b->width()) << name << ": " << b->text().toStdString();
  }
  EXPECT_EQ(Button(*w, "ButtonGetByRect")->toolTip(), "Download many tiles by picking a rectangular area");
  EXPECT_EQ(Menu(*w, "MenuItemFile")->title(), "&File");
  EXPECT_EQ(Item(*w, "MenuItemStayOnTop")->text(), "&Always on top");
  // The second argument is the built-in Polish text, which is what comes back when no language
  // file is active. The key alone selects the translation.
  EXPECT_EQ(Msg("msg7", "Gdzie zapisywać rastry?"), "Where to save the rasters?");
}

TEST_F(MainWindow, EnglishFileCoversEveryControlAndNamesOnlyExistingOnes) {
  // Every form of the program, alive at once, as when each is shown.
  TRastrelFrm w;
  TAboutBox about(false);
  TProjectionsFrm projections;
  TMemoInfoFrm memoInfo;
  TAddServiceDlgFrm1 wizard;
  // The CAD link's dialogs.
  ztSetAllowedPlatforms(DefaultAllowedPlatforms());
  TZentriocplModel cplModel(true);
  TZentriocplFrm cpl(cplModel);
  TWaitModel waitModel({});
  TWaitFrm wait(waitModel);
  TZentriodetectModel detectModel;
  TZentriodetectFrm detect(detectModel);
  // The detection form works from a timer; it is stopped so that nothing is detected while the
  // test just looks at captions.
  detect.Timer->stop();
  TZentrioselectFrm select({});
  TZentriorunerrFrm runErr;
  TServerListFrm serverList(TServiceCatalogueContext{});
  TWmsPropsFrm wmsProps(test::MakeTempFolder("svc"), {});
  TTmsPropsFrm tmsProps(test::MakeTempFolder("svc"), {});
  TWmtsPropsFrm wmtsProps(test::MakeTempFolder("svc"), {});
  TAddWmtsServiceDlgFrm wmtsWizard;
  TInetServerListFrm onlineList({}, {});
  TAcceptSvrLicenseFrm terms("https://host/terms");
  TFindFrm find(nullptr);
  // A separate language object is used, so the program's own one keeps its state and the callback
  // counts this translation alone.
  TLanguage language;
  language.LanguageFile = test::SourceDir() + "/data/English.lng";
  QSet<QObject*> translated;
  int applied = 0;
  // Called for each text that is applied to a control. The text itself is left as it is; just the
  // control and the count are noted.
  language.OnTranslate = [&](TLanguage&, QObject* o, const QString&, const QString&, QString&) {
    translated << o;
    ++applied;
  };
  language.Translate();
  IniFile lng(language.LanguageFile);
  ASSERT_TRUE(lng.Load());
  // A key that names no live control is not applied, so the count falls short of the number of
  // keys. That is why every form has to be alive at this point: leaving one out makes its keys
  // look wrong.
  EXPECT_EQ(applied, lng.Keys("Translations").size()) << "every key names a live control";
  const QList<QWidget*> forms{&w, &projections, &memoInfo, &wizard, &cpl, &wait, &detect, &select, &runErr};
  for (QWidget* form : forms)
    for (QObject* o : form->findChildren<QObject*>()) {
      const QString name = o->objectName();
      // The fixed-folder item is exempt because it shows a path, which has no translation.
      if ((name.startsWith("Button") || name.startsWith("MenuItem")) && name != "MenuItemOutputFolderFixed") {
        EXPECT_TRUE(translated.contains(o)) << name.toStdString();
      }
    }
  // The catalogue's windows: every caption, label, button and choice.
  const QList<QWidget*> catalogue{&serverList, &wmsProps, &tmsProps, &wmtsProps, &wmtsWizard, &onlineList, &terms, &find};
  const QRegularExpression captioned(QStringLiteral("^(Label|Btn|BitBtn|Button|MenuItem|CheckBox|Radio|GroupBox)"));
  for (QWidget* form : catalogue) {
    EXPECT_TRUE(translated.contains(form)) << form->objectName().toStdString();
    for (QObject* o : form->findChildren<QObject*>())
      if (captioned.match(o->objectName()).hasMatch()) {
        EXPECT_TRUE(translated.contains(o)) << form->objectName().toStdString() << "." << o->objectName().toStdString();
      }
  }
}

// Every message the program's code looks up by key has its English text.
TEST(EnglishLanguageFile, HasEveryMessageKeyTheCodeUses) {
  IniFile lng(test::SourceDir() + "/data/English.lng");
  ASSERT_TRUE(lng.Load());
  QSet<QString> known;
  // Keys are lower-cased here and at the lookup, so a difference in case between the code and the
  // file does not count as missing.
  for (const QString& k : lng.Keys("Messages")) known << k.toLower();
  // Whole files are searched, and \s* spans line breaks, so a call whose key stands on the next
  // line is found too. The key has to be a QStringLiteral; a key built at run time cannot be
  // checked this way.
  const QRegularExpression call(QStringLiteral("Msg\\(\\s*QStringLiteral\\(\"([A-Za-z0-9_]+)\""));
  int found = 0;
  // A new source folder has to be added here by hand, since messages in a folder that is not
  // listed go unchecked.
  for (const char* dir : {"app", "base", "gui", "services", "acquisition", "crs", "raster", "imaging", "widgets", "cadlink", "placement"}) {
    QDirIterator it(test::SourceDir() + "/" + dir, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString text = QString::fromUtf8(test::ReadFileBytes(path));
      for (auto m = call.globalMatch(text); m.hasNext();) {
        const QString key = m.next().captured(1);
        ++found;
        EXPECT_TRUE(known.contains(key.toLower())) << key.toStdString() << " used in " << path.toStdString();
      }
    }
  }
  // Without this, a pattern that no longer matched the code would let the test pass with nothing
  // checked.
  EXPECT_GT(found, 0);
}

TEST_F(MainWindow, HelpOpensTheHtmlStandInOrNothing) {
  MakeServices();
  {
    auto w = Start();
    // With no guide in the program's folder the path is empty, and the command then does not call
    // the browser hook at all.
    EXPECT_EQ(w->HelpPath(), "");
    Item(*w, "MenuItemHelp1")->trigger();
    EXPECT_TRUE(openedHelp_.isEmpty());
  }
  test::WriteFileBytes(programDir_ + "/Rastrel.html", "<html></html>");
  auto w = Start();
  Item(*w, "MenuItemHelp1")->trigger();
  EXPECT_EQ(openedHelp_, QStringList({programDir_ + "/Rastrel.html"}));
}

TEST_F(MainWindow, CoordinateSystemsDialogRunsOutOfTheTopBandAndTheBandComesBack) {
  MakeServices();
  WriteSettingBool("Setup", "StayOnTop", true);
  auto w = Start();
  // Starts as true so that the test fails if the hook is never called.
  bool topDuringDialog = true;
  w->Hooks.manageCoordinateSystems = [&](QWidget* owner) {
    topDuringDialog = owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  };
  Item(*w, "MenuItemManageProjections")->trigger();
  EXPECT_FALSE(topDuringDialog);
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // Changing a window's flags hides it in Qt, so it must be shown again after each change; without
  // that the window would be gone once the dialog closed.
  EXPECT_TRUE(w->isVisible());
}

TEST_F(MainWindow, CoordinateSystemsCommandShowsTheDialog) {
  MakeServices();
  auto w = Start();
  // Puts the program's real dialog back in place of the counter that Start() installed.
  w->Hooks.manageCoordinateSystems = DefaultRastrelFrmHooks().manageCoordinateSystems;
  QString shown;
  // The command blocks until the dialog closes, so the check is queued beforehand and runs inside
  // the dialog's own event loop. Rejecting the dialog there is what lets trigger() return.
  QTimer::singleShot(0, [&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible()) {
        shown = dialog->objectName();
        dialog->reject();
      }
  });
  Item(*w, "MenuItemManageProjections")->trigger();
  EXPECT_EQ(shown, "ProjectionsFrm");
}

// An acquisition keeps the event loop running while it waits for the CAD
// program: a command given meanwhile is ignored, and works again after.
TEST_F(MainWindow, ACommandWhileAnotherRunsIsIgnored) {
  MakeServices();
  auto w = Start();
  // The rectangle and point commands are disabled without a service, and the test would then pass
  // for the wrong reason.
  ASSERT_TRUE(w->LoadService(perUserServices_ + "Orto.ini"));
  int points = 0, rectangles = 0, lists = 0;
  w->Hooks.acquireByRectangle = [&](TRastrelFrm&) { ++rectangles; };
  w->Hooks.showServiceList = [&](TRastrelFrm&) { ++lists; };
  // Gives three more commands from within the first, as clicks delivered during a long acquisition
  // would. The same command is among them, so points staying at 1 also rules out re-entry.
  w->Hooks.acquireByPoint = [&](TRastrelFrm& window) {
    ++points;
    Item(window, "MenuItemGetByRect")->trigger();
    Button(window, "ButtonGetByPoint")->click();
    Button(window, "ButtonSvrLst")->click();
  };
  Item(*w, "MenuItemGetByPoint")->trigger();
  EXPECT_EQ(points, 1);
  EXPECT_EQ(rectangles, 0);
  EXPECT_EQ(lists, 0);
  // The block must end with the first command; a flag left set would keep the count at 0 here.
  Button(*w, "ButtonGetByRect")->click();
  EXPECT_EQ(rectangles, 1);
}

TEST_F(MainWindow, ChoosingInTheServiceListLoadsTheServiceAtOnce) {
  MakeServices();
  WriteSetting("Setup", "ActiveSvrCfgFile", "Orto");
  auto w = Start();
  EXPECT_EQ(w->windowTitle(), "Rastrel v1.2.6 [Orto]");
  QString preselected;
  // Queued before the click, because the service list is modal and the click does not return until
  // it closes. The callback processes events until the list is the active modal window, 200 rounds
  // at most, then picks a service and presses OK.
  QTimer::singleShot(0, [&] {
    for (int i = 0; i < 200 && !QApplication::activeModalWidget(); ++i) QApplication::processEvents();
    auto* list = qobject_cast<TServerListFrm*>(QApplication::activeModalWidget());
    ASSERT_NE(list, nullptr);
    // Read before the selection changes, to show that the list opens on the service in use.
    preselected = list->ListBox1->currentItem()->text();
    list->ListBox1->setCurrentItem(list->ListBox1->findItems("OSM", Qt::MatchExactly).first());
    list->BitBtnOK->click();
  });
  Button(*w, "ButtonSvrLst")->click();
  EXPECT_EQ(preselected, "Orto");
  EXPECT_EQ(w->ActiveServiceName, "OSM");
  // Unlike the menu options, the chosen service is stored at once, while the window is still open.
  EXPECT_EQ(Setting("Setup", "ActiveSvrCfgFile"), "OSM");
  EXPECT_EQ(w->windowTitle(), "Rastrel v1.2.6 [OSM]");
  EXPECT_TRUE(Button(*w, "ButtonGetByPoint")->isEnabled());
  EXPECT_FALSE(Item(*w, "MenuItemGetByRectSingle")->isEnabled());  // a TMS service
}

TEST_F(MainWindow, CommandsReachTheirPluggedInParts) {
  MakeServices();
  auto w = Start();
  EXPECT_EQ(RastrelFrm(), w.get());
  QStringList ran;
  w->Hooks.showServiceList = [&](TRastrelFrm&) { ran << "list"; };
  w->Hooks.acquireByRectangle = [&](TRastrelFrm& f) { ran << (&f == w.get() ? "rect" : "?"); };
  Button(*w, "ButtonSvrLst")->click();
  Button(*w, "ButtonGetByRect")->click();  // disabled without a service
  ASSERT_TRUE(w->LoadService(perUserServices_ + "OSM.ini"));
  Button(*w, "ButtonGetByRect")->click();
  // One "rect" for two clicks: the first, given without a service, must not have reached the hook.
  EXPECT_EQ(ran, QStringList({"list", "rect"}));
}

TEST(AboutBox, CreditsProjInTheInterfaceLanguage) {
  TAboutBox polish(true), english(false);
  EXPECT_TRUE(polish.Comments->toPlainText().startsWith("Program korzysta z biblioteki PROJ"));
  EXPECT_TRUE(english.Comments->toPlainText().startsWith("This program uses the PROJ library"));
  for (TAboutBox* b : {&polish, &english}) {
    // The licence text stays in English in both boxes; just the sentence before it follows the
    // language.
    EXPECT_TRUE(b->Comments->toPlainText().contains("Permission is hereby granted, free of charge"));
    EXPECT_TRUE(b->Version->text().endsWith("1.2.6"));
  }
}

// ---- every window of the program, as the user sees it

// Each window and dialog of the program, built and shown as its command
// shows it (the main window through its start-up).
struct EveryWindow {
  // The forms that need the allowed platforms are held by pointer, because plain members are built
  // before this body runs and would come before ztSetAllowedPlatforms. The language is the
  // program's current one, so Start() has to run first if a test wants another than the built-in
  // texts.
  explicit EveryWindow(const QString& servicesFolder) : wmsProps(servicesFolder, {}), tmsProps(servicesFolder, {}) {
    ztSetAllowedPlatforms(DefaultAllowedPlatforms());
    cplModel = std::make_unique<TZentriocplModel>(true);
    cpl = std::make_unique<TZentriocplFrm>(*cplModel);
    wait = std::make_unique<TWaitFrm>(waitModel);
    // Stopped before events are processed below, so that waiting and detection do not move on and
    // change or close their windows during a check.
    wait->Timer->stop();
    detect = std::make_unique<TZentriodetectFrm>(detectModel);
    detect->Timer->stop();
    for (QWidget* f : Forms()) {
      f->show();
      QApplication::processEvents();
    }
    ProgramLanguage().Translate();
    QApplication::processEvents();
  }
  // The main window is not among these; tests add it from Start(). The pointers belong to this
  // object and must not be used after it is gone.
  QList<QWidget*> Forms() {
    return {&about,  &projections, &memoInfo, &wizard,   cpl.get(),   wait.get(), detect.get(), &select,
            &runErr, &serverList,  &wmsProps, &tmsProps, &onlineList, &terms,     &find};
  }
  TAboutBox about{false};
  TProjectionsFrm projections;
  TMemoInfoFrm memoInfo;
  TAddServiceDlgFrm1 wizard;
  // Each model stands before its form, so it is built first and destroyed after the form that
  // works on it.
  std::unique_ptr<TZentriocplModel> cplModel;
  std::unique_ptr<TZentriocplFrm> cpl;
  TWaitModel waitModel{WaitRequest{}};
  std::unique_ptr<TWaitFrm> wait;
  TZentriodetectModel detectModel;
  std::unique_ptr<TZentriodetectFrm> detect;
  TZentrioselectFrm select{QStringList{"AutoCAD", "MicroStation V8"}};
  TZentriorunerrFrm runErr;
  TServerListFrm serverList{TServiceCatalogueContext{}};
  TWmsPropsFrm wmsProps;
  TTmsPropsFrm tmsProps;
  TInetServerListFrm onlineList{{}, {}};
  TAcceptSvrLicenseFrm terms{"https://host/terms"};
  TFindFrm find{nullptr};
};

// Every text a window shows: captions, labels, buttons, group and tab
// titles, fixed choices, hints and menus, with where it is.
QList<QPair<QString, QString>> ShownTexts(QWidget* form) {
  QList<QPair<QString, QString>> texts;
  // Each text is recorded with "form.control" as its place. A control without a name therefore
  // gives a place that ends in a dot, which is how the English check finds texts no language file
  // can address.
  const auto add = [&](QObject* o, const QString& text) {
    if (!text.isEmpty()) texts.append({form->objectName() + "." + o->objectName(), text});
  };
  add(form, form->windowTitle());
  for (QWidget* w : form->findChildren<QWidget*>()) {
    // Separate ifs and no else, because one widget can contribute several texts, such as a caption
    // and a hint.
    if (auto* l = qobject_cast<QLabel*>(w)) add(w, l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) add(w, b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) add(w, g->title());
    if (auto* t = qobject_cast<QTabWidget*>(w))
      for (int i = 0; i < t->count(); ++i) add(w, t->tabText(i));
    if (auto* e = qobject_cast<QLineEdit*>(w)) add(w, e->placeholderText());
    // Fixed choices (lists of data, such as systems or layers, are no interface text).
    if (auto* c = qobject_cast<QComboBox*>(w); c && !c->isEditable())
      for (int i = 0; i < c->count(); ++i) add(w, c->itemText(i));
    add(w, w->toolTip());
  }
  for (QAction* a : form->findChildren<QAction*>())
    if (!a->menu()) add(a, a->text());  // a menu's own action shows the menu's title
  for (QMenu* m : form->findChildren<QMenu*>()) add(m, m->title());
  return texts;
}

// "&Wybór map" is recognised by its letter ó, while "Anuluj" has no such letter and needs the word
// list. Words match as a whole, so the English "Filter" and "Platform" do not trip over "Filtr"
// and "Platforma".
bool LooksPolish(const QString& text) {
  static const QRegularExpression letters(QString::fromUtf8("[ąćęłńóśźżĄĆĘŁŃÓŚŹŻ]"));
  // Polish captions without Polish letters.
  static const QRegularExpression words(QStringLiteral(
      "\\b(Anuluj|Przerwij|Zamknij|Pobierz|Ustawienia|Wybierz|Dodaj|Edytuj|Nowy|Pomoc|Opcje|Plik|Widok|Zapisz|"
      "Serwis|Serwisy|Warstwy|Dalej|Wstecz|Filtr|Nazwa|Adres|Wersja|Kolor|Tak|Nie|Zatwierd|Szukaj|Znajd|Rozpoznaj|"
      "Oczekiwanie|Wyszukaj|Kategoria|Informacje|Przesu|Platforma|Technologia|Preferowane|Pojedynczo|Wiele)\\b"));
  return letters.match(text).hasMatch() || words.match(text).hasMatch();
}

TEST_F(MainWindow, EveryWindowInEnglishShowsNoPolishText) {
  MakeServices();
  test::WriteFileBytes(programDir_ + "/Languages.ini", "[Language]\r\nName=English\r\n");
  QFile::copy(test::SourceDir() + "/data/English.lng", programDir_ + "/English.lng");
  // The main window starts first because its start-up loads the language that EveryWindow then
  // applies to the other forms.
  auto w = Start();
  EveryWindow all(perUserServices_);
  QList<QWidget*> forms = all.Forms();
  forms.prepend(w.get());
  QStringList polish, unnamed;
  for (QWidget* form : forms)
    for (const auto& [where, text] : ShownTexts(form)) {
      if (LooksPolish(text)) polish << where + ": " + text;
      // A text no language file can reach: a control without a name.
      if (where.endsWith('.')) unnamed << where + ": " + text;
    }
  // Findings are gathered and reported together, so one run lists every text that still needs a
  // translation.
  EXPECT_TRUE(polish.isEmpty()) << polish.join("\n").toStdString();
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join("\n").toStdString();
}

// No label, check box or button cuts its text at the size its window has
// when shown, in Polish and in English.
class CaptionsFit : public MainWindow, public ::testing::WithParamInterface<const char*> {};

// Runs once for each language named at the instantiation below, on the same fixture as the other
// window tests.
TEST_P(CaptionsFit, InEveryWindow) {
  MakeServices();
  const QString language = GetParam();
  // Polish is built in and needs no files. For another language its name is used twice, in
  // Languages.ini and as the name of the .lng file, so the two must agree.
  if (language != "Polski") {
    test::WriteFileBytes(programDir_ + "/Languages.ini", "[Language]\r\nName=" + language.toUtf8() + "\r\n");
    QFile::copy(test::SourceDir() + "/data/" + language + ".lng", programDir_ + "/" + language + ".lng");
  }
  auto w = Start();
  EveryWindow all(perUserServices_);
  QList<QWidget*> forms = all.Forms();
  forms.prepend(w.get());
  QStringList cut;
  for (QWidget* form : forms) {
    form->show();
    QApplication::processEvents();
    for (QWidget* c : form->findChildren<QWidget*>()) {
      // Controls hidden within their form, such as those on a tab that is not in front, are
      // skipped because their size need not have been laid out yet.
      if (!c->isVisibleTo(form) || c->width() <= 0) continue;
      const QString where = form->objectName() + "." + c->objectName();
      if (auto* l = qobject_cast<QLabel*>(c)) {
        // A null pixmap has the cache key 0, so any other value means that the label shows a
        // picture and has no caption to cut.
        if (l->text().isEmpty() || l->pixmap().cacheKey() != 0) continue;
        // A wrapped label keeps its width and grows downwards, so its height is compared; a single
        // line is compared by width.
        const bool fits =
            l->wordWrap() ? l->heightForWidth(l->width()) <= l->height() : l->minimumSizeHint().width() <= l->width();
        if (!fits) cut << where + ": " + l->text();
      } else if (auto* b = qobject_cast<QAbstractButton*>(c)) {
        if (b->text().isEmpty()) continue;
        const bool fits =
            b->hasHeightForWidth() ? b->heightForWidth(b->width()) <= b->height() : b->sizeHint().width() <= b->width();
        if (!fits) cut << where + ": " + b->text();
      } else if (auto* g = qobject_cast<QGroupBox*>(c)) {
        // The minimum size hint of a group box takes its title into account, so a narrower box
        // would cut it.
        if (g->minimumSizeHint().width() > g->width()) cut << where + ": " + g->title();
      }
    }
  }
  EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, CaptionsFit, ::testing::Values("Polski", "English"));

// In English, numbers show a decimal point in every field and list; the
// definition file keeps its decimal comma.
TEST_F(MainWindow, EnglishWindowsShowADecimalPointAndFilesKeepTheComma) {
  MakeServices();
  test::WriteFileBytes(programDir_ + "/Languages.ini", "[Language]\r\nName=English\r\n");
  QFile::copy(test::SourceDir() + "/data/English.lng", programDir_ + "/English.lng");
  auto w = Start();
  EveryWindow all(perUserServices_);
  // Opened on real definitions, since EveryWindow's property windows are given no service name and
  // so would not show these numbers.
  TWmsPropsFrm wms(perUserServices_, "Orto");
  TTmsPropsFrm tms(perUserServices_, "OSM");
  QList<QWidget*> forms = all.Forms();
  forms << w.get() << &wms << &tms;
  for (QWidget* f : {static_cast<QWidget*>(&wms), static_cast<QWidget*>(&tms)}) f->show();
  QApplication::processEvents();
  // One comma between two runs of digits ("0,299"), not a list ("( 0,0,1 )").
  static const QRegularExpression decimalComma(QStringLiteral("(?<![\\d,])\\d+,\\d+(?![\\d,])"));
  QStringList commas;
  for (QWidget* form : forms) {
    // ShownTexts leaves out what is typed in an edit field, so those contents are added here; the
    // address fields are excepted because a comma may be part of them.
    QList<QPair<QString, QString>> texts = ShownTexts(form);
    for (QLineEdit* e : form->findChildren<QLineEdit*>())
      if (e->objectName() != "EditURL" && e->objectName() != "EditServerUrlParams")  // addresses are data
        texts.append({form->objectName() + "." + e->objectName(), e->text()});
    for (const auto& [where, text] : texts)
      if (decimalComma.match(text).hasMatch()) commas << where + ": " + text;
  }
  EXPECT_TRUE(commas.isEmpty()) << commas.join("\n").toStdString();
  EXPECT_EQ(wms.ValEditSizeX->text(), "500.000");
  EXPECT_EQ(tms.ValEditUpperLeftX->text(), "-20037508.342");
  EXPECT_EQ(ResolutionText(0.299), "0.299 m/px");
  // Entered with a point as an English user would. Accepting the form must write 250,5 with a
  // comma, and the height, which was not edited, must stay 500,000 as it was in the file.
  wms.ValEditSizeX->setText("250.5");
  wms.BitBtnOKClick();
  EXPECT_EQ(IniReadString(perUserServices_ + "Orto.ini", "setup", "SizeX", "<none>"), "250,5");
  EXPECT_EQ(IniReadString(perUserServices_ + "Orto.ini", "setup", "SizeY", "<none>"), "500,000");
}

// The window is wide enough for its title, which names the chosen service.
TEST_F(MainWindow, TheWindowShowsTheChosenServicesName) {
  // No MakeServices() here: this one file is enough to make the services folder exist and skip the
  // first-run path.
  test::WriteFileBytes(perUserServices_ + "Ortofotomapa standardowa WMS.ini", test::WmsDefinition());
  auto w = Start();
  ASSERT_TRUE(w->LoadService(perUserServices_ + "Ortofotomapa standardowa WMS.ini"));
  QApplication::processEvents();
  EXPECT_TRUE(w->windowTitle().endsWith("[Ortofotomapa standardowa WMS]"));
  // The title is measured in the application's font, with 100 pixels to spare beyond the text
  // itself.
  EXPECT_GE(w->width(), QFontMetrics(QApplication::font()).horizontalAdvance(w->windowTitle()) + 100);
}

// The wizard's background-colour button shows the colour itself (a swatch),
// white at first and the chosen colour after a choice.
TEST_F(MainWindow, TheBackgroundButtonShowsItsColour) {
  MakeServices();
  auto w = Start();
  EveryWindow all(perUserServices_);
  TColorBtn* button = all.wizard.ColorBtnBackground;
  // Reads one pixel of the icon at the size the button draws it. It is a function because the icon
  // is replaced when the colour changes and has to be fetched anew.
  const auto centre = [button] {
    const QIcon icon = button->ColorButton->icon();
    return icon.pixmap(button->ColorButton->iconSize()).toImage().pixelColor(12, 8);
  };
  EXPECT_EQ(centre(), QColor(Qt::white));
  button->ColorAccepted(0x0000FF, false, LoadCustomColors(button->RegKey));  // red, as 0x00BBGGRR
  EXPECT_EQ(centre(), QColor(Qt::red));
}

// Help opens the guide shipped with the program, in the interface language.
TEST_F(MainWindow, HelpOpensTheShippedGuideInTheInterfaceLanguage) {
  MakeServices();
  for (const char* file : {"Rastrel.html", "Rastrel-English.html"})
    QFile::copy(test::SourceDir() + "/data/" + file, programDir_ + "/" + file);
  {
    auto w = Start();
    Item(*w, "MenuItemHelp1")->trigger();
    EXPECT_EQ(openedHelp_, QStringList({programDir_ + "/Rastrel.html"}));
  }
  // Emptied so that the last check sees the second window's call alone.
  openedHelp_.clear();
  test::WriteFileBytes(programDir_ + "/Languages.ini", "[Language]\r\nName=English\r\n");
  auto w = Start();
  Item(*w, "MenuItemHelp1")->trigger();
  EXPECT_EQ(openedHelp_, QStringList({programDir_ + "/Rastrel-English.html"}));
}

}  // namespace

namespace {

// "Pomoc" without a browser on the desktop tells where the guide is.
TEST_F(MainWindow, HelpWithoutABrowserShowsWhereTheGuideIs) {
  MakeServices();
  QFile::copy(test::SourceDir() + "/data/Rastrel.html", programDir_ + "/Rastrel.html");
  test::WriteFileBytes(programDir_ + "/Languages.ini", "[Language]\r\nName=Polski\r\nHelpFile=Rastrel.html\r\n");
  browserFound_ = false;
  auto w = Start();
  // Whatever start-up may have said is dropped, so the count below belongs to the help command.
  messages_.clear();
  Item(*w, "MenuItemHelp1")->trigger();
  // The browser is tried first, with the guide's path, and the message follows because the hook
  // returned false.
  EXPECT_EQ(openedHelp_, QStringList({programDir_ + "/Rastrel.html"}));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].kind, MessageKind::Info);
  EXPECT_TRUE(messages_[0].text.contains(programDir_ + "/Rastrel.html")) << messages_[0].text.toStdString();
  // With a browser nothing more is said.
  browserFound_ = true;
  messages_.clear();
  Item(*w, "MenuItemHelp1")->trigger();
  EXPECT_TRUE(messages_.empty());
}

// The ini file and the guide are shipped separately, so renaming the guide means changing HelpFile
// too.
TEST(ShippedLanguagesIni, NamesTheHtmlGuide) {
  IniFile ini(test::SourceDir() + "/data/Languages.ini");
  ASSERT_TRUE(ini.Load());
  EXPECT_EQ(ini.ReadString("Language", "HelpFile"), "Rastrel.html");
  EXPECT_TRUE(QFileInfo::exists(test::SourceDir() + "/data/Rastrel.html"));
}

// The checked item gets a star, so one comparison covers the names, their order and which language
// is active: "Polski*", "English".
QStringList LanguageItems(TRastrelFrm& w) {
  QStringList names;
  for (QAction* a : Menu(w, "MenuItemLanguage")->actions()) names << a->text() + (a->isChecked() ? "*" : "");
  return names;
}

QAction* LanguageItem(TRastrelFrm& w, const QString& name) {
  for (QAction* a : Menu(w, "MenuItemLanguage")->actions())
    if (a->text() == name) return a;
  ADD_FAILURE() << name.toStdString();
  return nullptr;
}

// "Język / Language" lists the installed languages; choosing one switches
// the window, the messages and the guide at once and stores the choice in
// "Languages.ini", and the next start comes up in it.
TEST_F(MainWindow, LanguageMenuSwitchesAtOnceAndStoresTheChoice) {
  MakeServices();
  for (const char* file : {"Rastrel.html", "Rastrel-English.html", "English.lng"})
    QFile::copy(test::SourceDir() + "/data/" + file, programDir_ + "/" + file);
  test::WriteFileBytes(programDir_ + "/Languages.ini", "[Language]\r\nName=Polski\r\nHelpFile=Rastrel.html\r\n");
  auto w = Start();
  EXPECT_EQ(Menu(*w, "MenuItemLanguage")->title(), QString::fromUtf8("&Język / Language"));
  EXPECT_EQ(LanguageItems(*w), QStringList({"Polski*", "English"}));

  LanguageItem(*w, "English")->trigger();
  // Events are processed before the checks, since a switch made from the menu may finish in the
  // event loop.
  QApplication::processEvents();
  EXPECT_EQ(w->LanguageName(), "English");
  EXPECT_EQ(Button(*w, "ButtonSvrLst")->text(), "&Maps");
  EXPECT_EQ(Menu(*w, "MenuItemLanguage")->title(), "&Language");
  EXPECT_EQ(Msg("msg7", "Gdzie zapisywać rastry?"), "Where to save the rasters?");
  EXPECT_EQ(w->HelpPath(), programDir_ + "/Rastrel-English.html");
  EXPECT_EQ(LanguageItems(*w), QStringList({"Polski", "English*"}));
  EXPECT_EQ(IniReadString(programDir_ + "/Languages.ini", "Language", "Name", ""), "English");
  // The switch rewrites just the name. HelpFile still points to the Polish guide, yet HelpPath()
  // above gave the English one, so the interface language comes before this entry.
  EXPECT_EQ(IniReadString(programDir_ + "/Languages.ini", "Language", "HelpFile", ""), "Rastrel.html");

  LanguageItem(*w, "Polski")->trigger();
  QApplication::processEvents();
  // No Polish language file exists in the folder, so going back has to restore the built-in
  // captions, hints and messages and not merely stop translating.
  EXPECT_EQ(Button(*w, "ButtonSvrLst")->text(), QString::fromUtf8("&Wybór map"));
  EXPECT_EQ(Button(*w, "ButtonGetByRect")->toolTip(),
            QString::fromUtf8("Pobieranie wielu kafelków poprzez wskazanie prostokątnego obszar'u"));
  EXPECT_EQ(Menu(*w, "MenuItemFile")->title(), "&Plik");
  EXPECT_EQ(Msg("msg7", "Gdzie zapisywać rastry?"), QString::fromUtf8("Gdzie zapisywać rastry?"));
  EXPECT_EQ(w->HelpPath(), programDir_ + "/Rastrel.html");
  EXPECT_EQ(IniReadString(programDir_ + "/Languages.ini", "Language", "Name", ""), "Polski");

  LanguageItem(*w, "English")->trigger();
  QApplication::processEvents();
  // The first window is destroyed before the next one starts, so the language can only come from
  // what was stored.
  w.reset();
  auto again = Start();
  EXPECT_EQ(again->LanguageName(), "English");
  EXPECT_EQ(Button(*again, "ButtonSvrLst")->text(), "&Maps");
}

// A language choice that cannot be stored is reported and changes nothing.
TEST_F(MainWindow, LanguageChoiceThatCannotBeStoredChangesNothing) {
  MakeServices();
  QFile::copy(test::SourceDir() + "/data/English.lng", programDir_ + "/English.lng");
  // A folder where the file should be: it cannot be written.
  ASSERT_TRUE(QDir().mkpath(programDir_ + "/Languages.ini"));
  auto w = Start();
  messages_.clear();
  LanguageItem(*w, "English")->trigger();
  QApplication::processEvents();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].kind, MessageKind::Error);
  EXPECT_TRUE(messages_[0].text.contains("Languages.ini")) << messages_[0].text.toStdString();
  EXPECT_EQ(w->LanguageName(), "Polski");
  EXPECT_EQ(Button(*w, "ButtonSvrLst")->text(), QString::fromUtf8("&Wybór map"));
  // Triggering the item has already moved the check mark, so it must be set back to the language
  // that is really in use.
  EXPECT_EQ(LanguageItems(*w), QStringList({"Polski*", "English"}));
}

// The status line names the drawing's system after every pick, in the
// interface language.
TEST_F(MainWindow, StatusLineShowsTheDrawingsSystemAfterEachPick) {
  MakeServices();
  auto w = Start();
  EXPECT_EQ(w->DrawingCrsStatus(), "");
  // The window fills in this callback for the workflows to call after a pick; it is checked first
  // because the next line calls it.
  ASSERT_TRUE(w->Context().DrawingCrsRecognised);
  w->Context().DrawingCrsRecognised("2000/7");
  EXPECT_EQ(w->DrawingCrsStatus(), QString::fromUtf8("Układ rysunku: 2000/7"));
  // An empty name means that the drawing's system was not recognised, which differs from the empty
  // status line before the first pick.
  w->Context().DrawingCrsRecognised("");
  EXPECT_EQ(w->DrawingCrsStatus(), "Układ rysunku: nie rozpoznano");
  w->Context().DrawingCrs = "1992";
  w->Context().DrawingCrsRecognised("1992");
  QFile::copy(test::SourceDir() + "/data/English.lng", programDir_ + "/English.lng");
  w->SwitchLanguage("English");
  // The line is put into English by the switch itself, without another pick, and the system's name
  // stays as it was.
  EXPECT_EQ(w->DrawingCrsStatus(), "Drawing system: 1992");
}

}  // namespace
