/*
 * Runs the shared half of the host: Start brings up the bus server, fills the drawing and the
 * input queue, lets the identity build its objects on top, then adds the window object and, when
 * asked, the test object, and claims the bus names as the last step. The constructor hangs the
 * fault knobs into the server's hooks, and these read the options at call time, so changes made
 * through /test act on later calls. Bus handlers and identities work on one drawing, one input
 * queue and one history. Handlers that feed text to the identity reply first and do the work from
 * the event loop.
 */
#include "tools/cadhost/HostCore.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/SpecialFolders.h"
#include "platform/hostbus/BusNames.h"
#include "tools/cadhost/DxfFile.h"
#include "tools/cadhost/ExchangeGarble.h"
#include "tools/cadhost/Identity.h"

namespace rastrel::cadhost {

using hostbus::CallError;
using hostbus::HostCall;

// The parameter is moved into options_, so everything below must read options_. The hooks capture
// this and look the options up again on each call; copying values into them would make the SetFail
// method of /test ineffective.
HostCore::HostCore(HostOptions options, QObject* parent) : QObject(parent), options_(std::move(options)) {
  input_.setInteractive(options_.interactive);
  input_.setTimeoutMs(options_.inputTimeoutMs);
  connect(&input_, &InputQueue::RequestStarted, this,
          [this](const QString& prompt) { Note(QStringLiteral("prompt"), prompt); });
  connect(&input_, &InputQueue::RequestEnded, this,
          [this](const QString& prompt, const QString& answer) { Note(QStringLiteral("input"), answer + QStringLiteral(" <- ") + prompt); });
  connect(&server_, &hostbus::HostServer::BusLost, qApp, &QCoreApplication::quit);
  server_.failHook = [this](const QString&, const QString& member) {
    const QString key = member.toLower();
    // The counter moves only for members listed in failAfter, looked up in lower case. With a
    // value of 2, calls one and two raise it to 1 and 2 and pass this test; the third makes it 3
    // and fails, as do later ones. Calls that pass can still fail through failMembers.
    if (options_.failAfter.contains(key) && ++callCounts_[key] > options_.failAfter.value(key)) return true;
    return Fails(member);
  };
  server_.delayHook = [this](const QString&, const QString& member) {
    return options_.slowMembers.value(member.toLower(), 0);
  };
  server_.wrongTypeHook = [this](const QString&, const QString& member) {
    return options_.wrongTypeMembers.contains(member, Qt::CaseInsensitive);
  };
  server_.onCall = [this](const QString& path, const QString& member, const QVariantList&) {
    constexpr qsizetype kCallLogLimit = 200000;
    // Calls on /test stay out, so reading the log does not add to it. Once the limit is reached
    // new calls are dropped and the oldest stay, the reverse of what Note does with the history.
    if (path == QLatin1String("/test") || callLog_.size() >= kCallLogLimit) return;
    callLog_ << path + u' ' + member;
  };
  SetExchangeGarble(options_.garbleExchange);
  // Timed bits wait for the first command text.
  extraBits_ = options_.cmdActiveMs > 0 ? 0 : options_.cmdActiveBits;
}

bool HostCore::Fails(const QString& member) const {
  return options_.failMembers.contains(member, Qt::CaseInsensitive);
}

// Expiry is worked out on reading, with no timer: the bits stay stored after the deadline and are
// merely reported as 0. A deadline of 0 means there is none.
int HostCore::ExtraCmdActive() const {
  if (extraUntilMs_ > 0 && QDateTime::currentMSecsSinceEpoch() >= extraUntilMs_) return 0;
  return extraBits_;
}

// Each command text restarts the period: with 500 ms, commands at 1000 and 1300 keep the bits up
// until 1800. When both knobs are set this also replaces whatever SetCmdActive had put there;
// otherwise it changes nothing.
void HostCore::CommandArrived() {
  if (options_.cmdActiveMs > 0 && options_.cmdActiveBits != 0) {
    extraBits_ = options_.cmdActiveBits;
    extraUntilMs_ = QDateTime::currentMSecsSinceEpoch() + options_.cmdActiveMs;
  }
}

// The history is what tests and the window read back over the bus: each
// line and the whole stay bounded (oldest lines go first), so a flood of
// huge calls neither takes the host's memory nor makes the reply too large
// for the bus.
void HostCore::Note(const QString& kind, const QString& text) {
  constexpr qsizetype kMaxLine = qsizetype(64) << 10;
  constexpr qsizetype kMaxHistory = qsizetype(8) << 20;
  QString line = kind + QStringLiteral(": ") + text;
  // The limits count QString characters, not bytes. A line of 70000 keeps its first 65536 and ends
  // in "... (4464 more characters)"; the marker comes on top of the limit.
  if (line.size() > kMaxLine)
    line = line.left(kMaxLine) + QStringLiteral("... (%1 more characters)").arg(line.size() - kMaxLine);
  history_ << line;
  historySize_ += line.size();
  // The loop only counts the lines to drop, so the list is shifted once. It stops before the
  // newest line, which therefore always survives. historySize_ must remain the sum of the line
  // lengths, so code that changes history_ has to adjust it too.
  qsizetype drop = 0;
  while (historySize_ > kMaxHistory && drop < history_.size() - 1) historySize_ -= history_.at(drop++).size();
  if (drop > 0) history_.remove(0, drop);
}

QString HostCore::ExchangeFolder() const {
  return options_.tmpDir.isEmpty() ? TempFolder() : QDir::cleanPath(options_.tmpDir);
}

QString HostCore::ExchangePath(const QString& name) const { return JoinPath(ExchangeFolder(), name); }

// On a failed read *text keeps its old value.
bool HostCore::ReadAnsiText(const QString& path, QString* text) const {
  QByteArray bytes;
  if (!ReadWholeFile(path, &bytes)) return false;
  *text = FromAnsi(bytes);
  return true;
}

bool HostCore::WriteAnsiText(const QString& path, const QString& text) const {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // Garbling comes after the conversion to ANSI, so "half" cuts encoded bytes and not characters.
  return f.write(GarbleExchange(ToAnsi(text))) >= 0;
}

// Asks the reader for the size without decoding the pixels. A file it cannot make out gives an
// invalid QSize, so callers must check before using the numbers.
QSize HostCore::ImagePixelSize(const QString& file) const {
  QImageReader reader(file);
  return reader.size();
}

bool HostCore::SaveDxf(const QString& path, QString* error) {
  return WriteFileAtomic(path, WriteDrawingDxf(drawing_), error);
}

bool HostCore::LoadDxf(const QString& path, QString* error) {
  QByteArray bytes;
  if (!ReadWholeFile(path, &bytes, error, kMaxDrawingFileBytes)) return false;
  DxfContent content;
  if (!ReadDxf(bytes, &content, error)) return false;
  // Nothing is touched until the file has been read and parsed, so a bad file leaves the current
  // drawing as it was. The signal goes out once, after blocks, images and name are in place, so
  // listeners don't see a half-filled drawing.
  drawing_.Clear();
  for (const BlockDefinition& b : content.blocks) drawing_.DefineBlock(b);
  for (const ImagePlacement& im : content.modelImages) drawing_.AddImage(im);
  drawing_.fullName = QFileInfo(path).absoluteFilePath();
  emit drawingChanged();
  return true;
}

// Entities keep their drawing order. Width, height and rotation are computed from the pixel
// vectors and sizes, given beside them for convenience; blocks appear by name only, and an
// insert's z is left out.
QString HostCore::DrawingJson() const {
  QJsonArray entities;
  for (const Entity& e : drawing_.Entities()) {
    QJsonObject o;
    o[QStringLiteral("handle")] = e.handle;
    if (e.kind == Entity::Kind::Image) {
      const ImagePlacement& im = e.image;
      o[QStringLiteral("type")] = QStringLiteral("IMAGE");
      o[QStringLiteral("file")] = im.file;
      o[QStringLiteral("x")] = im.x;
      o[QStringLiteral("y")] = im.y;
      o[QStringLiteral("ux")] = im.ux;
      o[QStringLiteral("uy")] = im.uy;
      o[QStringLiteral("vx")] = im.vx;
      o[QStringLiteral("vy")] = im.vy;
      o[QStringLiteral("pixelWidth")] = im.pixelWidth;
      o[QStringLiteral("pixelHeight")] = im.pixelHeight;
      o[QStringLiteral("width")] = im.Width();
      o[QStringLiteral("height")] = im.Height();
      o[QStringLiteral("rotation")] = im.Rotation();
    } else {
      o[QStringLiteral("type")] = QStringLiteral("INSERT");
      o[QStringLiteral("block")] = e.blockName;
      o[QStringLiteral("x")] = e.insertX;
      o[QStringLiteral("y")] = e.insertY;
      o[QStringLiteral("scaleX")] = e.scaleX;
      o[QStringLiteral("scaleY")] = e.scaleY;
      o[QStringLiteral("angle")] = e.angle;
    }
    entities << o;
  }
  QJsonArray blocks;
  for (const BlockDefinition& b : drawing_.Blocks()) blocks << b.name;
  QJsonObject root;
  root[QStringLiteral("entities")] = entities;
  root[QStringLiteral("blocks")] = blocks;
  root[QStringLiteral("fullName")] = drawing_.fullName;
  return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

namespace {
// Posted keys in the ztSendKeys encoding: 0 or 1 and a virtual-key code
// are a bare key down or up; Enter and Esc downs become their characters.
QString DecodePostedKeys(const QString& keys) {
  QString out;
  for (int i = 0; i < keys.size(); ++i) {
    const ushort c = keys[i].unicode();
    // The code after a 0 or 1 is consumed with it, so it can't be taken for typed text. For
    // example 'A', 0, 13, 1, 13 gives 'A' and a carriage return: the Enter down is kept, its up
    // dropped. A 0 or 1 at the very end has no partner and is copied as it is.
    if ((c == 0 || c == 1) && i + 1 < keys.size()) {
      const ushort vk = keys[++i].unicode();
      if (c == 0 && (vk == 13 || vk == 27)) out += QChar(vk);
      continue;
    }
    out += keys[i];
  }
  return out;
}
}  // namespace

// The handlers hold the identity by reference, so it must outlive the served window object. The
// properties are read at call time and follow later changes of title and visibility.
void HostCore::BuildWindowObject(Identity& identity) {
  hostbus::DispatchObject* w = server_.AddObject(QLatin1String(hostbus::kWindowPath), QStringLiteral("Window"));
  w->Property(QStringLiteral("Class"), [this] { return options_.windowClass; });
  w->Property(QStringLiteral("Title"), [this] { return windowTitle; });
  w->Property(QStringLiteral("Visible"), [this] { return visible; });
  w->Property(QStringLiteral("Pid"), [] { return qlonglong(getpid()); });
  w->Method(QStringLiteral("Raise"), [this](HostCall& c) {
    foreground = true;
    Note(QStringLiteral("window"), QStringLiteral("raise"));
    emit windowChanged();
    c.ReplyVoid();
  });
  w->Method(QStringLiteral("Show"), [this](HostCall& c) {
    visible = true;
    Note(QStringLiteral("window"), QStringLiteral("show"));
    emit windowChanged();
    c.ReplyVoid();
  });
  w->Method(QStringLiteral("PostKeys"), [this, &identity](HostCall& c) {
    const QString text = DecodePostedKeys(hostbus::DecodeKeys(c.args.value(0)));
    Note(QStringLiteral("keys"), text);
    c.ReplyVoid();
    // Replying first and running Keys from the event loop frees the caller before the identity
    // starts on the text, which may take long or wait for input. The text is captured by value
    // because the call object can't be relied on by then.
    QTimer::singleShot(0, this, [&identity, text] { identity.Keys(text); });
  });
  w->Method(QStringLiteral("CopyData"), [this, &identity](HostCall& c) {
    const quint32 data = quint32(c.args.value(0).toLongLong());
    const QString text = c.args.value(1).toString();
    Note(QStringLiteral("copydata"), text);
    c.ReplyVoid();
    QTimer::singleShot(0, this, [&identity, data, text] { identity.CopyData(data, text); });
  });
}

void HostCore::BuildTestObject() {
  hostbus::DispatchObject* t = server_.AddObject(QStringLiteral("/test"), QStringLiteral("HostTest"));
  t->Method(QStringLiteral("QueueInput"), [this](HostCall& c) {
    QList<InputEvent> events;
    QString error;
    // The script is parsed whole before anything is queued, so an error in it adds no events.
    if (!ParseInputScript(c.args.value(0).toString(), &events, &error))
      return c.Fail(CallError::BadArgs, error);
    input_.Append(events);
    c.ReplyVoid();
  });
  t->Method(QStringLiteral("ClearInput"), [this](HostCall& c) {
    input_.Clear();
    c.ReplyVoid();
  });
  t->Method(QStringLiteral("PendingPrompt"), [this](HostCall& c) {
    c.Reply(input_.Pending() ? input_.PendingPrompt() : QString());
  });
  // Tells a waiting prompt with empty text from no prompt at all, which PendingPrompt answers
  // alike.
  t->Method(QStringLiteral("InputPending"), [this](HostCall& c) { c.Reply(input_.Pending()); });
  // TypeLine(s): the text typed into the window's command line and Enter,
  // as a user types it; false without a window.
  t->Method(QStringLiteral("TypeLine"), [this](HostCall& c) {
    const bool window = options_.window;
    c.Reply(window);
    if (window) QTimer::singleShot(0, this, [this, text = c.args.value(0).toString()] { emit lineTyped(text); });
  });
  t->Method(QStringLiteral("History"), [this](HostCall& c) { c.Reply(history_); });
  t->Method(QStringLiteral("ClearHistory"), [this](HostCall& c) {
    history_.clear();
    historySize_ = 0;
    c.ReplyVoid();
  });
  t->Method(QStringLiteral("Drawing"), [this](HostCall& c) { c.Reply(DrawingJson()); });
  // CallLog(): the calls served since the start or ClearCallLog().
  t->Method(QStringLiteral("CallLog"), [this](HostCall& c) { c.Reply(callLog_); });
  t->Method(QStringLiteral("ClearCallLog"), [this](HostCall& c) {
    callLog_.clear();
    c.ReplyVoid();
  });
  t->Method(QStringLiteral("SaveDxf"), [this](HostCall& c) {
    QString error;
    const QString path = c.args.value(0).toString();
    // A path that InsideTestFolder refuses is reported as a bad argument before any file is
    // touched; trouble with the file itself is reported as Failed.
    if (!InsideTestFolder(path, &error)) return c.Fail(CallError::BadArgs, error);
    SaveDxf(path, &error) ? c.ReplyVoid() : c.Fail(CallError::Failed, error);
  });
  t->Method(QStringLiteral("LoadDxf"), [this](HostCall& c) {
    QString error;
    const QString path = c.args.value(0).toString();
    if (!InsideTestFolder(path, &error)) return c.Fail(CallError::BadArgs, error);
    LoadDxf(path, &error) ? c.ReplyVoid() : c.Fail(CallError::Failed, error);
  });
  // SetCmdActive(bits, ms): CMDACTIVE carries the bits for ms (0: until changed).
  t->Method(QStringLiteral("SetCmdActive"), [this](HostCall& c) {
    extraBits_ = c.args.value(0).toInt();
    const int ms = c.args.value(1).toInt();
    extraUntilMs_ = ms > 0 ? QDateTime::currentMSecsSinceEpoch() + ms : 0;
    Note(QStringLiteral("test"), QStringLiteral("cmdactive %1 for %2 ms").arg(extraBits_).arg(ms));
    c.ReplyVoid();
  });
  // SetFail(member, on): fail a member from now on, or stop failing it.
  t->Method(QStringLiteral("SetFail"), [this](HostCall& c) {
    const QString member = c.args.value(0).toString();
    // Removing first keeps a single entry when a member is switched on twice. The failAfter counts
    // are separate and are not reset here.
    options_.failMembers.removeAll(member);
    if (c.args.value(1).toBool()) options_.failMembers << member;
    c.ReplyVoid();
  });
  t->Method(QStringLiteral("Quit"), [](HostCall& c) {
    c.ReplyVoid();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  });
}

bool HostCore::ClaimNames(QString* error) {
  QStringList names;
  if (!options_.noAutomation)
    for (const QString& id : options_.progIds) names << hostbus::ProgIdBusName(id);
  if (!options_.noDde)
    for (const QString& s : options_.ddeServices) names << hostbus::DdeServiceBusName(s);
  if (!options_.windowClass.isEmpty()) names << hostbus::WindowBusName(options_.windowClass, getpid());
  // The first occurrence is kept, so the main ProgID still heads the list before it is reversed.
  // ProgIDs A and B, DDE service D and window W are claimed as W, D, B, A.
  names.removeDuplicates();
  // Callers wait for the first name (the main ProgID) to know the host is
  // ready, so it is claimed last: every other name is there by then.
  std::reverse(names.begin(), names.end());
  for (const QString& n : names) {
    const hostbus::NameClaim claim = server_.ClaimName(n);
    // Only Failed stops the start; a queued name counts as success and is marked in the history.
    if (claim == hostbus::NameClaim::Failed) {
      if (error) *error = QStringLiteral("cannot claim %1").arg(n);
      return false;
    }
    Note(QStringLiteral("name"), n + (claim == hostbus::NameClaim::Queued ? QStringLiteral(" (queued)") : QString()));
  }
  return true;
}

bool HostCore::Start(Identity& identity, QString* error) {
  if (!options_.codepage.isEmpty()) SetAnsiCodePageName(options_.codepage);
  if (!server_.Start(error)) return false;
  windowTitle = options_.windowTitle;
  visible = !options_.hidden;
  // Provisional: LoadDxf replaces it with the absolute path when a DXF is given.
  drawing_.fullName = options_.drawingName;
  if (!options_.drawing.isEmpty() && options_.drawing != QLatin1String("none") && !LoadDxf(options_.drawing, error))
    return false;
  if (!options_.inputFile.isEmpty()) {
    QByteArray bytes;
    QList<InputEvent> events;
    if (!ReadWholeFile(options_.inputFile, &bytes, error) || !ParseInputScript(QString::fromUtf8(bytes), &events, error)) {
      // Supplies a message only when the failed step left none, so a parser's own reason is kept.
      if (error && error->isEmpty()) *error = QStringLiteral("cannot read %1").arg(options_.inputFile);
      return false;
    }
    input_.Append(events);
  }
  if (!identity.Build(*this, error)) return false;
  // Clearing the lists after Build also drops names the identity may have filled in. The window
  // name is still claimed if there is a window class.
  if (options_.hangOnCreate) {
    // Started by activation, the host shows its window but never registers
    // its object: the creation never completes.
    options_.progIds.clear();
    options_.ddeServices.clear();
    Note(QStringLiteral("name"), QStringLiteral("hang-on-create: no ProgID or DDE name"));
  }
  BuildWindowObject(identity);
  if (options_.testHooks) BuildTestObject();
  return ClaimNames(error);
}

}  // namespace rastrel::cadhost
