// The service list, the property dialogs, the wizard's hand-over, the
// provider terms and the online list, without windows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "base/Messages.h"
#include "base/Settings.h"
#include "platform/Codepage.h"
#include "platform/IniFile.h"
#include "services/OnlineListModel.h"
#include "services/ProviderTerms.h"
#include "services/ServiceDefinition.h"
#include "services/ServiceListModel.h"
#include "services/ServicePropsModel.h"
#include "tests/services/ServiceTestSupport.h"
#include "tests/support/TestEnv.h"

using namespace rastrel;

namespace {

// Records every message and answers with the queued answers (else Ok/Yes).
class Catalogue : public ::testing::Test {
 protected:
  // The program's ini file is removed first, so a setting left by an earlier test can't decide
  // this one. The presenter lambda captures this, so it may stay installed only while the fixture
  // lives.
  void SetUp() override {
    QFile::remove(ProgramIniPath());
    folder_ = test::MakeTempFolder("services") + "/";
    previous_ = SetMessagePresenter([this](const MessageRequest& r) {
      messages_.push_back(r);
      if (!answers_.empty()) {
        // Answers are used up front to back, one per message. A test that queues a single No or
        // Cancel therefore gets the default on its second attempt, and several tests below rely on
        // this to refuse first and agree afterwards.
        const MessageAnswer a = answers_.front();
        answers_.erase(answers_.begin());
        return a;
      }
      // With nothing queued, a box that has only an OK button gets Ok and every other box gets
      // Yes, so an unprepared question counts as agreed.
      return r.buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Yes;
    });
  }
  // Puts the earlier presenter back, since the installed lambda would otherwise point at a
  // destroyed fixture.
  void TearDown() override { SetMessagePresenter(previous_); }
  void Put(const QString& name, const QByteArray& bytes) { test::WriteFileBytes(folder_ + name + ".ini", bytes); }
  bool Exists(const QString& name) const { return QFileInfo::exists(folder_ + name + ".ini"); }
  QString Key(const QString& name, const QString& key) const {
    return IniReadString(folder_ + name + ".ini", "setup", key, "<none>");
  }
  // Plain code unit order, used where a test cares about which names are there and not about the
  // list's own order: "OSM" comes before "Orto" because 'S' (0x53) is below 'r' (0x72).
  QStringList Sorted(QStringList names) const {
    names.sort();
    return names;
  }

  // Ends with a slash; the helpers append the file name directly to it.
  QString folder_;
  std::vector<MessageRequest> messages_;
  // Answers for the coming messages, the next one first.
  std::vector<MessageAnswer> answers_;
  MessagePresenter previous_;
};

// ---- service list

TEST(FindListItem, SearchesAfterOrBeforeTheSelectionIgnoringAsciiCase) {
  const QStringList items{"Orto", "OSM mapa", "Topo", "orto 2"};
  // Item 0 matches too but is the selected one, so the search starts at 1 and stops at "orto 2".
  EXPECT_EQ(FindListItem(items, 0, "orto", true), 3);  // down: after the selected one
  EXPECT_EQ(FindListItem(items, 1, "ORTO", false), 0); // up from the second examines the first
  // The selection is the last item, so nothing lies below it: the search does not wrap round to
  // "Orto" at 0.
  EXPECT_EQ(FindListItem(items, 3, "orto", true), -1);
  // With no selection (-1), searching down starts at the first item and searching up, as in the
  // next check, at the last.
  EXPECT_EQ(FindListItem(items, -1, "osm", true), 1);
  EXPECT_EQ(FindListItem(items, -1, "orto", false), 3);
  // The text may stand anywhere in an item: "MAPA" is found in the middle of "OSM mapa".
  EXPECT_EQ(FindListItem(items, 0, "MAPA", true), 1);
}

TEST_F(Catalogue, ListShowsDefinitionFilesAndSelectsTheActiveOne) {
  Put("Orto", test::WmsDefinition());
  Put("OSM", test::TmsDefinition());
  test::WriteFileBytes(folder_ + "notes.txt", "x");
  // A folder whose name ends in .ini must not be listed, so matching the extension alone is not
  // enough.
  QDir().mkpath(folder_ + "folder.ini");
  TServerListModel list(folder_);
  list.Fill("OSM");
  EXPECT_EQ(Sorted(list.Names()), QStringList({"OSM", "Orto"}));
  EXPECT_EQ(list.SelectedName(), "OSM");
  EXPECT_TRUE(list.ChooseEnabled());
  list.Fill("Gone");
  EXPECT_EQ(list.Selected(), -1);
  EXPECT_FALSE(list.ChooseEnabled());
  EXPECT_EQ(list.Choose(), "");
  EXPECT_EQ(ReadSetting("Setup", "ActiveSvrCfgFile", "<none>"), "<none>");
}

TEST_F(Catalogue, ListIsInPolishOrderWithoutRegardToCase) {
  for (const char* name :
       {"Łódź mapa", "zasięg", "Ortofotomapa", "lasy", "Ćwierć", "Cieki", "osm", "Mapa 10", "Mapa 9"})
    Put(QString::fromUtf8(name), test::WmsDefinition());
  TServerListModel list(folder_);
  list.Fill({});
  // Ć sorts right after C and Ł after L, where code unit order would put both behind "zasięg".
  // Digits compare as numbers, so 9 comes before 10.
  EXPECT_EQ(list.Names(), QStringList({"Cieki", "Ćwierć", "lasy", "Łódź mapa", "Mapa 9", "Mapa 10", "Ortofotomapa",
                                       "osm", "zasięg"}));
}

TEST_F(Catalogue, ChoosingWritesTheActiveNameAtOnce) {
  Put("Orto", test::WmsDefinition());
  TServerListModel list(folder_);
  list.Fill("Orto");
  EXPECT_EQ(list.Choose(), "Orto");
  EXPECT_EQ(ReadSetting("Setup", "ActiveSvrCfgFile"), "Orto");
}

TEST_F(Catalogue, RemoveAsksAndDeletesOnlyOnYes) {
  Put("Orto", test::WmsDefinition());
  TServerListModel list(folder_);
  list.Fill("Orto");
  answers_ = {MessageAnswer::No};
  EXPECT_FALSE(list.RemoveSelected());
  EXPECT_TRUE(Exists("Orto"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Czy na pewno chcesz usunąć \"Orto\" ?");
  EXPECT_EQ(messages_[0].caption, "?");
  EXPECT_EQ(messages_[0].kind, MessageKind::Warning);
  // The queued No is used up, so the same question now gets the default Yes.
  EXPECT_TRUE(list.RemoveSelected());
  EXPECT_FALSE(Exists("Orto"));
  EXPECT_TRUE(list.Names().isEmpty());
}

TEST_F(Catalogue, EditKindComesFromTheUpperCasedServiceName) {
  Put("a", "[Setup]\r\nService_name=wms\r\n");
  Put("b", "[SETUP]\r\nservice_name=Tms\r\n");
  Put("c", "[Setup]\r\nService_name=WCS\r\n");
  Put("d", "[Setup]\r\nService_name=wmts\r\n");
  TServerListModel list(folder_);
  list.Fill("a");
  EXPECT_EQ(list.KindOfSelected(), FindServiceKind("WMS"));
  list.Fill("b");
  EXPECT_EQ(list.KindOfSelected(), FindServiceKind("TMS"));
  list.Fill("c");
  // An unsupported type gives the shared unknown kind and a message, while a missing file gives
  // nullptr and none. Callers have to tell the two apart.
  EXPECT_EQ(list.KindOfSelected(), &UnknownServiceKind());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Nieobsługiwany typ serwisu map: WCS. Zaktualizuj program.");
  list.Fill("d");
  EXPECT_EQ(list.KindOfSelected(), FindServiceKind("WMTS"));
  EXPECT_EQ(list.KindOf("d"), "WMTS");
  // Still the one message from WCS: neither looking up "d" nor asking for its kind as text added
  // another.
  EXPECT_EQ(messages_.size(), 1u);
  // A file that vanished: nothing happens, no message.
  QFile::remove(folder_ + "a.ini");
  // The list still holds "a" although its file is gone, because the names were read by Fill. This
  // is how a selected item can have no file behind it.
  list.Select(static_cast<int>(list.Names().indexOf("a")));
  EXPECT_EQ(list.KindOfSelected(), nullptr);
  EXPECT_EQ(messages_.size(), 1u);
}

// The list shows each service's credit line, one line, control
// characters as codes; a rename in the properties dialog keeps it.
TEST_F(Catalogue, AttributionIsShownAndKeptThroughARename) {
  Put("geo", ToAnsi(QString::fromUtf8("[setup]\r\nService_name=WMS\r\nAttribution=Źródło: GUGiK\r\n")));
  Put("odd", "[setup]\r\nService_name=TMS\r\nAttribution=a\tb\x1b[2J  c\r\n");
  Put("none", "[setup]\r\nService_name=TMS\r\n");
  TServerListModel list(folder_);
  list.Fill("geo");
  EXPECT_EQ(list.AttributionOf("geo"), QString::fromUtf8("Źródło: GUGiK"));
  // The tab becomes a space, the escape character becomes the visible text \x1B, and the two
  // spaces before "c" shrink to one.
  EXPECT_EQ(list.AttributionOf("odd"), "a b\\x1B[2J c");
  EXPECT_EQ(list.AttributionOf("none"), "");

  TServicePropsModel m(*FindServiceKind("WMS"), folder_, "geo");
  m.Load();
  m.Name = "geo2";
  ASSERT_TRUE(m.Ok());
  EXPECT_FALSE(Exists("geo"));
  // Attribution is not among the keys a new WMS service is written with (see the next test), so a
  // rename has to carry it over from the old file or it would be lost.
  EXPECT_EQ(Key("geo2", "Attribution"), QString::fromUtf8("Źródło: GUGiK"));
}

// ---- property dialogs

TEST_F(Catalogue, NewWmsServiceWritesTheKeysInOrder) {
  // An empty name means a new service, so the fields start from defaults. Sizes are text with a
  // decimal comma and three places, block sizes are whole numbers.
  TServicePropsModel m(*FindServiceKind("WMS"), folder_, "");
  EXPECT_EQ(m.Field("SizeX"), "0,000");
  EXPECT_EQ(m.Field("BlockSizeX"), "0");
  m.Name = "Orto";
  m.SetField("ServerUrl", "http://wms.example/wms");
  m.SetField("ServerUrlParams", "SERVICE=WMS&REQUEST=GetMap&VERSION=1.1.1&SRS=EPSG:2180&LAYERS=orto&STYLES=");
  m.SetField("Projection", "EPSG:2180");
  m.SetField("SizeX", "500,000");
  m.SetField("SizeY", "500,000");
  m.SetField("BlockSizeX", "1000");
  m.SetField("BlockSizeY", "1000");
  m.SetField("Extension", "jpg");
  m.SetField("FileNameTemplate", "orto_$wy_$wx");
  ASSERT_TRUE(m.Ok());
  EXPECT_TRUE(m.Result().NewFile);
  EXPECT_TRUE(m.Result().NameChanged);
  // Compared byte for byte: key order, CRLF line ends and the decimal comma all count. LicenseUrl
  // was never set and is still written, with an empty value.
  EXPECT_EQ(test::ReadFileBytes(folder_ + "Orto.ini"),
            ToAnsi("[setup]\r\nService_name=WMS\r\nServerUrl=http://wms.example/wms\r\n"
                   "ServerUrlParams=SERVICE=WMS&REQUEST=GetMap&VERSION=1.1.1&SRS=EPSG:2180&LAYERS=orto&STYLES=\r\n"
                   "LicenseUrl=\r\nProjection=EPSG:2180\r\nSizeX=500,000\r\nSizeY=500,000\r\nBlockSizeX=1000\r\n"
                   "BlockSizeY=1000\r\nExtension=jpg\r\nFileNameTemplate=orto_$wy_$wx\r\n"));
  test::InstallTestCatalogue();
  TMapService s;
  ASSERT_TRUE(ReadServiceDefinition(folder_ + "Orto.ini", &s));
  // The round trip shows that the comma in "500,000" is read as a decimal mark and not as a
  // thousands separator, which would give 500000.
  EXPECT_EQ(s.TileSizeX, 500.0);
}

TEST_F(Catalogue, TmsDialogLoadsTheOriginAndWritesTopOrBottom) {
  // Capital B on purpose: loading has to accept any letter case and bring the value to the
  // lower-case form the dialog uses and writes back.
  Put("OSM", test::TmsDefinition().replace("YOrigin=top", "YOrigin=Bottom"));
  TServicePropsModel m(*FindServiceKind("TMS"), folder_, "OSM");
  EXPECT_EQ(m.Field("YOrigin"), "top");  // the default before loading
  m.Load();
  EXPECT_EQ(m.Field("YOrigin"), "bottom");
  EXPECT_EQ(m.Field("UpperLeftX"), "-20037508,342");
  EXPECT_EQ(m.Field("Level"), "17");
  ASSERT_TRUE(m.Ok());
  EXPECT_FALSE(m.Result().NameChanged);
  EXPECT_FALSE(m.Result().NewFile);
  EXPECT_EQ(Key("OSM", "YOrigin"), "bottom");
  EXPECT_EQ(Key("OSM", "Service_name"), "TMS");

  Put("odd", "[setup]\r\nYOrigin=sideways\r\n");
  TServicePropsModel odd(*FindServiceKind("TMS"), folder_, "odd");
  odd.Load();
  // A value that is neither top nor bottom falls back to top. The file has no Service_name either,
  // and loading still works because the kind is passed to the constructor.
  EXPECT_EQ(odd.Field("YOrigin"), "top");
}

TEST_F(Catalogue, RenameWritesTheNewFileDeletesTheOldAndRenamesInPlace) {
  Put("A", test::WmsDefinition());
  Put("Z", test::TmsDefinition());
  TServerListModel list(folder_);
  list.Fill("A");
  const int index = list.Selected();
  TServicePropsModel m(*FindServiceKind("WMS"), folder_, "A");
  m.Load();
  m.Name = "B";
  ASSERT_TRUE(m.Ok());
  EXPECT_TRUE(m.Result().NameChanged);
  // A plain rename reports NameChanged without NewFile, which lets the list change the item's text
  // at its old index instead of adding an item.
  EXPECT_FALSE(m.Result().NewFile);
  EXPECT_FALSE(Exists("A"));
  EXPECT_EQ(Key("B", "ServerUrl"), "http://wms.example/wms");
  list.AfterPropsDialog(m.Result(), true);
  EXPECT_EQ(list.Selected(), index);
  EXPECT_EQ(list.SelectedName(), "B");
}

TEST_F(Catalogue, RenameOntoAnExistingServiceAsksAndReplacesOnYes) {
  Put("A", test::WmsDefinition());
  Put("B", test::TmsDefinition());
  TServerListModel list(folder_);
  list.Fill("A");
  TServicePropsModel m(*FindServiceKind("WMS"), folder_, "A");
  m.Load();
  m.Name = "B";
  answers_ = {MessageAnswer::Cancel};
  // A refused Ok leaves the model usable with its typed name, so the same object can be confirmed
  // again below.
  EXPECT_FALSE(m.Ok());  // stays open, nothing written
  EXPECT_EQ(Key("B", "Service_name"), "TMS");
  EXPECT_TRUE(Exists("A"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Serwis o nazwie B istnieje. Czy chcesz go zastąpić?");
  EXPECT_EQ(messages_[0].buttons, MessageButtons::YesCancel);
  ASSERT_TRUE(m.Ok());
  // Replacing another service counts as a new file, unlike a plain rename.
  EXPECT_TRUE(m.Result().NewFile);
  EXPECT_EQ(Key("B", "Service_name"), "WMS");
  EXPECT_FALSE(Exists("A"));
  list.AfterPropsDialog(m.Result(), true);
  // The list held both A and B. After the replacement a single B must remain, not the renamed item
  // next to the old one.
  EXPECT_EQ(Sorted(list.Names()), QStringList({"B"}));
  EXPECT_EQ(list.SelectedName(), "B");
}

TEST_F(Catalogue, CancelKeepsTheItemsName) {
  Put("A", test::WmsDefinition());
  TServerListModel list(folder_);
  list.Fill("A");
  TServicePropsModel m(*FindServiceKind("WMS"), folder_, "A");
  // Ok is not called, so the result still carries the name the dialog was opened with, whatever
  // was typed.
  m.Name = "typed but cancelled";
  list.AfterPropsDialog(m.Result(), true);
  EXPECT_EQ(list.SelectedName(), "A");
}

TEST_F(Catalogue, NamesThatAreNoPlainFileNamesAreRefusedWithMsg13AndTheBadCharacter) {
  Put("A", test::WmsDefinition());
  const QString tooLong(252, u'x');
  const QString plain = "Nieprawidłowa nazwa.";
  const QString slash = plain + " Nazwa nie może zawierać znaku \"/\".";
  // The character is named only when a forbidden one is present: "../escape" gets the slash
  // message, while "." and ".." get the plain one. Control characters would be unreadable in a
  // message, so they appear as U+ codes. The long name fails by one byte: 252 + 4 for ".ini" is
  // 256.
  const struct {
    QString name, message;
  } cases[] = {{"", plain},
               {".", plain},
               {"..", plain},
               {"../escape", slash},
               {"a/b", slash},
               {"a\\b", plain + " Nazwa nie może zawierać znaku \"\\\"."},
               {"tab\there", plain + " Nazwa nie może zawierać znaku U+0009."},
               {"line\nbreak", plain + " Nazwa nie może zawierać znaku U+000a."},
               {tooLong, plain}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.left(20).toStdString());
    // The fixture keeps messages for the whole test, so they are cleared for the count of one to
    // hold in each case.
    messages_.clear();
    TServicePropsModel m(*FindServiceKind("WMS"), folder_, "A");
    m.Load();
    m.Name = c.name;
    EXPECT_FALSE(m.Ok());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, c.message);
    EXPECT_EQ(messages_[0].kind, MessageKind::Error);
    // A refused name must not reach the result, or the list would show a service that has no file.
    EXPECT_EQ(m.Result().name, "A");
    EXPECT_FALSE(m.Result().NameChanged);
    EXPECT_FALSE(m.Result().NewFile);
  }
  EXPECT_FALSE(QFileInfo::exists(folder_ + "../escape.ini"));
  EXPECT_EQ(QDir(folder_).entryList(QDir::Files), QStringList({"A.ini"}));
  // 251 characters and ".ini" fit the 255-byte limit of a file name.
  TServicePropsModel fits(*FindServiceKind("WMS"), folder_, "");
  fits.Name = QString(251, u'x');
  EXPECT_TRUE(fits.Ok());
}

TEST_F(Catalogue, WizardButtonRequestsTheWizardWithTheAddressAndWritesNothing) {
  TServicePropsModel m(*FindServiceKind("WMS"), folder_, "");
  m.Name = "New";
  m.SetField("ServerUrl", "http://wms.example/wms?map=x");
  m.RequestWizard();
  EXPECT_TRUE(m.Result().WizardRequested);
  // The address is handed over exactly as typed, with its own map parameter, although the service
  // has not been saved.
  EXPECT_EQ(m.Result().wizardAddress, "http://wms.example/wms?map=x");
  EXPECT_FALSE(Exists("New"));
}

// ---- the wizard's hand-over

TEST_F(Catalogue, WizardValuesFillANewDialogAndAnExistingNameIsReplacedOnlyAfterMsg12) {
  Put("Orto - Ortofotomapa", test::WmsDefinition());
  TWmsWizardResult w;
  w.Accepted = true;
  w.ServiceTitle = "Orto - Ortofotomapa";
  w.Url = "http://h/wms?service=WMS&request=GetCapabilities";
  w.GetMapQuery = "SERVICE=WMS&REQUEST=GetMap&VERSION=1.3.0&CRS=EPSG:2180&LAYERS=pattern&STYLES=&FORMAT=image/png";
  w.Crs = "EPSG:2180";
  w.Format = "image/png";
  w.TileWidthPx = 512;
  w.TileHeightPx = 512;
  w.TileExtentX = w.TileExtentY = 1000;
  TServicePropsModel m(*FindServiceKind("WMS"), folder_, "");
  // Prefilling comes before Load, the order in which loading could overwrite the wizard's values.
  PrefillFromWizard(w, "orto_$wy_$wx_$wy2_$wx2", &m);
  m.Load();  // a new service: nothing is loaded over the wizard's values
  EXPECT_EQ(m.Name, "Orto - Ortofotomapa");
  // The request and service parameters are taken off the capabilities address, because GetMapQuery
  // brings its own. The question mark stays, so the query can follow it.
  EXPECT_EQ(m.Field("ServerUrl"), "http://h/wms?");
  EXPECT_EQ(m.Field("Extension"), "png");
  EXPECT_EQ(m.Field("BlockSizeX"), "512");
  EXPECT_EQ(m.Field("SizeY"), "1000,000");
  EXPECT_EQ(m.Field("FileNameTemplate"), "orto_$wy_$wx_$wy2_$wx2");
  answers_ = {MessageAnswer::Cancel};
  EXPECT_FALSE(m.Ok());
  EXPECT_EQ(Key("Orto - Ortofotomapa", "ServerUrl"), "http://wms.example/wms");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Serwis o nazwie Orto - Ortofotomapa istnieje. Czy chcesz go zastąpić?");
  ASSERT_TRUE(m.Ok());
  EXPECT_EQ(Key("Orto - Ortofotomapa", "ServerUrl"), "http://h/wms?");
  // The query is stored whole although it contains "=" itself: only the first one on the line
  // separates key from value.
  EXPECT_EQ(Key("Orto - Ortofotomapa", "ServerUrlParams"), w.GetMapQuery);
  EXPECT_TRUE(m.Result().NewFile);
}

// ---- provider terms

TEST(ProviderTermsText, WholeEntriesAreCompared) {
  EXPECT_TRUE(IsTermsAccepted("|https://host/terms/a|", "https://host/terms/a"));
  EXPECT_FALSE(IsTermsAccepted("|https://host/terms/a|", "https://host/"));
  EXPECT_FALSE(IsTermsAccepted("|https://host/terms/a|", "https://host/terms"));
  EXPECT_FALSE(IsTermsAccepted("|https://host/terms/a|", "HTTPS://host/terms/a"));
  EXPECT_FALSE(IsTermsAccepted("", "https://host/"));
  EXPECT_EQ(WithAcceptedTerms("", "http://a/"), "|http://a/|");
  EXPECT_EQ(WithAcceptedTerms("|http://a/|", "http://b/"), "|http://a/|http://b/|");
  // An address holding the separator is kept as one entry.
  const QString odd = WithAcceptedTerms("|", "http://a/?x=1|2");
  // Left as it is, the "|" inside the address would split it, and "2" would pass as an accepted
  // entry of its own. The lookup must encode the address in the same way to find it again.
  EXPECT_EQ(odd, "|http://a/?x=1%7C2|");
  EXPECT_TRUE(IsTermsAccepted(odd, "http://a/?x=1|2"));
  EXPECT_FALSE(IsTermsAccepted(odd, "2"));
}

TEST_F(Catalogue, TermsAreAskedOncePerAddressAndCancelWritesNothing) {
  int asked = 0;
  bool answer = false;
  // Captures by reference, so changing answer later in the test changes what the next question
  // returns.
  const TermsQuestion ask = [&](const QString&) {
    ++asked;
    return answer;
  };
  EXPECT_TRUE(ConfirmProviderTerms("", ask));  // no terms: never asked
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(ConfirmProviderTerms("https://host/terms/a", ask));  // cancelled
  // Cancelling does not even create the key, so the same address is asked about again on the next
  // call.
  EXPECT_EQ(ReadSetting("Setup", "AcceptedLicenses", "<none>"), "<none>");
  answer = true;
  EXPECT_TRUE(ConfirmProviderTerms("https://host/terms/a", ask));
  EXPECT_EQ(ReadSetting("Setup", "AcceptedLicenses"), "|https://host/terms/a|");
  // A second service with the same terms address: no question.
  EXPECT_TRUE(ConfirmProviderTerms("https://host/terms/a", ask));
  EXPECT_EQ(asked, 2);
  // The site's root is other terms: asked again.
  answer = false;
  EXPECT_FALSE(ConfirmProviderTerms("https://host/", ask));
  EXPECT_EQ(asked, 3);
  // Settings written the old way still count.
  WriteSetting("Setup", "AcceptedLicenses", "|http://old/|https://host/|");
  EXPECT_TRUE(ConfirmProviderTerms("https://host/", ask));
  EXPECT_EQ(asked, 3);
}

// ---- online list

TEST(OnlineList, CategoriesDefinitionsAndOddLines) {
  const TOnlineList list = ParseOnlineList(ToAnsi(
      "Mazowieckie,Małopolskie, Cała Polska\r\n"
      "ortofotomapa,topograficzna\r\n"
      "\"Orto Mazowsze\" x Mazowieckie ortofotomapa\r\n"
      "Topo|x|\"Cała Polska\"|topograficzna\r\n"
      "\r\n"
      "   \r\n"
      "Short\r\n"
      "../escape x Mazowieckie ortofotomapa\r\n"
      "\"..\" x\r\n"
      "Last x Mazowieckie"));
  EXPECT_EQ(list.places, QStringList({"Mazowieckie", "Małopolskie", "Cała Polska"}));
  EXPECT_EQ(list.kinds, QStringList({"ortofotomapa", "topograficzna"}));
  // Of the eight lines after the first two, four become definitions. The two blank ones are passed
  // over without being counted, and the two whose names are no plain file names make up
  // skippedLines.
  ASSERT_EQ(list.definitions.size(), 4u);
  EXPECT_EQ(list.definitions[0].name, "Orto Mazowsze");
  EXPECT_EQ(list.definitions[0].kind, "ortofotomapa");
  EXPECT_EQ(list.definitions[1].place, "Cała Polska");
  EXPECT_EQ(list.definitions[2].name, "Short");
  EXPECT_EQ(list.definitions[2].place, "");
  // The last line has no line end and must still be read.
  EXPECT_EQ(list.definitions[3].name, "Last");
  EXPECT_EQ(list.skippedLines, 2);
  EXPECT_TRUE(ParseOnlineList("").definitions.empty());
  EXPECT_TRUE(ParseOnlineList("only a line").kinds.isEmpty());
}

TEST(OnlineList, FiltersByPlaceAndKindAndGraysPresentNames) {
  const TOnlineList list = ParseOnlineList(ToAnsi(
      "Mazowieckie,Małopolskie\r\n\r\n"
      "A x Mazowieckie ortofotomapa\r\nB x Małopolskie ortofotomapa\r\nC\r\nD x Mazowieckie topo\r\n"));
  // "b" matches definition B whatever the letter case. "Other" matches nothing in the list and
  // adds no entry.
  TInetServerListModel m(list, {"b", "Other"});
  EXPECT_EQ(m.PlaceItems(), QStringList({"(wszystkie miejsca)", "Mazowieckie", "Małopolskie"}));
  EXPECT_EQ(m.KindItems(), QStringList({"(wszystkie rodzaje)"}));  // line 2 empty
  // Reads the entries anew on each call, since setting a filter changes them.
  auto names = [&] {
    QStringList n;
    for (const auto& e : m.Entries()) n << e.name;
    return n;
  };
  EXPECT_EQ(names(), QStringList({"A", "B", "C", "D"}));
  EXPECT_EQ(m.Entries()[1].state, CheckState::Grayed);  // present as "b"
  // Index 0 is the item for all places, so 1 is the first real place, Mazowieckie.
  m.SetPlaceIndex(1);
  EXPECT_EQ(names(), QStringList({"A", "D"}));  // C has no place: only without filters
  m.SetPlaceIndex(0);
  EXPECT_EQ(names(), QStringList({"A", "B", "C", "D"}));
  // Grayed items are not fetched until clicked, which checks them.
  m.Toggle(0);
  EXPECT_EQ(m.CheckedNames(), QStringList({"A"}));
  m.Toggle(1);
  EXPECT_EQ(m.CheckedNames(), QStringList({"A", "B"}));
  m.Toggle(0);
  EXPECT_EQ(m.CheckedNames(), QStringList({"B"}));
  EXPECT_TRUE(m.Find("d", true));
  // Find ignores case and moves the selection to its match: "d" selects D at index 3.
  EXPECT_EQ(m.Selected(), 3);
}

}  // namespace
