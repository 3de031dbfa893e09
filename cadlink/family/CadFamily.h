#pragma once
// A CAD family: everything the link does differently for one kind of CAD
// program, in one object. A family provides
//   - the connection: the application object, the document objects an
//     automation link holds, the DDE conversation, the main window;
//   - its command dialect: sending a command, cancelling one;
//   - the CAD program's version and the set-up of the first connection
//     (with what detection does after finding it);
//   - point and rectangle input, the drawing's file name, the point values
//     of its automation, block insertion and the end of batch mode;
//   - the settings: defaults before the store is read, what the family
//     forces after it, and the tabs of the settings dialog.
// Every member has a default that does nothing or answers "not on this
// platform" (-100), so a family overrides only what its program offers.
// Members read the link's state (Zt()) as every operation of the link does;
// one family may serve several codes (MicroStation 1 and 2) and tell them
// apart by Zt().platform.
//
// A new family touches six files: its row in the platform table
// (cadlink/Platforms.cpp: code, names, ProgIDs, DDE, windows, detection
// rank, and its accessor declared beside the others), its file here (a class
// deriving from TCadFamily and `const TCadFamily& XxxFamily()`), its line in
// family.cmake, and in placement/ its file XxxRasters.cpp, its registration
// in PlacementFamilies.cpp and its line in CMakeLists.txt. Its members find
// their code in Zt().platform; a cad:: constant in Platforms.h is needed
// only where code outside the family names it.
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

#include "cadlink/LinkState.h"
#include "cadlink/Platforms.h"
#include "cadlink/ZtInput.h"
#include "platform/hostbus/HostClient.h"

namespace rastrel {

// How the program takes commands: MicroStation key-ins, the AutoCAD
// command line (with LISP), or not at all.
enum class CommandDialect { None, Keyin, CommandLine };

// The tabs of the CAD settings dialog.
enum class CplTab { General, Ustn7, Ustn8, UstnXm, Acad, Icad, Dcad, TcadCorel, Freecad };

class TCadFamily {
 public:
  virtual ~TCadFamily() = default;

  // ---- connection ----
  // The application object (empty progId: the platform's own ProgIDs); a
  // null reference when none is found.
  virtual hostbus::ObjectRef AppObject(const QString& progId) const;
  // The application's member giving the active document, and the object
  // the document must still give for the link's objects to count as
  // current (empty: none).
  virtual QString DocumentMember() const { return QStringLiteral("ActiveDocument"); }
  virtual QString AuxMember() const { return {}; }
  // With Zt().objects.app set: fetches the document and the objects the
  // family works with. `result` is what ztAttachAutomation found so far;
  // returns it (or 3 for a drawing other than the last one), -4 when an
  // object is missing.
  virtual int AttachObjects(int result) const;
  // Opens the DDE conversation into Zt().objects.dde; false when none.
  virtual bool ConnectDde() const { return false; }
  // The main window.
  virtual std::optional<hostbus::WindowInfo> FindWindow() const;

  // ---- commands ----
  virtual CommandDialect Dialect() const { return CommandDialect::None; }
  // One command (ztSendCommandEx): 1 sent, 0 failed, -100 no commands.
  virtual int SendCommand(const QString& /*command*/, bool /*wait*/) const { return -100; }
  // Ends the running command, or starts the default one: 1, or 156 when
  // the platform has no commands.
  virtual int CancelCommand(bool /*startDefault*/) const { return 156; }

  // ---- version and set-up ----
  // The version number; nothing when the platform cannot tell.
  virtual std::optional<double> Version() const { return std::nullopt; }
  // The set-up of the first connection; returns whether it opened the link.
  virtual bool Setup() const;
  // After detection found this family's program.
  virtual void AfterDetection() const {}

  // ---- input, drawing and blocks ----
  virtual bool HasPointInput() const { return false; }
  // Points are typed at the host's own prompt as often as clicked: the
  // prompt then says where the program recognises them.
  virtual bool PointsTyped() const { return false; }
  virtual ZtPoint GetPoint(const QString& /*prompt*/) const { return ZtPoint{-100}; }
  // Corners in any order; the caller orders them.
  virtual ZtRect GetRect(const QString& /*prompt*/) const { return ZtRect{-100}; }
  virtual QVariant MakePoint(double x, double y, double z) const;
  virtual bool PointFromVariant(const QVariant& value, double* x, double* y, double* z) const;
  virtual QString DrawingFileName() const { return {}; }
  virtual int InsertBlock(const QString& /*name*/, double /*north*/, double /*east*/, double /*height*/,
                          double /*scale*/) const {
    return -100;
  }
  virtual void ExplodeLast() const {}
  virtual void ModelSpaceIndexBase() const {}
  // Batch mode ends (it was on).
  virtual void EndBatch() const {}

  // ---- settings ----
  // Before the store is read, and what the family forces afterwards.
  virtual void DefaultSettings(ZtSettings* s) const { s->useAxAuto = true; }
  virtual void ForcedSettings(ZtSettings* /*s*/) const {}
  // The dialog's tabs for `code`, and the tab of the running link.
  virtual QList<CplTab> SettingsTabs(TCadPlatform /*code*/) const { return {}; }
  virtual CplTab CurrentSettingsTab() const { return CplTab::General; }
};

// The family of a code (the platform table's); the do-nothing family for
// codes not in the table.
const TCadFamily& FamilyOf(TCadPlatform code);
// The family of Zt().platform.
const TCadFamily& CurrentFamily();

}  // namespace rastrel
