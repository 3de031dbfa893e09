/*
 * Keeps the state of the active command and changes it as key-ins, data points and resets arrive.
 * KeyIn expands a text and hands each key-in to Run, which switches the command or calls the host;
 * DataPoint then collects the two corners that a fence or raster needs. A raster attachment goes
 * through a fixed order: the key-in opens the dialog state, CLOSEMODAL OK moves on to the points,
 * and the second point attaches it. EndCommand clears what one command must not leave to the next.
 */
#include "tools/cadhost/UstnSession.h"

#include <cmath>

namespace rastrel::cadhost {

// The smaller x and y become the origin, so the corners may come in either order: (10, 5) and (4,
// 9) give origin (4, 5), width 6 and height 4. The z values are not used.
PlacedRaster RasterFromTwoPoints(const QString& file, const UstnPoint& a, const UstnPoint& b, QSize pixels) {
  PlacedRaster r;
  r.file = file;
  r.x = std::min(a.x, b.x);
  r.y = std::min(a.y, b.y);
  r.width = std::fabs(b.x - a.x);
  r.height = std::fabs(b.y - a.y);
  r.pixelWidth = pixels.width();
  r.pixelHeight = pixels.height();
  return r;
}

// Both arguments are kept as references and must outlive the session.
UstnSession::UstnSession(UstnSessionHost& host, FileAccess& files) : host_(host), files_(files) {}

void UstnSession::KeyIn(const QString& text) {
  // The text is expanded in full before the first key-in runs. Errors are therefore noted ahead of
  // all its key-ins, and those that did expand still run.
  const UstnKeyinExpansion expansion = ExpandUstnKeyins(text, files_);
  for (const QString& e : expansion.errors) host_.Note(QStringLiteral("error: ") + e);
  for (const UstnKeyin& k : expansion.keyins) Run(k);
}

// Looks only at the key-ins in the text itself and opens no "@file"; a MACRO that comes out of
// such a file is turned down in Run. One MACRO is enough to refuse a whole ";" list.
bool UstnSession::Refuses(const QString& text) const {
  if (basicAvailable_) return false;
  for (const QString& part : SplitUstnKeyins(text))
    if (ParseUstnKeyin(part).kind == UstnKeyinKind::Macro) return true;
  return false;
}

// Also used to start a command, so that it begins without an old anchor or raster. The finished
// fence_ is kept, since it outlasts the command that placed it.
void UstnSession::EndCommand(Command next) {
  command_ = next;
  anchor_.reset();
  rasterFile_.clear();
  rasterPixels_ = QSize();
}

void UstnSession::StartDefaultCommand() { EndCommand(Command::Default); }

void UstnSession::SetAppVariable(const QString& name, double value) {
  appVariables_.insert(name, value);
  host_.Note(QStringLiteral("app variable %1 = %2").arg(name).arg(value));
}

void UstnSession::Run(const UstnKeyin& k) {
  host_.Note(QStringLiteral("key-in ") + k.text);
  switch (k.kind) {
    case UstnKeyinKind::Macro:
      if (!basicAvailable_) {
        host_.Note(QStringLiteral("error: MACRO refused: this version runs no BASIC macros"));
        return;
      }
      host_.RunMacro(k.argument);
      return;
    case UstnKeyinKind::VbaLoad:
      if (!vbaAvailable_) {
        host_.Note(QStringLiteral("error: VBA is not available"));
        return;
      }
      if (!projects_.contains(k.argument, Qt::CaseInsensitive)) projects_ << k.argument;
      return;
    case UstnKeyinKind::VbaRun: {
      if (!vbaAvailable_) {
        host_.Note(QStringLiteral("error: VBA is not available"));
        return;
      }
      // Any loaded project will do here; whether the procedure exists is for the host to find out.
      if (projects_.isEmpty()) {
        host_.Note(QStringLiteral("error: VBA RUN %1: no VBA project is loaded").arg(k.argument));
        return;
      }
      QString why;
      if (!host_.RunVbaProcedure(k.argument, &why))
        host_.Note(QStringLiteral("error: VBA RUN %1: %2").arg(k.argument, why));
      return;
    }
    case UstnKeyinKind::VbaUnload: {
      bool found = false;
      // Runs backwards so that removeAt does not shift entries still to be checked.
      for (qsizetype i = projects_.size() - 1; i >= 0; --i) {
        if (projects_.at(i).compare(k.argument, Qt::CaseInsensitive) == 0) {
          projects_.removeAt(i);
          found = true;
        }
      }
      if (!found) host_.Note(QStringLiteral("error: VBA UNLOAD %1: project not loaded").arg(k.argument));
      return;
    }
    case UstnKeyinKind::NoCommand:
      EndCommand(Command::None);
      return;
    case UstnKeyinKind::Null:
      EndCommand(Command::Default);
      return;
    case UstnKeyinKind::UpdateViewExtended:
      ++viewUpdates_;
      return;
    case UstnKeyinKind::NoEcho:
      echo_ = false;
      return;
    case UstnKeyinKind::Echo:
      echo_ = true;
      return;
    case UstnKeyinKind::PlaceFenceIcon:
      EndCommand(Command::PlaceFence);
      return;
    case UstnKeyinKind::RasterAttachInteractive: {
      // Ends the previous command before the image is checked, so an unreadable image leaves the
      // default command active rather than the old one.
      EndCommand(Command::Default);
      const QSize pixels = host_.ImagePixelSize(k.argument);
      if (pixels.isEmpty()) {
        host_.Note(QStringLiteral("error: RASTER ATTACH: \"%1\" is no readable image").arg(k.argument));
        return;
      }
      command_ = Command::RasterAttachDialog;
      rasterFile_ = k.argument;
      rasterPixels_ = pixels;
      return;
    }
    case UstnKeyinKind::CloseModalOk:
    case UstnKeyinKind::CloseModalCancel:
      if (command_ != Command::RasterAttachDialog) {
        host_.Note(QStringLiteral("no modal dialog open; %1 ignored").arg(k.text));
        return;
      }
      if (k.kind == UstnKeyinKind::CloseModalOk) {
        // Set directly, because EndCommand would clear the raster file and pixel size that the
        // second data point needs.
        command_ = Command::RasterAttachPoints;
      } else {
        EndCommand(Command::Default);
      }
      return;
    case UstnKeyinKind::ScriptFile:  // already expanded
      return;
    case UstnKeyinKind::Unknown:
      host_.Note(QStringLiteral("error: unknown key-in \"%1\"").arg(k.text));
      return;
  }
}

void UstnSession::DataPoint(const UstnPoint& point, int view) {
  host_.Note(QStringLiteral("data point %1, %2, %3 (view %4)").arg(point.x, 0, 'f', 6).arg(point.y, 0, 'f', 6)
                 .arg(point.z, 0, 'f', 6).arg(view));
  switch (command_) {
    case Command::PlaceFence:
      // Block mode: two points give the fence; the command stays for the next one.
      if (!anchor_) {
        anchor_ = point;
      } else {
        fence_ = UstnFence{*anchor_, point};
        anchor_.reset();
      }
      return;
    case Command::RasterAttachPoints:
      if (!anchor_) {
        anchor_ = point;
      } else {
        // Must be built before EndCommand, which clears the file, the anchor and the pixel size.
        // The command has then already ended when the host attaches the raster.
        const PlacedRaster r = RasterFromTwoPoints(rasterFile_, *anchor_, point, rasterPixels_);
        EndCommand(Command::Default);
        // Points that share an x or y, such as (2, 3) and (2, 8) with width 0, end the attachment
        // without a raster.
        if (r.width <= 0 || r.height <= 0) {
          host_.Note(QStringLiteral("error: RASTER ATTACH: the two data points enclose no area"));
          return;
        }
        host_.AttachRaster(r);
      }
      return;
    // In the other states, including the open raster dialog, a point is noted but changes nothing.
    default:
      return;
  }
}

void UstnSession::Reset() {
  host_.Note(QStringLiteral("reset"));
  if (command_ == Command::RasterAttachPoints || command_ == Command::RasterAttachDialog) {
    EndCommand(Command::Default);
    return;
  }
  // During fence placement only the first corner is dropped: the command stays active and a fence
  // already completed remains.
  anchor_.reset();
}

}  // namespace rastrel::cadhost
