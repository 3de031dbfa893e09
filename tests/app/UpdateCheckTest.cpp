// The update check: versions compared component by component, the update
// file read leniently, and the whole check against the support server of
// the peers kit (files written into its static folder, faults through its
// fault paths).
#include "app/UpdateCheck.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUuid>

#include "base/Messages.h"
#include "base/Settings.h"
#include "base/WebAddress.h"
#include "platform/Codepage.h"
#include "tests/support/TestEnv.h"

using namespace rastrel;

namespace {

// Tests the update check from its pure functions up to a whole CheckForUpdates run. The fixture
// writes an update file into a folder the support server serves, points the SupportServer setting
// at that folder and swaps the message presenter and the address opener for recorders. A test then
// publishes, runs the check and reads messages_ and opened_. The recorders only append, so a test
// that loops clears messages_ before the next round. Without the server's environment values the
// fixture's tests are skipped, while the pure ones still run.
TEST(UpdateVersions, ComponentByComponent) {
  EXPECT_EQ(OwnVersion(), "1.2.6");
  // Components compare as numbers: 10 is above 6, though as text "1.2.10" would sort before
  // "1.2.6".
  EXPECT_GT(CompareVersions("1.2.10", "1.2.6"), 0);
  EXPECT_GT(CompareVersions("1.2.6", "1.2"), 0);
  // A missing component counts as zero, so 1.2 equals 1.2.0 and stands below 1.2.6.
  EXPECT_EQ(CompareVersions("1.2", "1.2.0"), 0);
  EXPECT_EQ(CompareVersions("1,2,6", "1.2.6"), 0);
  EXPECT_EQ(CompareVersions("01.002.6", "1.2.6"), 0);
  // The last component overflows a signed 64-bit integer and must still rank as larger, neither
  // wrapping nor voiding the version.
  EXPECT_GT(CompareVersions("1.2.99999999999999999999", "1.2.6"), 0);
  EXPECT_TRUE(VersionComponents("").isEmpty());
  EXPECT_TRUE(VersionComponents("<html>").isEmpty());
  // One unreadable component voids the whole list; 1.3 is not salvaged from "1.3 beta".
  EXPECT_TRUE(VersionComponents("1.3 beta").isEmpty());
  EXPECT_TRUE(VersionComponents("1..3").isEmpty());
}

TEST(UpdateVersions, VerdictsOfThePublishedVersion) {
  struct Case {
    const char* published;
    UpdateVerdict verdict;
  } cases[] = {
      {"1.2.6", UpdateVerdict::Current},     {"1.3", UpdateVerdict::FreeUpdate},
      {"2.0", UpdateVerdict::PaidUpdate},    {"1.2.10", UpdateVerdict::FreeUpdate},
      {"1.2.5", UpdateVerdict::Unpublished}, {"1.2", UpdateVerdict::Unpublished},
      {"0.9", UpdateVerdict::Unpublished},   {"", UpdateVerdict::Failed},
      {"Not Found", UpdateVerdict::Failed},
  };
  // Seen from 1.2.6, a higher first component makes the update paid (2.0), a rise further down
  // makes it free (1.3, 1.2.10). Anything lower is Unpublished, including 1.2, which reads as
  // 1.2.0.
  for (const Case& c : cases) EXPECT_EQ(JudgeUpdate(c.published, "1.2.6"), c.verdict) << c.published;
}

TEST(UpdateFile, LinesAreReadLenientlyAndMissingOnesAreEmpty) {
  // The byte order mark and the blanks round the version are dropped, the literal characters #13
  // become a carriage return, and the fourth line is ignored.
  TUpdateFile f = ParseUpdateFile("\xEF\xBB\xBF 1.3 \r\nhttp://vorn.example/news\r\nNowe mapy#13i poprawki\r\nmore\r\n");
  EXPECT_EQ(f.version, "1.3");
  EXPECT_EQ(f.infoUrl, "http://vorn.example/news");
  EXPECT_EQ(f.message, "Nowe mapy\ri poprawki");
  f = ParseUpdateFile("1.3");
  EXPECT_EQ(f.version, "1.3");
  EXPECT_EQ(f.infoUrl, "");
  EXPECT_EQ(f.message, "");
  EXPECT_EQ(ParseUpdateFile(ToAnsi("2.0\nhttp://x/\nZażółć")).message, "Zażółć");
}

TEST(WebAddresses, OnlyWebAndMailAddressesAreOpened) {
  struct Case {
    const char* address;
    const char* opened;  // empty: refused
  } cases[] = {
      {"https://www.geoportal.gov.pl/regulamin", "https://www.geoportal.gov.pl/regulamin"},
      {"HTTP://host/x", "HTTP://host/x"},
      {"ftp://host/file", "ftp://host/file"},
      {"mailto:biuro@vorn.example", "mailto:biuro@vorn.example"},
      {"www.openstreetmap.org/copyright", "http://www.openstreetmap.org/copyright"},
      {"host.example:8080/terms", "http://host.example:8080/terms"},
      {"file:///etc/passwd", ""},
      {"/usr/bin/xterm", ""},
      {"../../bin/sh", ""},
      {"C:\\Windows\\notepad.exe", ""},
      {"javascript:alert(1)", ""},
      {"smb://server/share", ""},
      {"http://", ""},
      {"mailto:", ""},
      {"http://host/\nline", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenableWebAddress(c.address), QString(c.opened)) << c.address;
}

// ---- against the support server

class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile::remove(ProgramIniPath());
    const QString support = test::PeerValue("SUPPORT_URL");
    const QString run = test::PeerValue("PEERS_RUN_DIR");
    // Skipping here returns before the hooks are replaced and leaves static_ empty, which is how
    // TearDown, still run after a skip, knows there is nothing to undo.
    if (support.isEmpty() || run.isEmpty()) GTEST_SKIP() << "the support server is not running";
    // A folder of this test's own below the static files.
    const QString sub = "upd-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    static_ = run + "/static/" + sub;
    base_ = support + "/static/" + sub;
    WriteSetting("Setup", "SupportServer", base_);
    previousPresenter_ = SetMessagePresenter([this](const MessageRequest& r) {
      messages_.push_back(r);
      return answer_;
    });
    previousOpener_ = SetWebAddressOpener([this](const QString& a) {
      opened_ << a;
      return true;
    });
  }
  void TearDown() override {
    if (static_.isEmpty()) return;
    // The recorders capture this, so they must be out of place before the fixture is destroyed.
    SetMessagePresenter(previousPresenter_);
    SetWebAddressOpener(previousOpener_);
    QDir(static_).removeRecursively();
  }
  void Publish(const QString& language, const QByteArray& bytes) {
    test::WriteFileBytes(static_ + "/download/upd/rastrel1." + language + ".upd", bytes);
  }
  QString OnlyMessage() {
    EXPECT_EQ(messages_.size(), 1u);
    return messages_.empty() ? QString() : messages_.back().text;
  }

  QString static_, base_;
  std::vector<MessageRequest> messages_;
  // Yes by default, so a test that expects no page to open shows that the code held it back, not
  // the user.
  MessageAnswer answer_ = MessageAnswer::Yes;
  QStringList opened_;
  MessagePresenter previousPresenter_;
  WebAddressOpener previousOpener_;
};

TEST_F(UpdateCheck, EachPublishedVersionGivesItsMessage) {
  struct Case {
    const char* published;
    const char* text;
  } cases[] = {
      {"1.2.6", "Masz zainstalowaną najnowszą wersję programu."},
      {"1.3", "Jest dostępna bezpłatna aktualizacja programu do wersji 1.3"},
      {"2.0", "Jest dostępna płatna aktualizacja programu do wersji 2.0"},
      {"1.2.10", "Jest dostępna bezpłatna aktualizacja programu do wersji 1.2.10"},
      {"1.2", "Używasz najnowszej, jeszcze niepublikowanej wersji!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.published);
    messages_.clear();
    Publish("Polski", QByteArray(c.published) + "\r\nhttp://vorn.example/news\r\n\r\n");
    CheckForUpdates("Polski");
    EXPECT_TRUE(OnlyMessage().startsWith(QString::fromUtf8(c.text)));
  }
}

TEST_F(UpdateCheck, UpdateAsksAndOpensThePageOnYes) {
  Publish("Polski", ToAnsi("1.3\r\nhttps://vorn.example/rastrel/1.3\r\nNowe mapy#13i poprawki\r\n"));
  answer_ = MessageAnswer::No;
  CheckForUpdates("Polski");
  EXPECT_TRUE(opened_.isEmpty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text,
            "Jest dostępna bezpłatna aktualizacja programu do wersji 1.3\r\rNowe mapy\ri poprawki\r\r"
            "Czy chcesz dowiedzieć się więcej?");
  EXPECT_EQ(messages_[0].buttons, MessageButtons::YesNo);
  EXPECT_EQ(messages_[0].caption, "Info");
  answer_ = MessageAnswer::Yes;
  CheckForUpdates("Polski");
  EXPECT_EQ(opened_, QStringList({"https://vorn.example/rastrel/1.3"}));
}

TEST_F(UpdateCheck, APageThatIsNoWebAddressIsNotOpened) {
  Publish("Polski", "2.0\r\nfile:///usr/bin/xterm\r\n");
  CheckForUpdates("Polski");
  EXPECT_TRUE(opened_.isEmpty());
  // The user has agreed (answer_ is Yes), so the question is the first message and the refused
  // address, named in the text, the second.
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1].kind, MessageKind::Error);
  EXPECT_TRUE(messages_[1].text.contains("file:///usr/bin/xterm"));
}

TEST_F(UpdateCheck, ALanguageWithoutItsFileFallsBackToEnglish) {
  Publish("English", "2.0\r\nhttp://vorn.example/\r\n");
  CheckForUpdates("Deutsch");
  EXPECT_TRUE(OnlyMessage().startsWith("Jest dostępna płatna aktualizacja programu do wersji 2.0"));
}

TEST_F(UpdateCheck, OneLineFileTellsTheNewsWithoutAskingForAPage) {
  Publish("Polski", "1.3\r\n");
  CheckForUpdates("Polski");
  // With no address on the second line there is nothing to open, so the question is left out and
  // the box has just Ok.
  EXPECT_EQ(OnlyMessage(), "Jest dostępna bezpłatna aktualizacja programu do wersji 1.3");
  EXPECT_EQ(messages_[0].buttons, MessageButtons::Ok);
}

TEST_F(UpdateCheck, NoVersionOnTheFirstLineOrNoServerIsAFailedCheck) {
  const QString failed = "Nie mogę połączyć się z serwerem";
  for (const QByteArray& body : {QByteArray(""), QByteArray("\r\nhttp://x/\r\n"), QByteArray("<html>proxy error</html>")}) {
    messages_.clear();
    Publish("Polski", body);
    CheckForUpdates("Polski");
    EXPECT_EQ(OnlyMessage(), failed + "\rplik aktualizacji nie podaje wersji") << body.constData();
    EXPECT_EQ(messages_.back().kind, MessageKind::Error);
  }
  // Faults of the server: every one is a failed check.
  const QString support = test::PeerValue("SUPPORT_URL");
  // Each says why under the message.
  const struct {
    const char* fault;
    const char* reason;
  } faults[] = {
      {"status-404", "Serwer odpowiedział: HTTP 404"},
      {"status-500", "Serwer odpowiedział: HTTP 500"},
      {"html", "plik aktualizacji nie podaje wersji"},
      {"empty", "plik aktualizacji nie podaje wersji"},
      {"reset", "połączenie z serwerem nie powiodło się"},
      {"close", "połączenie z serwerem nie powiodło się"},
      {"status-500+endlessbody", "Serwer odpowiedział: HTTP 500"},
      {"gzipbomb-8", "odpowiedź serwera przekracza dozwoloną wielkość"},
  };
  // The setting now points at a fault path instead of the folder. The html and empty replies get
  // as far as the version and share its reason; the endless 500 must be reported by its status,
  // without waiting for the body to finish.
  for (const auto& f : faults) {
    messages_.clear();
    WriteSetting("Setup", "SupportServer", support + "/fault/" + f.fault);
    CheckForUpdates("Polski");
    EXPECT_TRUE(OnlyMessage().startsWith(failed + "\r" + QString::fromUtf8(f.reason))) << OnlyMessage().toStdString();
  }
  // No server set at all: said so plainly, with the settings file to set it in.
  messages_.clear();
  // With the key gone the check reports Info rather than Error and does not use the connection
  // message.
  DeleteSettingKey("Setup", "SupportServer");
  CheckForUpdates("Polski");
  EXPECT_EQ(OnlyMessage(),
            "Nie ustawiono serwera wsparcia: [Setup] SupportServer w pliku ustawień\r" + ProgramIniPath());
  EXPECT_EQ(messages_.back().kind, MessageKind::Info);
  EXPECT_TRUE(opened_.isEmpty());
}

}  // namespace
