#include "services/OnlineDefinitions.h"
#include "services/OnlineListModel.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <memory>
#include <vector>

#include "base/Messages.h"
#include "base/Settings.h"
#include "platform/Codepage.h"
#include "platform/SpecialFolders.h"
#include "platform/UrlDownload.h"
#include "services/OnlineListModel.h"
#include "tests/services/ServiceTestSupport.h"
#include "tests/support/TestEnv.h"

using namespace rastrel;

namespace {

// The support server as a folder served over HTTP on loopback (downloads
// take http, https and ftp addresses only); the server setting takes a full
// base address as well as a host name.
class SupportServer : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile::remove(ProgramIniPath());
    root_ = test::MakeTempFolder("server");
    // Only the parent folder exists at this point. That lets a test tell whether a failed download
    // created Services. The trailing slash is needed because tests append file names directly.
    services_ = test::MakeTempFolder("services") + "/Services/";
    server_ = std::make_unique<test::LoopbackHttpServer>(root_);
    // A fatal failure in SetUp skips the test body, so no test runs against an address that has no
    // host.
    ASSERT_FALSE(server_->Host().isEmpty());
    WriteSetting("Setup", "SupportServer", "http://" + server_->Host());
  }
  std::unique_ptr<test::LoopbackHttpServer> server_;
  // The path starts with a slash and matches the path part of the requested address.
  void Put(const QString& path, const QByteArray& bytes) { test::WriteFileBytes(root_ + path, bytes); }
  QString root_, services_;
};

// Fetches the online list with the messages the user would be shown kept.
struct ListFetch {
  bool fetched = false;
  std::vector<MessageRequest> shown;
};
ListFetch FetchOnlineListKeepingMessages() {
  ListFetch f;
  const MessagePresenter previous = SetMessagePresenter([&](const MessageRequest& r) {
    f.shown.push_back(r);
    return MessageAnswer::Ok;
  });
  TOnlineList list;
  f.fetched = FetchOnlineList(&list);
  SetMessagePresenter(previous);
  return f;
}

TEST(SupportServerAddress, HostNameMeansPlainHttpAndNoneMeansNoAddress) {
  QFile::remove(ProgramIniPath());
  EXPECT_EQ(SupportServerUrl("/support/rastrel/WmsList1.lst"), "");
  WriteSetting("Setup", "SupportServer", "support.example");
  EXPECT_EQ(SupportServerUrl("/support/rastrel/WmsList1.lst"), "http://support.example/support/rastrel/WmsList1.lst");
  // A full base address keeps its own scheme, and its final slash merges with the slash that
  // starts the path, so "/x" doesn't give "//x".
  WriteSetting("Setup", "SupportServer", "https://support.example/");
  EXPECT_EQ(SupportServerUrl("/x"), "https://support.example/x");
}

TEST(SupportServerAddress, TheListCommandWithoutAServerSaysWhereToSetIt) {
  QFile::remove(ProgramIniPath());
  const auto [fetched, shown] = FetchOnlineListKeepingMessages();
  EXPECT_FALSE(fetched);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, MessageKind::Info);
  EXPECT_EQ(shown[0].text,
            "Nie ustawiono serwera wsparcia: [Setup] SupportServer w pliku ustawień\r" + ProgramIniPath());
}

TEST_F(SupportServer, InitialListCreatesTheFolderAndFetchesEveryListedDefinition) {
  // The first field of a line is the definition's name. Quotes let it hold blanks, and a bar ends
  // it too, so "OSM|mapa" asks for OSM.
  Put("/support/rastrel/WmsList1Init.Polski.lst",
      ToAnsi("\"Ortofotomapa Polski\" extra fields\r\nOSM|mapa\r\n\r\nMissing\r\n"));
  Put("/support/rastrel/WmsList1/Ortofotomapa Polski.in_", "[Setup]\r\nService_name=WMS\r\n");
  Put("/support/rastrel/WmsList1/OSM.in_", "[Setup]\r\nService_name=TMS\r\n");
  ASSERT_TRUE(DownloadInitialDefinitions(services_, "Polski"));
  EXPECT_EQ(test::ReadFileBytes(services_ + "Ortofotomapa Polski.ini"), "[Setup]\r\nService_name=WMS\r\n");
  EXPECT_TRUE(QFileInfo::exists(services_ + "OSM.ini"));
  // The server has no file for this name, yet the call as a whole succeeded.
  EXPECT_FALSE(QFileInfo::exists(services_ + "Missing.ini"));
  EXPECT_FALSE(QFileInfo::exists(services_ + "mapa.ini"));
}

TEST_F(SupportServer, InitialListOverHttpOnLoopback) {
  Put("/support/rastrel/WmsList1Init.Polski.lst", ToAnsi("\"Mapa źródłowa\"\r\n"));
  // The list holds the name in the ANSI code page, while the file has a Unicode name with a blank
  // in it. The download works only if the name is decoded and then escaped for the address.
  Put("/support/rastrel/WmsList1/" + QString("Mapa źródłowa") + ".in_", "[Setup]\r\nService_name=WMS\r\n");
  test::LoopbackHttpServer server(root_);
  ASSERT_FALSE(server.Host().isEmpty());
  // This time the setting is the host without a scheme, which covers the plain HTTP default with a
  // real transfer.
  WriteSetting("Setup", "SupportServer", server.Host());
  ASSERT_TRUE(DownloadInitialDefinitions(services_, "Polski"));
  EXPECT_EQ(test::ReadFileBytes(services_ + "Mapa źródłowa.ini"), "[Setup]\r\nService_name=WMS\r\n");
  // A language without a list on the server: a 404, nothing created.
  EXPECT_FALSE(DownloadInitialDefinitions(services_ + "other/", "English"));
  EXPECT_FALSE(QFileInfo::exists(services_ + "other/"));
}

TEST_F(SupportServer, MissingInitialListCreatesNothing) {
  EXPECT_FALSE(DownloadInitialDefinitions(services_, "English"));
  EXPECT_FALSE(QFileInfo::exists(services_));
}

TEST_F(SupportServer, NoServerConfiguredFailsSilently) {
  DeleteSettingKey("Setup", "SupportServer");
  EXPECT_FALSE(DownloadInitialDefinitions(services_, "Polski"));
  EXPECT_FALSE(QFileInfo::exists(services_));
}

TEST_F(SupportServer, UnreachableServerFails) {
  // The test relies on nothing answering at this loopback address.
  WriteSetting("Setup", "SupportServer", "127.0.0.1:9");
  EXPECT_FALSE(DownloadInitialDefinitions(services_, "Polski"));
  EXPECT_FALSE(QFileInfo::exists(services_));
}

TEST_F(SupportServer, FailedDefinitionKeepsTheLocalFileAndOthersStillCome) {
  QDir().mkpath(services_);
  test::WriteFileBytes(services_ + "Kept.ini", "local");
  Put("/support/rastrel/WmsList1/Replaced.in_", "[Setup]\r\nService_name=WMS\r\nServerUrl=old\r\n");
  ASSERT_EQ(DownloadServiceDefinitions(services_, {"Replaced"}).Written, QStringList{services_ + "Replaced.ini"});
  // Fetched before and unchanged since: the new copy replaces it.
  Put("/support/rastrel/WmsList1/Replaced.in_", "[Setup]\r\nService_name=WMS\r\nServerUrl=new\r\n");
  const TDefinitionsFetched fetched = DownloadServiceDefinitions(services_, {"Kept", "Replaced"});
  EXPECT_EQ(test::ReadFileBytes(services_ + "Kept.ini"), "local");
  EXPECT_EQ(test::ReadFileBytes(services_ + "Replaced.ini"), "[Setup]\r\nService_name=WMS\r\nServerUrl=new\r\n");
  EXPECT_EQ(fetched.Failed, QStringList{"Kept: Serwer odpowiedział: HTTP 404 File not found"});
}

// A definition's temporary left by a killed run goes at the next fetch.
TEST_F(SupportServer, NoTemporaryOfAKilledRunSurvivesTheNextFetch) {
  QDir().mkpath(services_);
  const QString left = services_ + ".Orto.ini.0123abcd.tmp";
  test::WriteFileBytes(left, "[Setup]\r\nServ");
  QFile file(left);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
  file.close();
  Put("/support/rastrel/WmsList1/Orto.in_", "[Setup]\r\nService_name=WMS\r\n");
  EXPECT_EQ(DownloadServiceDefinitions(services_, {"Orto"}).Written, QStringList{services_ + "Orto.ini"});
  EXPECT_EQ(QDir(services_).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Orto.ini"});
}

TEST_F(SupportServer, NamesThatLeaveTheServicesFolderAreSkipped) {
  QDir().mkpath(services_);
  // This is where "WmsList1/../escape.in_" would lead, so a name that was not skipped could really
  // be fetched.
  Put("/support/rastrel/escape.in_", "x");
  DownloadServiceDefinitions(services_, {"../escape"});
  EXPECT_FALSE(QFileInfo::exists(services_ + "../escape.ini"));
}

// A definition present under another letter case shows grey in the list;
// fetched again it replaces the present file instead of standing beside it
// when that file is the copy fetched before; one the user changed stays,
// and the fetched copy goes beside it.
TEST_F(SupportServer, RefetchedGreyDefinitionReplacesOurCopyWhateverItsCaseAndNeverTheUsers) {
  QDir().mkpath(services_);
  Put("/support/rastrel/WmsList1/orto_maz.in_", "[setup]\r\nService_name=WMS\r\nServerUrl=old\r\n");
  ASSERT_EQ(DownloadServiceDefinitions(services_, {"orto_maz"}).Failed, QStringList());
  Put("/support/rastrel/WmsList1/Orto_Maz.in_", "[setup]\r\nService_name=WMS\r\nServerUrl=new\r\n");
  QStringList present;
  for (const QString& file : QDir(services_).entryList({"*.ini"}, QDir::Files))
    present << QFileInfo(file).completeBaseName();
  TInetServerListModel list(ParseOnlineList("Mazowieckie\r\n\r\nOrto_Maz x Mazowieckie\r\n"), present);
  ASSERT_EQ(list.Entries()[0].state, CheckState::Grayed);
  list.Toggle(0);
  TDefinitionsFetched fetched = DownloadServiceDefinitions(services_, list.CheckedNames());
  EXPECT_EQ(fetched.Written, QStringList{services_ + "orto_maz.ini"});
  EXPECT_EQ(QDir(services_).entryList(QDir::Files), QStringList{"orto_maz.ini"});
  EXPECT_EQ(test::ReadFileBytes(services_ + "orto_maz.ini"), "[setup]\r\nService_name=WMS\r\nServerUrl=new\r\n");
  // The user changes it; the next fetch leaves it alone and writes beside it,
  // and once more into the same file beside, not a third one.
  const QByteArray mine = "[setup]\r\nService_name=WMS\r\nServerUrl=mine\r\n";
  test::WriteFileBytes(services_ + "orto_maz.ini", mine);
  for (int i = 0; i < 2; ++i) {
    fetched = DownloadServiceDefinitions(services_, {"Orto_Maz"});
    EXPECT_EQ(fetched.Beside, QStringList{services_ + "Orto_Maz (2).ini"});
    EXPECT_EQ(test::ReadFileBytes(services_ + "orto_maz.ini"), mine);
    EXPECT_EQ(QDir(services_).entryList(QDir::Files), QStringList({"Orto_Maz (2).ini", "orto_maz.ini"}));
  }
  bool error = true;
  EXPECT_EQ(FetchedDefinitionsMessage(fetched, &error),
            "Twoje definicje o tych nazwach pozostały bez zmian; pobrane zapisano obok:\rOrto_Maz (2).ini");
  EXPECT_FALSE(error);
}

// Replies that are no definition never become one, and never touch the
// user's file of that name: each fails with the reason the user is shown.
TEST_F(SupportServer, RepliesThatAreNoDefinitionAreRefusedWithTheirReason) {
  QDir().mkpath(services_);
  const QByteArray mine = "[Setup]\r\nService_name=WMS\r\nServerUrl=mine\r\n";
  const struct {
    const char* name;
    QByteArray reply;
    const char* reason;
  } cases[] = {
      {"Html", "<!DOCTYPE html>\n<html><body><h1>Bad Gateway</h1></body></html>\n",
       "to nie jest definicja serwisu (brak sekcji [Setup] ze znanym Service_name)"},
      {"Unknown", "[Setup]\r\nService_name=WFS\r\n",
       "to nie jest definicja serwisu (brak sekcji [Setup] ze znanym Service_name)"},
      {"NoSetup", "[Other]\r\nService_name=WMS\r\n",
       "to nie jest definicja serwisu (brak sekcji [Setup] ze znanym Service_name)"},
      {"Huge", "[Setup]\r\nService_name=WMS\r\n" + QByteArray(2 << 20, 'x'),
       "odpowiedź serwera przekracza dozwoloną wielkość"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFileBytes(services_ + c.name + ".ini", mine);
    Put(QStringLiteral("/support/rastrel/WmsList1/%1.in_").arg(c.name), c.reply);
    const TDefinitionsFetched fetched = DownloadServiceDefinitions(services_, {c.name});
    EXPECT_EQ(fetched.Failed, QStringList{QString(c.name) + ": " + QString::fromUtf8(c.reason)});
    EXPECT_TRUE(fetched.Written.isEmpty() && fetched.Beside.isEmpty());
    EXPECT_EQ(test::ReadFileBytes(services_ + c.name + ".ini"), mine);
    bool error = false;
    EXPECT_EQ(FetchedDefinitionsMessage(fetched, &error),
              "Nie pobrano definicji:\r" + QString(c.name) + ": " + QString::fromUtf8(c.reason));
    EXPECT_TRUE(error);
  }
  QStringList expected;
  for (const auto& c : cases) expected << QString(c.name) + ".ini";
  expected.sort();
  EXPECT_EQ(QDir(services_).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), expected);
  // Nothing of them is left in the download cache either.
  const QStringList cache = QDir(UrlCacheFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  EXPECT_TRUE(cache.isEmpty()) << cache.join(' ').toStdString();
}

// scripts/support-folder.sh makes a support server of any static HTTP
// folder: the full list offers every shipped definition with its place and
// kind, and each arrives as it is shipped.
TEST_F(SupportServer, AFolderMadeByTheScriptServesEveryShippedDefinition) {
  ASSERT_EQ(QProcess::execute("bash", {test::SourceDir() + "/scripts/support-folder.sh", root_}), 0);
  TOnlineList list;
  ASSERT_TRUE(FetchOnlineList(&list));
  EXPECT_EQ(list.places, QStringList({"Polska", "Świat"}));
  EXPECT_TRUE(list.kinds.contains("ortofotomapa") && list.kinds.contains("działki ewidencyjne"));
  const QString shipped = test::SourceDir() + "/data/samples/services/";
  QStringList names, expected;
  for (const TOnlineDefinition& d : list.definitions) names << d.name;
  for (const QString& f : QDir(shipped).entryList({"*.ini"}, QDir::Files)) expected << QFileInfo(f).completeBaseName();
  names.sort();
  expected.sort();
  ASSERT_EQ(names, expected);
  QDir().mkpath(services_);
  const TDefinitionsFetched fetched = DownloadServiceDefinitions(services_, names);
  EXPECT_EQ(fetched.Failed.join('\n').toStdString(), "");
  for (const QString& name : names)
    EXPECT_EQ(test::ReadFileBytes(services_ + name + ".ini"), test::ReadFileBytes(shipped + name + ".ini"))
        << name.toStdString();
  // The initial list of the first run names them all too.
  const QString first = test::MakeTempFolder("first") + "/Services/";
  ASSERT_TRUE(DownloadInitialDefinitions(first, "Polski"));
  EXPECT_EQ(QDir(first).entryList({"*.ini"}, QDir::Files).size(), names.size());
}

// A support server given as a file folder is refused, and says why.
TEST_F(SupportServer, AFileFolderIsNoSupportServer) {
  ASSERT_EQ(QProcess::execute("bash", {test::SourceDir() + "/scripts/support-folder.sh", root_}), 0);
  WriteSetting("Setup", "SupportServer", "file://" + root_);
  const auto [fetched, shown] = FetchOnlineListKeepingMessages();
  EXPECT_FALSE(fetched);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, MessageKind::Error);
  EXPECT_TRUE(shown[0].text.startsWith("Nie mogę połączyć się z Vorn\rpołączenie z serwerem nie powiodło się"))
      << shown[0].text.toStdString();
  EXPECT_TRUE(shown[0].text.contains("file")) << shown[0].text.toStdString();
}

// A list longer than the cap offers its first kMaxOnlineDefinitions.
TEST(OnlineList, ALongListIsCutAtTheCap) {
  QByteArray text = "Places\r\nKinds\r\n";
  for (int i = 0; i < kMaxOnlineDefinitions + 20; ++i) text += "Def" + QByteArray::number(i) + " x P K\r\n";
  const TOnlineList list = ParseOnlineList(text);
  ASSERT_EQ(int(list.definitions.size()), kMaxOnlineDefinitions);
  EXPECT_EQ(list.definitions.back().name, QString("Def%1").arg(kMaxOnlineDefinitions - 1));
  EXPECT_EQ(list.cutLines, 20);
}

}  // namespace
