/*
 * Tests a label that builds an address from its type and URL and opens it on a click. Opening goes
 * through QDesktopServices, whose handlers are set here to a UrlSink, so addresses are recorded
 * and no browser starts; messages are caught by a presenter in the same way. Web, FTP and mail
 * addresses are opened, the other ones tried here get one message each, and an empty one does
 * nothing. UrlSink has a slot, hence the moc include at the end.
 */
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QMouseEvent>
#include <QApplication>
#include <QUrl>

#include "base/Messages.h"
#include "widgets/RUrllabel.h"

namespace rastrel {
namespace {

// Stands for the desktop's handlers: records what would have been opened.
class UrlSink : public QObject {
  Q_OBJECT

 public:
  QStringList opened;
 public slots:
  // Qt calls this by its name, given as the string "Open" in SetUp, so it has to stay a slot that
  // takes a QUrl.
  void Open(const QUrl& url) { opened << url.toString(); }
};

class RUrllabel : public ::testing::Test {
 protected:
  // The list also holds schemes the label has to refuse: if one were opened, it would show up in
  // sink_ and not reach the desktop.
  void SetUp() override {
    for (const char* s : {"http", "https", "ftp", "mailto", "file", "javascript", "smb"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(s), &sink_, "Open");
    previous_ = SetMessagePresenter([this](const MessageRequest& r) {
      messages_ << r.text;
      return MessageAnswer::Ok;
    });
  }
  // Handlers and presenter are global and refer to this fixture, so both are taken back before it
  // is destroyed.
  void TearDown() override {
    for (const char* s : {"http", "https", "ftp", "mailto", "file", "javascript", "smb"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
    SetMessagePresenter(previous_);
  }
  // The size puts (5, 5) inside the label. The release of the left button alone counts as a click,
  // and sendEvent returns only after it was handled.
  void Click(TRUrllabel& l) {
    l.resize(40, 16);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&l, &release);
  }

  UrlSink sink_;
  QStringList messages_;
  MessagePresenter previous_;
};

TEST_F(RUrllabel, TargetsByType) {
  TRUrllabel l;
  l.URL = "epsg.example.org/ref/epsg/2180/";
  EXPECT_EQ(l.Target(), "http://epsg.example.org/ref/epsg/2180/");
  l.URL = "https://epsg.example.org/ref/epsg/2180/";
  EXPECT_EQ(l.Target(), "https://epsg.example.org/ref/epsg/2180/");
  l.UrlType = TUrlType::Ftp;
  l.URL = "ftp.example.org/pub";
  EXPECT_EQ(l.Target(), "ftp://ftp.example.org/pub");
  l.UrlType = TUrlType::Mail;
  l.URL = "pomoc@example.org";
  // Has to come after the type is set to Mail, or the subject is not taken.
  l.SetMailSubject("Rastrel");
  EXPECT_EQ(l.Target(), "mailto:pomoc@example.org?Subject=Rastrel");
  l.UrlType = TUrlType::Custom;
  // For Custom the caller supplies the prefix, which goes in front of URL unchanged.
  l.CustomUrlType = "https://";
  l.URL = "example.org/a";
  EXPECT_EQ(l.Target(), "https://example.org/a");
  EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(RUrllabel, ClickOpensWebFtpAndMailAddresses) {
  TRUrllabel l("Info", nullptr);
  l.URL = "https://epsg.example.org/ref/epsg/2180/";
  Click(l);
  l.UrlType = TUrlType::Mail;
  l.URL = "pomoc@example.org";
  Click(l);
  l.UrlType = TUrlType::Ftp;
  l.URL = "ftp.example.org/x";
  Click(l);
  // Without a subject the mail address still ends in "?Subject=".
  EXPECT_EQ(sink_.opened, (QStringList{"https://epsg.example.org/ref/epsg/2180/", "mailto:pomoc@example.org?Subject=",
                                       "ftp://ftp.example.org/x"}));
  EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(RUrllabel, OtherAddressesGetAMessageAndAreNotOpened) {
  // Other schemes, plain paths without a scheme, and an http address that names no host.
  const char* bad[] = {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "/usr/bin/xterm",
                       "http://", "../x.sh"};
  for (const char* target : bad) {
    TRUrllabel l;
    l.UrlType = TUrlType::Custom;
    l.URL = target;
    // Cleared each time, so the count of 1 below belongs to this address alone.
    messages_.clear();
    EXPECT_FALSE(l.Open()) << target;
    ASSERT_EQ(messages_.size(), 1) << target;
    EXPECT_TRUE(messages_[0].contains(target)) << messages_[0].toStdString();
  }
  EXPECT_TRUE(sink_.opened.isEmpty()) << sink_.opened.join(' ').toStdString();
}

TEST_F(RUrllabel, AnEmptyAddressOpensNothingQuietly) {
  TRUrllabel l;
  // Returns false as for a refused address, but without a message.
  EXPECT_FALSE(l.Open());
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_TRUE(sink_.opened.isEmpty());
}

TEST_F(RUrllabel, MailSubjectOnlyForMail) {
  TRUrllabel l;
  // A new label is not of type Mail, so the subject is dropped and a message says so.
  l.SetMailSubject("x");
  EXPECT_EQ(l.MailSubject(), "");
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_EQ(messages_[0], "Must be only on MAIL type");
}

TEST_F(RUrllabel, MouseTurnsTheFontActiveAndBack) {
  TRUrllabel l;
  int entered = 0, left = 0;
  l.OnMouseEnter = [&](TRUrllabel&) { ++entered; };
  l.OnMouseLeave = [&](TRUrllabel&) { ++left; };
  EXPECT_EQ(l.palette().color(QPalette::WindowText), QColor(Qt::blue));
  EXPECT_TRUE(l.font().underline());
  // Sent by hand, so the test does not depend on where the real pointer is.
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&l, &enter);
  EXPECT_EQ(l.palette().color(QPalette::WindowText), QColor(Qt::red));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&l, &leave);
  EXPECT_EQ(l.palette().color(QPalette::WindowText), QColor(Qt::blue));
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(left, 1);
}

}  // namespace
}  // namespace rastrel

#include "RUrllabelTest.moc"
