// rastrel-cli wizard on hand-made capabilities files served on loopback,
// so the printed bytes and the refusals are checked without map servers.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <functional>
#include <utility>

#include "platform/Codepage.h"
#include "tests/services/ServiceTestSupport.h"
#include "tests/services/WizardFixtures.h"
#include "tests/support/RunCli.h"
#include "tests/support/TestEnv.h"

namespace rastrel {
namespace {

using CliRun = test::CliOutcome;

// The program's messages as a Polish user gets them unless another LANG
// is given.
CliRun Wizard(const QStringList& args, const QString& lang = QStringLiteral("pl_PL.UTF-8")) {
  // The catalogue goes before the caller's arguments, so an option left last in `args` has nothing
  // after it: `{url, "--layers"}` is refused for its missing value instead of taking `--catalogue`
  // as one. An empty list still passes the catalogue and lacks only the address.
  return test::RunCliInLanguage(QStringList{QStringLiteral("wizard"), QStringLiteral("--catalogue"),
                                            test::SourceDir() + QStringLiteral("/data/Transf/proj.txt")} +
                                    args,
                                lang);
}

// The served folder and its server, shared by the tests of this file.
struct Served {
  // Declared before `server`, whose initializer reads it: members are built in declaration order
  // and destroyed in reverse, so the server process is ended before the folder's name goes.
  QString folder = test::MakeTempFolder(QStringLiteral("served"));
  test::LoopbackHttpServer server{folder};
  // Number of the last file written. Tests only raise it, so no document replaces one that an
  // earlier address still names.
  int count = 0;
};

Served& Server() {
  // Built at the first call, which starts Python and waits for its port, then kept until the test
  // program exits. A start that failed is not tried again: `Host()` stays empty and every later
  // test of the fixture skips.
  static Served s;
  return s;
}

// The address of a new file holding `doc` (the query the wizard appends
// is ignored by the file server).
QString CapsFile(const QByteArray& doc) {
  Served& s = Server();
  // Counted up before use, so the first document is caps1.xml. The server is already running by
  // then and finds files added to its folder later.
  const QString name = QStringLiteral("caps%1.xml").arg(++s.count);
  test::WriteFileBytes(s.folder + u'/' + name, doc);
  return QStringLiteral("http://") + s.server.Host() + u'/' + name;
}

// Every test that calls `CapsFile` uses this fixture, since an address built from an empty
// `Host()` would lead nowhere.
class WizardCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in `SetUp` also keeps the test's body from running.
    if (Server().server.Host().isEmpty()) GTEST_SKIP() << "no loopback HTTP server (python3 missing)";
  }
};

TEST_F(WizardCommand, PrintsTheDefinitionInTheAnsiCodePageWithCrLf) {
  const QString url = CapsFile(
      test::CapsDoc("<MaxWidth>800</MaxWidth><MaxHeight>600</MaxHeight>",
                    "<Layer><Name>orto</Name><Title>Zdjęcia</Title><SRS>EPSG:2180</SRS>"
                    "<MinScaleDenominator>1000</MinScaleDenominator></Layer>")
          .replace("<Title>Serwis</Title>", "<Title>Ortofotomapa</Title>"));
  // Only the address is given, so layer, coordinate system, format and tile size are all the
  // wizard's own proposals.
  const CliRun run = Wizard({url});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // Compared whole and as bytes, which fixes key order, decimal commas and line ends together. The
  // 512-pixel tile fits the server's 800 x 600 limit. Its 200 m give about 0.39 m a pixel, coarser
  // than the 0.28 m that 1:1000 means with a 0.28 mm pixel; 100 m would give 0.20 m, too fine. The
  // O and Z of the template are the first letters of the service's and the layer's titles.
  const QByteArray expected = ToAnsi(
      QStringLiteral("[setup]\r\nService_name=WMS\r\nServerUrl=%1\r\n"
                     "ServerUrlParams=service=WMS&request=GetMap&version=1.1.1&SRS=EPSG:2180&layers=orto&"
                     "format=image/png&styles=\r\nLicenseUrl=\r\nProjection=EPSG:2180\r\nSizeX=200,000\r\n"
                     "SizeY=200,000\r\nBlockSizeX=512\r\nBlockSizeY=512\r\nExtension=png\r\n"
                     "FileNameTemplate=O-Z_$wy_$wx_$wy2_$wx2\r\n")
          .arg(url));
  EXPECT_EQ(run.out, expected);
}

TEST_F(WizardCommand, ChoicesAndRefusals) {
  // The coordinate systems stand only on the unnamed root, two in one element, so a, b and c must
  // inherit them. The limit of two layers lets "b,c" through and stops "a,b,c".
  const QString url = CapsFile(test::CapsDoc(
      "<LayerLimit>2</LayerLimit>",
      "<Layer><Title>Root</Title><SRS>EPSG:2180 EPSG:4326</SRS>"
      "<Layer><Name>a</Name><Title>A</Title></Layer><Layer><Name>b</Name><Title>B</Title></Layer>"
      "<Layer><Name>c</Name><Title>C</Title></Layer><Layer><Title>nameless</Title></Layer></Layer>"));
  // Two layers without styles give `styles=,`, one empty entry each with a comma between. The
  // colour is typed in small letters and written in capitals.
  const CliRun two = Wizard({url, "--layers", "b,c", "--crs", "EPSG:4326", "--format", "image/jpeg", "--bgcolor", "00ff00"});
  ASSERT_EQ(two.exitCode, 0) << two.err.toStdString();
  EXPECT_TRUE(two.out.contains("SRS=EPSG:4326&layers=b,c&format=image/jpeg&styles=,&BGCOLOR=0x00FF00\r\n"))
      << two.out.toStdString();
  // In EPSG:4326 the tile size is in degrees, still with a decimal comma.
  EXPECT_TRUE(two.out.contains("SizeX=0,010\r\n"));
  EXPECT_TRUE(two.out.contains("Extension=jpg\r\n"));

  struct Case {
    QStringList args;
    // 2 for a command line that is wrong in itself, 1 when the command line is sound but the
    // server's reply or the choices made from it give no definition.
    int exitCode;
    const char* message;
  } cases[] = {
      {{url, "--layers", "a,b,c"}, 1, "OK nic nie robi: zaznaczono więcej warstw, niż pozwala LayerLimit serwera"},
      {{url, "--layers", "a", "--bgcolor", "red"}, 2, "--bgcolor wymaga sześciu cyfr szesnastkowych"},
      {{url, "--layers"}, 2, "--layers wymaga wartości"},
      {{url, "--frobnicate"}, 2, "nieznana opcja --frobnicate"},
      {{}, 2, "nie podano adresu"},
      {{CapsFile(test::CapsDoc("", "<Layer><Title>A</Title><SRS>EPSG:2180</SRS></Layer>"))},
       1,
       "OK nic nie robi: nie zaznaczono żadnej warstwy z nazwą"},
      {{CapsFile(test::CapsDoc("", "<Layer><Name>a</Name><SRS>CRS:84</SRS></Layer>"))},
       1,
       "OK nic nie robi: zaznaczone warstwy nie oferują żadnego układu współrzędnych z katalogu"},
      {{CapsFile("not xml at all")}, 1, "Odpowiedź serwera:\nnot xml at all"},
      {{QStringLiteral("http://") + Server().server.Host() + QStringLiteral("/missing.xml")},
       1,
       "Nie mogę połączyć się z serwisem."},
      {{"file:///etc/hostname"}, 1, "Nie mogę połączyć się z serwisem.\npołączenie z serwerem nie powiodło się"},
  };
  for (const Case& c : cases) {
    const CliRun run = Wizard(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
    // A refusal leaves standard output empty, so output redirected to a file never holds part of a
    // definition.
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    // A part of the message is enough: for missing.xml only the first line is held, not the reason
    // that may follow.
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
  }
}

// Line breaks from the server: in titles they become spaces and the
// definition keeps every key; in the name of the layer to request they
// are refused with a message naming the layer, and nothing is printed.
TEST_F(WizardCommand, LineBreaksInTitlesBecomeSpacesAndInLayerNamesAreRefused) {
  // The breaks are written as character references because an XML parser turns literal CR LF into
  // a single LF, while referenced characters reach the title as they are. `&#x9;` is a tab.
  const CliRun titled = Wizard({CapsFile(
      test::CapsDoc("", "<Layer><Name>orto</Name><Title>Zdj&#13;&#10;&#x9;cia</Title><SRS>EPSG:2180</SRS></Layer>")
          .replace("<Title>Serwis</Title>", "<Title>Orto&#13;&#10;Fotomapa</Title>"))});
  ASSERT_EQ(titled.exitCode, 0) << titled.err.toStdString();
  const QStringList lines = FromAnsi(titled.out).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  QStringList keys;
  // A break left in a title would start a line of its own, and its text would show up here as an
  // extra key.
  for (const QString& line : lines) keys << line.section(u'=', 0, 0);
  EXPECT_EQ(keys, (QStringList{"[setup]", "Service_name", "ServerUrl", "ServerUrlParams", "LicenseUrl", "Projection",
                               "SizeX", "SizeY", "BlockSizeX", "BlockSizeY", "Extension", "FileNameTemplate"}));
  // The split above sees only CR LF. Equal counts show that no lone LF is left inside a value
  // either.
  EXPECT_EQ(titled.out.count('\n'), titled.out.count("\r\n"));

  const CliRun named = Wizard({CapsFile(
      test::CapsDoc("", "<Layer><Name>or&#13;&#10;to</Name><Title>Zdjecia</Title><SRS>EPSG:2180</SRS></Layer>"))});
  EXPECT_EQ(named.exitCode, 1);
  EXPECT_TRUE(named.out.isEmpty());
  EXPECT_TRUE(named.err.contains(QStringLiteral("Nazwa warstwy zawiera znak końca wiersza")))
      << named.err.toStdString();
  // Two spaces: CR and LF are each replaced by one when the name is shown in the message.
  EXPECT_TRUE(named.err.contains(QStringLiteral("or  to"))) << named.err.toStdString();
}

}  // namespace
}  // namespace rastrel

namespace rastrel {
namespace {

// A WMTS document is recognised by its reply even at an address that does
// not name WMTS; the choices pick the level, and the definition holds the
// matrix whole, keys in the WMTS property dialog's order.
TEST_F(WizardCommand, WmtsCapabilitiesGiveAWmtsDefinition) {
  const QString url = CapsFile(
      test::ReadFileBytes(test::SourceDir() + QStringLiteral("/tests/services/fixtures/geoportal_orto_2180.xml")));
  // The level nearest to 0.25 m/px unless one is named.
  const CliRun quarter = Wizard({url, "--layers", "ORTOFOTOMAPA"});
  ASSERT_EQ(quarter.exitCode, 0) << quarter.err.toStdString();
  // The line breaks on both sides make this the whole line, so a level such as 140 would not pass
  // for 14.
  EXPECT_TRUE(quarter.out.contains("\r\nTileMatrix=EPSG:2180:14\r\n")) << quarter.out.toStdString();

  const CliRun run = Wizard({url, "--layers", "ORTOFOTOMAPA", "--matrix-set", "EPSG:2180", "--level", "EPSG:2180:14",
                             "--format", "image/jpeg", "--style", "default"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // The address comes from the document, not from where the document was fetched. The level's
  // pixel is 944.94 x 0.00028 = 0.2646 m, so a 512-pixel tile is about 135.5 m wide and 5906
  // columns span about 800 km. `TopLeftCorner` has the northing first, in the axis order of
  // EPSG:2180.
  EXPECT_EQ(run.out,
            "[setup]\r\nService_name=WMTS\r\nServerUrl=http://127.0.0.1:9/wss/service/ORTO/WMTS/StandardResolution?\r\n"
            "RequestEncoding=KVP\r\nLicenseUrl=\r\nProjection=EPSG:2180\r\nLayer=ORTOFOTOMAPA\r\nStyle=default\r\n"
            "Format=image/jpeg\r\nTileMatrixSet=EPSG:2180\r\nTileMatrix=EPSG:2180:14\r\nLevel=14\r\n"
            "ScaleDenominator=944.9423660714286\r\nTopLeftCorner=850000 100000\r\nBlockSizeX=512\r\nBlockSizeY=512\r\n"
            "MatrixWidth=5906\r\nMatrixHeight=5537\r\nDimensions=\r\nExtension=jpg\r\n"
            "FileNameTemplate=OWMTS-O_$z_$x_$y\r\n");

  const CliRun wrong = Wizard({url, "--level", "EPSG:2180:17"});
  EXPECT_EQ(wrong.exitCode, 1);
  // Level 16 was not typed, so its name can only come from the list of choices.
  EXPECT_TRUE(wrong.err.contains("EPSG:2180:16")) << wrong.err.toStdString();  // the choices are listed
  EXPECT_TRUE(wrong.out.isEmpty());

  // A matrix of no tiles: the message, nothing printed.
  QByteArray empty =
      test::ReadFileBytes(test::SourceDir() + QStringLiteral("/tests/services/fixtures/geoportal_orto_2180.xml"));
  // The pattern replaces the width of every matrix, so no level is left with tiles. The detour
  // through QString is for the regular expression, which QByteArray's replace does not take.
  empty = QString::fromUtf8(empty)
              .replace(QRegularExpression(QStringLiteral("<MatrixWidth>\\d+</MatrixWidth>")),
                       QStringLiteral("<MatrixWidth>0</MatrixWidth>"))
              .toUtf8();
  const CliRun bad = Wizard({CapsFile(empty), "--level", "EPSG:2180:14"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(bad.err.contains("0 kafli")) << bad.err.toStdString();
  EXPECT_TRUE(bad.out.isEmpty());
}

// What a server says reaches the terminal as printable text, and OK's
// refusal says why.
TEST_F(WizardCommand, ServerTextIsPrintableAndRefusalsSayWhy) {
  // Terminal control sequences: the first sets the window's title and ends with the bell
  // character, the second clears the screen.
  const CliRun escapes = Wizard({CapsFile("<html>\x1b]0;owned\x07\x1b[2J</html>")});
  EXPECT_EQ(escapes.exitCode, 1);
  // The raw escape character must be gone, and the next check finds it spelled out as `\x1B`.
  // Dropping it silently would pass here but fail there.
  EXPECT_FALSE(escapes.err.contains(QChar(0x1b)));
  EXPECT_TRUE(escapes.err.contains("<html>\\x1B]0;owned\\x07\\x1B[2J</html>")) << escapes.err.toStdString();

  // The eight bytes of the PNG signature and 1332 zeros make the 1340 bytes of the message.
  // Nothing after the signature is a valid image, so the format must be told from the first bytes
  // alone, and the file's name ends in .xml.
  const CliRun image = Wizard({CapsFile(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(1332, '\0'))});
  EXPECT_EQ(image.exitCode, 1);
  EXPECT_TRUE(image.err.contains(QString::fromUtf8("obraz PNG, 1340 bajtów"))) << image.err.toStdString();

  QByteArray reversed =
      test::ReadFileBytes(test::SourceDir() + QStringLiteral("/tests/services/fixtures/geoportal_orto_2180.xml"));
  // The limits are added to the layer's link to its matrix set. Rows 0 to 10 are in order, but
  // columns run from 9 to 2, a range that holds no tile.
  reversed.replace("<TileMatrixSet>EPSG:2180</TileMatrixSet>",
                   "<TileMatrixSet>EPSG:2180</TileMatrixSet><TileMatrixSetLimits><TileMatrixLimits>"
                   "<TileMatrix>EPSG:2180:14</TileMatrix><MinTileRow>0</MinTileRow><MaxTileRow>10</MaxTileRow>"
                   "<MinTileCol>9</MinTileCol><MaxTileCol>2</MaxTileCol></TileMatrixLimits></TileMatrixSetLimits>");
  // The level is named because the limits cover only this one; another level would not meet them.
  const CliRun limits = Wizard({CapsFile(reversed), "--level", "EPSG:2180:14"});
  EXPECT_EQ(limits.exitCode, 1);
  EXPECT_TRUE(limits.err.contains(QString::fromUtf8("OK nic nie robi: Granice kafli poziomu EPSG:2180:14")))
      << limits.err.toStdString();
  EXPECT_TRUE(limits.out.isEmpty());
}

// The wizard's own complaints in the language of LANG: Polish for pl*,
// English otherwise, and an English run shows no Polish letter.
TEST_F(WizardCommand, ComplaintsFollowTheLanguageOfTheEnvironment) {
  const QString wms = CapsFile(test::CapsDoc("", "<Layer><Name>a</Name><SRS>EPSG:2180</SRS></Layer>"));
  // Differs from `wms` only in having a title where that has a name: a layer without a name cannot
  // be requested.
  const QString unnamed = CapsFile(test::CapsDoc("", "<Layer><Title>A</Title><SRS>EPSG:2180</SRS></Layer>"));
  const QString wmts = CapsFile(
      test::ReadFileBytes(test::SourceDir() + QStringLiteral("/tests/services/fixtures/geoportal_orto_2180.xml")));
  struct Case {
    QStringList args;
    int exitCode;
    // Both texts are UTF-8 and are searched for as parts of the message, so those ending in a
    // colon and space leave the list of choices open.
    const char* polish;
    const char* english;
  } cases[] = {
      {{wms, "--layers", "b"}, 1, "serwer nie ma warstwy o nazwie \"b\"", "the server has no layer named \"b\""},
      {{wms, "--crs", "EPSG:9999"},
       1,
       "układ współrzędnych \"EPSG:9999\" nie jest oferowany; do wyboru: EPSG:2180",
       "coordinate system \"EPSG:9999\" is not offered; the choices are: EPSG:2180"},
      {{unnamed},
       1,
       "OK nic nie robi: nie zaznaczono żadnej warstwy z nazwą",
       "OK does nothing: no named layer is ticked"},
      {{wmts, "--level", "EPSG:2180:17"},
       1,
       "poziom \"EPSG:2180:17\" nie jest oferowany; do wyboru: ",
       "level \"EPSG:2180:17\" is not offered; the choices are: "},
      {{wmts, "--layers", "A,B"}, 1, "definicja WMTS zawiera jedną warstwę", "a WMTS definition holds one layer"},
      {{wms, "--encoding", "SOAP"},
       2,
       "--encoding przyjmuje KVP albo REST\nużycie: rastrel-cli wizard ",
       "--encoding is KVP or REST\nusage: rastrel-cli wizard "},
      {{}, 2, "rastrel-cli wizard: nie podano adresu", "rastrel-cli wizard: no address given"},
  };
  // Decoded to QString first, so that each letter is one character of the set; as bytes, the set
  // would match halves of other letters.
  const QRegularExpression polishLetter(QString::fromUtf8("[ąćęłńóśźżĄĆĘŁŃÓŚŹŻ]"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CliRun polish = Wizard(c.args);
    EXPECT_EQ(polish.exitCode, c.exitCode);
    EXPECT_TRUE(polish.out.isEmpty());
    EXPECT_TRUE(polish.err.contains(QString::fromUtf8(c.polish))) << polish.err.toStdString();
    // Any language but Polish would do. The exit code must be the same in both runs, so scripts
    // need not care about the language.
    const CliRun english = Wizard(c.args, QStringLiteral("C.UTF-8"));
    EXPECT_EQ(english.exitCode, c.exitCode);
    EXPECT_TRUE(english.out.isEmpty());
    EXPECT_TRUE(english.err.contains(QString::fromUtf8(c.english))) << english.err.toStdString();
    // Catches a message translated only in part, which would still contain the expected English
    // phrase.
    EXPECT_FALSE(english.err.contains(polishLetter)) << english.err.toStdString();
  }
}

// Hostile capabilities just under the 64 MB limit: a million small layers,
// and a document of sixteen million empty elements. The wizard keeps the
// first 100,000 layers and says so, and stays under 256 MB.
TEST_F(WizardCommand, HugeDocumentsAreCutAndMemoryStaysBounded) {
  // Written piece by piece: a child counts the test's own peak as its
  // own, so the test never holds a whole document.
  const auto served = [](const QByteArray& head, const std::function<QByteArray(int)>& piece, const QByteArray& tail) {
    Served& s = Server();
    const QString name = QStringLiteral("caps%1.xml").arg(++s.count);
    // Closed when the lambda returns, so the whole document is on disk before its address is used.
    QFile f(s.folder + u'/' + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    qint64 size = f.write(head);
    QByteArray chunk;
    // `size` counts only what has been written and grows by about 1 MB at a time, so the loop ends
    // right after a write, a little over 63 MB. With 36 bytes or so a layer that makes about 1.8
    // million layers.
    for (int i = 0; size < 63 * 1024 * 1024; ++i) {
      chunk += piece(i);
      // The exchange leaves `chunk` empty and frees the written piece, so the test holds little
      // more than 1 MB of the document.
      if (chunk.size() >= 1024 * 1024) size += f.write(std::exchange(chunk, {}));
    }
    f.write(chunk + tail);
    return QStringLiteral("http://") + s.server.Host() + u'/' + name;
  };
  const QByteArray head = "<?xml version=\"1.0\"?><WMT_MS_Capabilities version=\"1.1.1\"><Service><Title>S</Title>"
                          "</Service><Capability><Request><GetMap><Format>image/png</Format></GetMap></Request>"
                          "<Layer><SRS>EPSG:2180</SRS>";
  // The head leaves the outer layer open and the tail closes it. Its coordinate system is
  // inherited, which keeps each inner layer down to a name.
  const QString layers = served(
      head, [](int i) { return "<Layer><Name>l" + QByteArray::number(i) + "</Name></Layer>"; },
      "</Layer></Capability></WMT_MS_Capabilities>");
  // Well-formed but without a single layer: 63 MB at four bytes an element is about 16.5 million
  // elements.
  const QString empty =
      served("<?xml version=\"1.0\"?><WMT_MS_Capabilities version=\"1.1.1\"><Capability>",
             [](int) { return QByteArray("<a/><b/><c/><d/>"); }, "</Capability></WMT_MS_Capabilities>");
  // One layer linked to one matrix set, so the bulk lies in the levels, which differ only in their
  // identifiers.
  const QString matrices = served(
      "<?xml version=\"1.0\"?><Capabilities xmlns=\"http://www.opengis.net/wmts/1.0\" "
      "xmlns:ows=\"http://www.opengis.net/ows/1.1\" version=\"1.0.0\"><Contents><Layer><ows:Identifier>L"
      "</ows:Identifier><Format>image/png</Format><TileMatrixSetLink><TileMatrixSet>S</TileMatrixSet>"
      "</TileMatrixSetLink><ResourceURL format=\"image/png\" resourceType=\"tile\" "
      "template=\"http://h/{TileMatrix}/{TileRow}/{TileCol}.png\"/></Layer><TileMatrixSet><ows:Identifier>S"
      "</ows:Identifier><ows:SupportedCRS>EPSG:2180</ows:SupportedCRS>",
      [](int i) {
        return "<TileMatrix><ows:Identifier>" + QByteArray::number(i) +
               "</ows:Identifier><ScaleDenominator>1000</ScaleDenominator><TopLeftCorner>850000 100000"
               "</TopLeftCorner><TileWidth>256</TileWidth><TileHeight>256</TileHeight><MatrixWidth>4</MatrixWidth>"
               "<MatrixHeight>4</MatrixHeight></TileMatrix>";
      },
      "</TileMatrixSet></Contents></Capabilities>");
  struct Case {
    const char* name;
    QString url;
    // l7 is among the first 100,000 layers, so the cut document still yields a definition and exit
    // code 0.
    const char* layer;
    int exitCode;
    const char* message;
  } cases[] = {
      {"a million layers", layers, "l7", 0, "obcięty: wczytano pierwsze 100000 warstw"},
      {"sixteen million elements", empty, "l7", 1, "Odpowiedź serwera"},
      {"a quarter million matrices", matrices, "L", 0, "wczytano 1 warstw i 100000 poziomów"},
  };
  const QString folder = test::MakeTempFolder(QStringLiteral("huge"));
  // The tool speaks the language of the environment: Polish, as the cases.
  qputenv("LC_ALL", "pl_PL.UTF-8");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // wait4 gives this child's peak alone.
    const QByteArray program = (test::BinDir() + QStringLiteral("/rastrel-cli")).toLocal8Bit();
    // These byte arrays are named because `argv` keeps only pointers into them; temporaries would
    // be gone before the program starts.
    const QByteArray catalogue = (test::SourceDir() + QStringLiteral("/data/Transf/proj.txt")).toLocal8Bit();
    const QByteArray url = c.url.toLocal8Bit();
    const QByteArray err = (folder + QStringLiteral("/err.txt")).toLocal8Bit();
    const char* argv[] = {program.constData(), "wizard", "--catalogue", catalogue.constData(), url.constData(),
                          "--layers", c.layer, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The definition itself is not looked at here. Messages go to a file and not a pipe, since a
    // full pipe would block the child while the test waits for it to end. The file is emptied for
    // each case.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // `posix_spawn` returns the error number itself, 0 for success. The child gets this process's
    // environment, with the `LC_ALL` set above.
    ASSERT_EQ(posix_spawn(&pid, program.constData(), &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // `ru_maxrss` is in kilobytes on Linux, so the bound of 256 * 1024 below is 256 MB.
    rusage usage{};
    ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
    const QString message = QString::fromUtf8(test::ReadFileBytes(folder + QStringLiteral("/err.txt")));
    // The exit code means something only after a normal end; a child ended by a signal, as when
    // memory runs out, stops the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << message.left(300).toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.left(300).toStdString();
    EXPECT_LT(message.size(), 300 * 1024);  // the reply shown is cut
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow memory and quarantine make a sanitized
    // program's peak say nothing of the program's own: the plain build
    // holds the bound.
    EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "kB";
#endif
  }
}

}  // namespace
}  // namespace rastrel
