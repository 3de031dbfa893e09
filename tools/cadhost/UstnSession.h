#pragma once
// The MicroStation command state of the reference host: which command is
// active (default, none, fence placement, raster attachment), what data
// points and resets do to it, and what each key-in changes. Side effects go
// out through UstnSessionHost, so the state runs without a bus or a window.
#include <QHash>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

#include "tools/cadhost/FamilyFiles.h"
#include "tools/cadhost/FamilyRaster.h"
#include "tools/cadhost/UstnBasic.h"
#include "tools/cadhost/UstnKeyin.h"

namespace rastrel::cadhost {

class UstnSessionHost {
 public:
  virtual ~UstnSessionHost() = default;
  // "MACRO path" accepted: run that BASIC source.
  virtual void RunMacro(const QString& path) = 0;
  // "VBA RUN procedure" with a project loaded; false and a reason when the
  // procedure does not exist or fails.
  virtual bool RunVbaProcedure(const QString& procedure, QString* error) = 0;
  virtual void AttachRaster(const PlacedRaster& raster) = 0;
  // Pixel size of an image file; an empty size when it cannot be read.
  virtual QSize ImagePixelSize(const QString& path) = 0;
  // One line for the host's history ("key-in ...", "error: ...").
  virtual void Note(const QString& line) = 0;
};

struct UstnFence {
  UstnPoint first;
  UstnPoint second;
};

// The raster of "RASTER ATTACH INTERACTIVE": the two data points are
// opposite corners of the raster, which is placed without rotation.
PlacedRaster RasterFromTwoPoints(const QString& file, const UstnPoint& a, const UstnPoint& b, QSize pixels);

class UstnSession {
 public:
  enum class Command { Default, None, PlaceFence, RasterAttachDialog, RasterAttachPoints };

  UstnSession(UstnSessionHost& host, FileAccess& files);

  // MicroStation 10 and later run no BASIC macros; VBA may be missing.
  void setBasicAvailable(bool on) { basicAvailable_ = on; }
  void setVbaAvailable(bool on) { vbaAvailable_ = on; }

  // A text received over DDE, MbeSendCommand or the input queue.
  void KeyIn(const QString& text);
  // True when the text holds a key-in this version refuses outright (MACRO
  // without BASIC): the DDE server answers such an execute as not processed.
  bool Refuses(const QString& text) const;
  void DataPoint(const UstnPoint& point, int view = 1);
  void Reset();
  void StartDefaultCommand();
  void SetAppVariable(const QString& name, double value);

  Command command() const { return command_; }
  bool echo() const { return echo_; }
  std::optional<UstnFence> fence() const { return fence_; }
  // The first point of a fence or raster being placed (rubber band base).
  std::optional<UstnPoint> anchor() const { return anchor_; }
  int viewUpdates() const { return viewUpdates_; }
  QStringList loadedProjects() const { return projects_; }
  double appVariable(const QString& name) const { return appVariables_.value(name, 0.0); }

 private:
  void Run(const UstnKeyin& keyin);
  void EndCommand(Command next);

  UstnSessionHost& host_;
  FileAccess& files_;
  bool basicAvailable_ = true;
  bool vbaAvailable_ = true;
  Command command_ = Command::Default;
  bool echo_ = true;
  std::optional<UstnFence> fence_;
  std::optional<UstnPoint> anchor_;  // first point of a fence or raster
  QString rasterFile_;
  QSize rasterPixels_;
  int viewUpdates_ = 0;
  QStringList projects_;
  QHash<QString, double> appVariables_;
};

}  // namespace rastrel::cadhost
