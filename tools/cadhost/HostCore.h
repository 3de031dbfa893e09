#pragma once
// What every identity of rastrel-cadhost shares: the bus objects table, the
// drawing, the input queue, the history tests read, the window state (the
// /window object) and the test object /test, and the exchange files in the
// ANSI code page.
#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include "platform/hostbus/HostServer.h"
#include "tools/cadhost/Drawing.h"
#include "tools/cadhost/HostOptions.h"
#include "tools/cadhost/InputQueue.h"

namespace rastrel::cadhost {

class Identity;

class HostCore : public QObject {
  Q_OBJECT
 public:
  explicit HostCore(HostOptions options, QObject* parent = nullptr);

  HostOptions& options() { return options_; }
  hostbus::HostServer& server() { return server_; }
  Drawing& drawing() { return drawing_; }
  InputQueue& input() { return input_; }

  // Starts the bus, lets the identity build, adds /window and /test, opens
  // the drawing, loads the input script and claims the names.
  bool Start(Identity& identity, QString* error);

  // History lines "kind: text", in order.
  void Note(const QString& kind, const QString& text);
  const QStringList& History() const { return history_; }

  // Exchange files: the agreed temporary folder, ANSI code page.
  QString ExchangeFolder() const;
  QString ExchangePath(const QString& name) const;
  bool ReadAnsiText(const QString& path, QString* text) const;
  bool WriteAnsiText(const QString& path, const QString& text) const;

  QSize ImagePixelSize(const QString& file) const;
  bool SaveDxf(const QString& path, QString* error);
  bool LoadDxf(const QString& path, QString* error);
  QString DrawingJson() const;
  void DrawingChanged() { emit drawingChanged(); }

  // Window state (the /window object and the canvas follow it).
  QString windowTitle;
  bool visible = true;
  bool foreground = false;
  bool Fails(const QString& member) const;

  // CMDACTIVE bits the knobs add (2 transparent command, 8 dialog box):
  // always, or for a while after each command text (CommandArrived).
  int ExtraCmdActive() const;
  void CommandArrived();

 signals:
  void drawingChanged();
  void windowChanged();
  // A line for the window's command line (/test TypeLine).
  void lineTyped(const QString& text);

 private:
  void BuildWindowObject(Identity& identity);
  void BuildTestObject();
  bool ClaimNames(QString* error);

  HostOptions options_;
  hostbus::HostServer server_;
  Drawing drawing_;
  InputQueue input_;
  QStringList history_;
  qsizetype historySize_ = 0;  // characters in history_
  QMap<QString, int> callCounts_;  // calls of the --fail-after members so far
  // Calls served on the program's objects ("path member"; reads "get:",
  // writes "put:"), the test object's own left out; bounded.
  QStringList callLog_;
  int extraBits_ = 0;
  qint64 extraUntilMs_ = 0;  // 0: the bits hold until changed
};

}  // namespace rastrel::cadhost
