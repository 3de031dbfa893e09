#pragma once
// A real rastrel-cadhost on the test's private bus, with its exchange
// folder, and short ways to call it, feed it input and read its history
// and drawing.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QProcess>
#include <memory>

#include "platform/Codepage.h"
#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/HostClient.h"
#include "tests/platform/hostbus/BusTestSupport.h"
#include "tests/support/TestEnv.h"

namespace rastrel::cadhost::test {

using hostbus::CallResult;
using hostbus::ObjectRef;

class CadhostTest : public ::testing::Test {
 protected:
  // Starts the host with the identity and extra knobs; `progId` is the name
  // it is ready under.
  void StartHost(const QString& platform, const QString& progId, QStringList extra = {}) {
    StartHostOn(platform, hostbus::ProgIdBusName(progId), extra);
    if (HasFatalFailure()) return;
    app = hostbus::GetActiveObject(progId);
    ASSERT_FALSE(app.IsNull());
  }
  // The same for a host known only by another bus name (a DDE service).
  void StartHostOn(const QString& platform, const QString& busName, QStringList extra = {}) {
    rastrel::test::RequirePrivateBus();
    if (HasFatalFailure()) return;
    dir = rastrel::test::MakeTempFolder(QStringLiteral("cadhost"));
    service = busName;
    // "--platform=" in one piece: Qt itself takes "--platform <name>" for its plugin.
    QStringList args{QStringLiteral("--platform=") + platform, QStringLiteral("--no-interactive"),
                     QStringLiteral("--no-window"), QStringLiteral("--tmpdir"), dir,
                     QStringLiteral("--input-timeout"), QStringLiteral("20")};
    args += extra;
    host = std::make_unique<rastrel::test::HostProcess>(rastrel::test::BinDir() + QStringLiteral("/rastrel-cadhost"), args);
    ASSERT_TRUE(host->Start(service)) << host->Output().toStdString();
  }
  void TearDown() override { host.reset(); }

  ObjectRef Obj(const QString& path) const { return ObjectRef{service, path}; }
  ObjectRef TestObject() const { return Obj(QStringLiteral("/test")); }

  CallResult Call(const ObjectRef& o, const QString& member, const QVariantList& args = {}) {
    return hostbus::Invoke(o, member, args);
  }
  QVariant Get(const ObjectRef& o, const QString& name) {
    const CallResult r = hostbus::GetProperty(o, name);
    EXPECT_TRUE(r.Ok()) << name.toStdString() << ": " << r.message.toStdString();
    return r.value;
  }
  ObjectRef GetObject(const ObjectRef& o, const QString& name) {
    const CallResult r = hostbus::GetProperty(o, name);
    EXPECT_TRUE(r.IsObject()) << name.toStdString() << ": " << r.message.toStdString();
    return r.Object();
  }
  void Queue(const QString& events) {
    const CallResult r = Call(TestObject(), QStringLiteral("QueueInput"), {events});
    ASSERT_TRUE(r.Ok()) << r.message.toStdString();
  }
  QStringList History() { return Call(TestObject(), QStringLiteral("History")).value.toStringList(); }
  QString HistoryText() { return History().join(u'\n'); }

  // The drawing's images as the host reports them.
  QJsonArray Images() {
    const QString json = Call(TestObject(), QStringLiteral("Drawing")).value.toString();
    QJsonArray out;
    for (const QJsonValue& e : QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("entities")).toArray())
      if (e.toObject().value(QStringLiteral("type")).toString() == QLatin1String("IMAGE")) out << e;
    return out;
  }

  QString Path(const QString& name) const { return dir + u'/' + name; }
  void WriteAnsi(const QString& name, const QString& text) const {
    rastrel::test::WriteFileBytes(Path(name), ToAnsi(text));
  }
  QByteArray Bytes(const QString& name) const { return rastrel::test::ReadFileBytes(Path(name)); }

  // Waits until the file exists and holds a line end (the link's "has a line").
  bool WaitForLine(const QString& name, int timeoutMs = 15000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
      QFile f(Path(name));
      if (f.open(QIODevice::ReadOnly) && f.readAll().contains('\n')) return true;
      rastrel::test::SpinFor(50);
    }
    return false;
  }
  // Waits until the history holds a line containing the text.
  bool WaitForHistory(const QString& text, int timeoutMs = 15000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
      if (HistoryText().contains(text)) return true;
      rastrel::test::SpinFor(50);
    }
    return false;
  }

  // The drawing saved by the host and audited by ezdxf: the audit's errors
  // and the IMAGE entities it reads.
  QJsonObject SavedAndAudited() {
    const QString path = Path(QStringLiteral("saved-%1.dxf").arg(++saves_));
    const CallResult r = Call(TestObject(), QStringLiteral("SaveDxf"), {path});
    EXPECT_TRUE(r.Ok()) << r.message.toStdString();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(CADHOST_CHECK_DXF), path});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
  }

  QString Image(const QString& name, int w, int h) const {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    EXPECT_TRUE(image.save(Path(name), "PNG"));
    return Path(name);
  }

  QString dir;
  QString service;
  ObjectRef app;
  std::unique_ptr<rastrel::test::HostProcess> host;
  int saves_ = 0;
};

inline void ExpectImage(const QJsonValue& v, const QString& file, double x, double y, double w, double h,
                        double rotation = 0) {
  const QJsonObject o = v.toObject();
  EXPECT_EQ(o.value(QStringLiteral("file")).toString(), file);
  EXPECT_NEAR(o.value(QStringLiteral("x")).toDouble(), x, 1e-6);
  EXPECT_NEAR(o.value(QStringLiteral("y")).toDouble(), y, 1e-6);
  EXPECT_NEAR(o.value(QStringLiteral("width")).toDouble(), w, 1e-6);
  EXPECT_NEAR(o.value(QStringLiteral("height")).toDouble(), h, 1e-6);
  EXPECT_NEAR(o.value(QStringLiteral("rotation")).toDouble(), rotation, 1e-9);
}

}  // namespace rastrel::cadhost::test
