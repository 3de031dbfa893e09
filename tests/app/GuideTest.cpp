// The user guide shipped beside the program (Rastrel.html, Rastrel-English.html):
// both languages cover the same topics, every picture they link ships, the
// English quick start is the README's word for word. Its pictures are the
// program's real windows: with RASTREL_GUIDE_SHOTS=FOLDER (as
// scripts/guide-screenshots.sh runs it) the windows test writes them there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <memory>

#include "app/AboutBox.h"
#include "app/RastrelMain.h"
#include "base/Messages.h"
#include "base/Settings.h"
#include "cadlink/Platforms.h"
#include "cadlink/SettingsModel.h"
#include "cadlink/gui/LinkDialogs.h"
#include "crs/Projections.h"
#include "gui/Lang.h"
#include "platform/SpecialFolders.h"
#include "services/AcceptSvrLicense.h"
#include "services/AddServiceDlg1.h"
#include "services/AddWmtsServiceDlg.h"
#include "services/ServerList.h"
#include "services/ServiceProps.h"
#include "tests/support/TestEnv.h"
#include "tools/cadhost/Canvas.h"
#include "tools/cadhost/HostCore.h"
#include "tools/cadhost/Identity.h"

using namespace rastrel;

namespace {

// A file that cannot be opened reads as an empty string and not as a failure here, so the callers'
// own checks (a missing section, no pictures, a wrong number of steps) are what report it.
QString ReadText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

QString Guide(const char* language) {
  return ReadText(test::SourceDir() +
                  (QLatin1String(language) == "pl" ? "/data/Rastrel.html" : "/data/Rastrel-English.html"));
}

// Text as a reader sees it: no markup, entities decoded, blanks collapsed.
QString Plain(const QString& html) { return QTextDocumentFragment::fromHtml(html).toPlainText().simplified(); }

// Ids come in the order of the document. A heading counts when id is its first attribute and holds
// only lower-case letters, digits and hyphens, so a heading with another attribute before its id
// is not seen.
QStringList SectionIds(const QString& html) {
  QStringList ids;
  static const QRegularExpression h2(QStringLiteral("<h2 id=\"([a-z0-9-]+)\""));
  for (auto it = h2.globalMatch(html); it.hasNext();) ids << it.next().captured(1);
  return ids;
}

// The topics a user meets, each a section of both guides.
const QStringList kTopics = {"quick-start",  "commands", "services",       "wms-wizard",   "wmts",
                             "options",      "north-up", "systems",        "cad-settings", "freecad",
                             "command-line", "cache",    "resuming",       "limits",       "gis",
                             "language",     "files",    "troubleshooting"};

TEST(Guide, BothLanguagesCoverEveryTopic) {
  for (const char* language : {"pl", "en"}) {
    const QStringList ids = SectionIds(Guide(language));
    for (const QString& topic : kTopics) EXPECT_TRUE(ids.contains(topic)) << language << ": " << topic.toStdString();
  }
  // Comparing the whole lists also catches a section that one guide has alone, a different order
  // and a repeated id, none of which the topic loop would notice.
  EXPECT_EQ(SectionIds(Guide("pl")), SectionIds(Guide("en")));
}

TEST(Guide, EveryPictureItLinksShips) {
  static const QRegularExpression img(QStringLiteral("<img [^>]*src=\"([^\"]+)\""));
  for (const char* language : {"pl", "en"}) {
    // Counted because a loop over no matches would pass without checking anything, as when the
    // guide cannot be read.
    int pictures = 0;
    for (auto it = img.globalMatch(Guide(language)); it.hasNext();) {
      const QString src = it.next().captured(1);
      ++pictures;
      EXPECT_TRUE(src.startsWith("guide/")) << src.toStdString();
      EXPECT_TRUE(QFile::exists(test::SourceDir() + "/data/" + src)) << language << ": " << src.toStdString();
    }
    EXPECT_GT(pictures, 0) << language;
  }
}

// The README's numbered quick-start steps, as plain text.
QStringList ReadmeSteps() {
  const QString readme = ReadText(test::SourceDir() + "/README.md");
  // The steps lie between two phrases of the README, so rewording either of them gives -1 and
  // fails the checks below. Those are EXPECT and not ASSERT because ASSERT needs a function that
  // returns void.
  const qsizetype from = readme.indexOf("1. In the reference host's window");
  const qsizetype to = readme.indexOf("`tests/quickstart` follows");
  EXPECT_GT(from, 0);
  EXPECT_GT(to, from);
  QString steps = readme.mid(from, to - from);
  steps.remove(u'`');
  QStringList out;
  static const QRegularExpression number(QStringLiteral("(?:^|\\n)\\d\\. "));
  // The text starts with a number, so the split yields an empty part first: "1. A" and "2. B" on
  // two lines give "", "A", "B". Skipping it leaves just the steps. The pattern takes a single
  // digit, so a step 10 would not be split off.
  for (const QString& step : steps.split(number, Qt::SkipEmptyParts)) out << step.simplified();
  return out;
}

TEST(Guide, TheEnglishQuickStartIsTheReadmesWordForWord) {
  const QStringList steps = ReadmeSteps();
  ASSERT_EQ(steps.size(), 4);
  const QString english = Plain(Guide("en"));
  // Both sides have their blanks collapsed, so a step may be wrapped differently in the README and
  // in the guide and still match.
  for (const QString& step : steps) EXPECT_TRUE(english.contains(step)) << step.toStdString();
  // The Polish guide gives the same values and names the same controls.
  const QString polish = Plain(Guide("pl"));
  for (const char* same :
       {"bash scripts/run.sh", "Demo lokalny WMS", "„Wybór map”", "„Wybierz”", "„Pojedynczo”", "„Wiele”",
        "640000,490000", "640000 490000", "639500,489500", "640500,490500", "E 640000, N 490000"})
    EXPECT_TRUE(polish.contains(QString::fromUtf8(same))) << same;
}

// ---- the pictures

class GuidePictures : public ::testing::Test {
 protected:
  // The program folder is made for the test, while the services folder and proj.txt lie under the
  // user's application data and outlast it, as TearDown leaves them. They are removed before
  // copying because QFile::copy refuses to overwrite a file.
  void SetUp() override {
    programDir_ = test::MakeTempFolder("guide");
    SetProgramPathForTesting(programDir_ + "/rastrel");
    QFile::remove(ProgramIniPath());
    services_ = SpecialFolderPath(SpecialFolder::AppData) + "/Vorn/Rastrel/Services/";
    QDir(services_).removeRecursively();
    QDir().mkpath(services_);
    const QString shipped = test::SourceDir() + "/data/samples/services/";
    for (const QString& f : QDir(shipped).entryList({"*.ini"}, QDir::Files)) QFile::copy(shipped + f, services_ + f);
    const QString transf = SpecialFolderPath(SpecialFolder::AppData) + "/Vorn/Common/Transf";
    QDir().mkpath(transf);
    QFile::remove(transf + "/proj.txt");
    QFile::copy(test::SourceDir() + "/data/Transf/proj.txt", transf + "/proj.txt");
    ProgramLanguage().LanguageFile.clear();
    InstallProgramMessageTranslator();
    previous_ = SetMessagePresenter([](const MessageRequest&) { return MessageAnswer::Ok; });
    WriteSetting("Setup", "SupportServer", "127.0.0.1:9");
    // An unset variable gives an empty string, and Shot then renders and checks each window
    // without writing a picture.
    out_ = qEnvironmentVariable("RASTREL_GUIDE_SHOTS");
  }
  // The presenter, the translator, the language file and the program path belong to the whole
  // process, so they are put back here; otherwise the next test would start with the ones set for
  // this one.
  void TearDown() override {
    SetMessagePresenter(previous_);
    SetMessageTranslator({});
    ProgramLanguage().LanguageFile.clear();
    SetProgramPathForTesting({});
  }

  // Grabs a shown window (or menu) into "<language>-<name>.png" when asked to.
  void Shot(QWidget* w, const QString& name, bool fit = true) {
    w->show();
    // Translation comes after show and before adjustSize, so the window is sized for the captions
    // that the picture will show. With fit false the caller's own size stays.
    ProgramLanguage().Translate();
    if (fit) w->adjustSize();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QImage image = w->grab().toImage();
    EXPECT_FALSE(image.isNull()) << name.toStdString();
    EXPECT_GT(image.width(), 50) << name.toStdString();
    if (out_.isEmpty()) return;
    QDir().mkpath(out_);
    // A palette of 256 colours keeps a window's picture to a few kilobytes.
    const QImage small = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    EXPECT_TRUE(small.save(out_ + "/" + language_ + "-" + name + ".png", "PNG", 9)) << name.toStdString();
  }

  // The picture names are the same in both languages, and the language_ prefix keeps them apart:
  // pl-main.png and en-main.png. language_ must therefore be set before this is called.
  void AllWindows() {
    auto main = std::make_unique<TRastrelFrm>();
    // The window asks this hook for a CAD platform while it starts; false would make it close
    // itself again.
    main->Hooks.ensurePlatform = [] { return true; };
    main->show();
    // Start-up finishes in the event loop some time after show, so events are processed until
    // then. The limit of 20 rounds keeps a start that fails from hanging the test.
    for (int i = 0; i < 20 && !main->Started(); ++i) QApplication::processEvents();
    main->LoadService(services_ + "Ortofotomapa.ini");
    Shot(main.get(), "main");
    for (const char* menu : {"MenuItemFile", "MenuItemOptions"}) {
      QMenu* m = main->findChild<QMenu*>(QLatin1String(menu));
      ASSERT_NE(m, nullptr) << menu;
      m->popup(main->mapToGlobal(QPoint(0, main->height())));
      Shot(m, QString::fromLatin1(menu).mid(8).toLower());  // "file", "options"
      m->hide();
    }
    TServiceCatalogueContext catalogue;
    catalogue.servicesFolder = services_;
    catalogue.activeServiceName = "Ortofotomapa";
    TServerListFrm list(catalogue);
    Shot(&list, "services");
    TWmsPropsFrm wms(services_, "Ortofotomapa");
    Shot(&wms, "wms-properties");
    TTmsPropsFrm tms(services_, "OpenStreetMap");
    Shot(&tms, "tms-properties");
    // The wizards after "Zatwierdź adres", reading capabilities the test
    // servers and the geoportal answered.
    const auto reply = [](const QString& file) {
      // Stands in for a download: the address is ignored and the given file is handed back as a
      // successful answer. The path is captured by value because the inner function outlives the
      // call that made it.
      return [file](const QString&) {
        DownloadResult r;
        r.ok = true;
        r.httpStatus = 200;
        r.cacheFile = file;
        return r;
      };
    };
    TAddServiceDlgFrm1 wizard;
    wizard.Model().Download = reply(test::SourceDir() + "/tests/peers/samples/mapserver_caps_111.xml");
    wizard.EditURL->setText("http://127.0.0.1:47811/cgi-bin/mapserv");
    wizard.show();
    wizard.BitBtnAcceptURL->click();
    Shot(&wizard, "wms-wizard");
    TAddWmtsServiceDlgFrm wmts;
    wmts.Model().Download = reply(test::SourceDir() + "/tests/services/fixtures/geoportal_orto_2180.xml");
    wmts.EditURL->setText("https://mapy.geoportal.gov.pl/wss/service/PZGIK/ORTO/WMTS/StandardResolution");
    wmts.show();
    wmts.BitBtnAcceptURL->click();
    Shot(&wmts, "wmts-wizard");
    TProjectionsFrm systems;
    Shot(&systems, "systems");
    ztSetAllowedPlatforms(DefaultAllowedPlatforms());
    TZentriocplModel cplModel(true);
    TZentriocplFrm cpl(cplModel);
    Shot(&cpl, "cad-settings");
    TAcceptSvrLicenseFrm terms("https://www.geoportal.gov.pl/regulamin");
    Shot(&terms, "terms");
    TAboutBox about(language_ == "pl");
    Shot(&about, "about");
  }

  QString programDir_, services_, out_, language_;
  MessagePresenter previous_;
};

// The reference host's window at the quick start's place.
class QuietIdentity : public cadhost::Identity {
 public:
  void ApplyDefaults(cadhost::HostOptions&) override {}
  bool Build(cadhost::HostCore&, QString*) override { return true; }
  void Escape() override {}
  void Keys(const QString&) override {}
};

// Polish runs first because its texts are built in and the program folder holds no language file
// yet. The English file and Languages.ini are added for the second run, which builds a new main
// window that reads them.
TEST_F(GuidePictures, EveryWindowInBothLanguages) {
  language_ = "pl";
  AllWindows();
  language_ = "en";
  QFile::copy(test::SourceDir() + "/data/English.lng", programDir_ + "/English.lng");
  ProgramLanguage().LanguageFile = programDir_ + "/English.lng";
  // The windows take the language from the program's folder at start.
  QFile f(programDir_ + "/Languages.ini");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[Language]\r\nName=English\r\n");
  f.close();
  AllWindows();

  cadhost::HostOptions options;
  options.centre = true;
  options.centreX = 640000;
  options.centreY = 490000;
  options.centreWidth = 3000;
  cadhost::HostCore core(options);
  // Two of the test server's tiles of 1992, 256 pixels of 2 m, at the centre.
  for (int col = 0; col < 2; ++col) {
    cadhost::ImagePlacement im;
    im.file = test::SourceDir() + "/tests/peers/samples/mapserver_130_ok_2180.png";
    im.pixelWidth = im.pixelHeight = 256;
    im.ux = im.vy = 2;
    im.uy = im.vx = 0;
    // Each tile is 256 x 2 = 512 wide, so the first runs from 639488 to 640000 and the second from
    // 640000 to 640512: they meet at the centre. Upwards they run from 489744 to 490256, with
    // 490000 in the middle.
    im.x = 639488 + 512 * col;
    im.y = 489744;
    core.drawing().AddImage(im);
  }
  QuietIdentity identity;
  cadhost::HostWindow host(core, identity);
  host.resize(640, 420);
  language_ = "host";
  Shot(&host, "window", false);
}

}  // namespace
