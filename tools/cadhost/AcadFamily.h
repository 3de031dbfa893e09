/*
 * Declares a host identity that sits between three parties: the HostCore handed to Build, a
 * command line and a LISP interpreter. Input arrives through the public overrides for keys, copied
 * data and Escape. The command line and the interpreter reach the drawing, the variables and each
 * other through the private CommandLineHost and LispHost overrides, so one object carries the
 * state they share. Build has to come before anything that uses the core, since the constructor
 * takes nothing but the traits.
 */
#pragma once
// The AutoCAD-style host shared by the AutoCAD family (platform code 12 and
// 11) and the IntelliCAD family (code 21): the automation object model, the
// DDE topic SYSTEM, the command line with its LISP, the system variables
// CMDACTIVE, TRUSTEDPATHS and INSUNITS, and native stand-ins for the
// maker's VBA procedures (VbaCheck, AttachRaster, AddCadApp).
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <memory>

#include "platform/hostbus/HostServer.h"
#include "tools/cadhost/CommandLine.h"
#include "tools/cadhost/Identity.h"
#include "tools/cadhost/Lisp.h"

namespace rastrel::cadhost {

class HostCore;

struct AcadFamilyTraits {
  int platformCode = 12;        // 12 AutoCAD family, 21 IntelliCAD family
  bool automation = true;       // false: DDE only (AutoCAD R14)
  bool vbaRotationDegrees = false;  // AttachRaster reads degrees (GstarCAD 2010/2011)
};

// The two host interfaces are private bases, so outside code cannot convert an AcadFamily to them;
// only the class itself can pass itself on as a host.
class AcadFamily : public Identity, private CommandLineHost, private LispHost {
 public:
  explicit AcadFamily(AcadFamilyTraits traits);
  ~AcadFamily() override;

  bool Build(HostCore& core, QString* error) override;
  void Keys(const QString& text) override;
  void CopyData(quint32 data, const QString& text) override;
  void Escape() override;

 protected:
  const AcadFamilyTraits& traits() const { return traits_; }

 private:
  // CommandLineHost
  void EvalLisp(const QString& text) override;
  bool RunLispCommand(const QString& name) override;
  bool VbaAvailable() const override;
  void InsertBlock(const QString& name, double x, double y, double z, double sx, double sy,
                   double angleDegrees) override;
  void ExplodeLast() override;
  void AttachImage(const QString& path, double x, double y, double scale, double angleDegrees) override;
  void VbaLoad(const QString& project) override;
  void VbaRun(const QString& macro) override;
  void VbaUnload(const QString& project) override;
  void PurgeBlock(const QString& name) override;
  bool ShowVariable(const QString& name) override;
  void CancelInput() override;
  bool InputPending() const override;
  void Note(const QString& kind, const QString& text) override;

  // LispHost
  std::optional<QList<double>> GetPoint(const QString& prompt, const std::optional<QList<double>>& base,
                                        bool corner) override;
  // An empty optional is distinct from an optional holding an invalid QVariant, so "no such
  // variable" and "no value" can be told apart.
  std::optional<QVariant> GetVar(const QString& name) override;
  bool SetVar(const QString& name, const QVariant& value) override;
  void Command(const QStringList& tokens) override;
  QString NextEntity(const QString& handle) override;
  LispValue EntityData(const QString& handle) override;
  bool ModifyEntity(const QString& handle, const LispValue& data) override;
  bool LoadText(const QString& path, QString* text, QString* error) override;
  LispValue AcadObject() override;
  LispValue GetOrCreateObject(const QString& progId) override;
  LispValue InvokeMethod(const LispValue& object, const QString& member, const QList<LispValue>& args) override;
  void Echo(const QString& text) override;

  void BuildApplication();
  void BuildDocument();
  void BuildUtility();
  void BuildModelSpace();
  void BuildBlocks();
  void BuildDde();
  QVariant EntityRef(const QString& handle);
  QVariant BlockRef(const QString& name);
  QVariant PointResult(double x, double y, double z);
  bool PointArg(const QVariant& value, double* x, double* y, double* z) const;
  bool MatrixArg(const QVariant& value, QList<QList<double>>* m) const;
  int CmdActive() const;
  bool LoadBlockFromFile(const QString& path, QString* blockName, QString* error);
  bool RunProcedure(const QString& macro, QString* error);
  bool Register(QString* error);
  void ReplyWaitingDde();
  void Feed(const QString& text);

  AcadFamilyTraits traits_;
  // Null from construction on; the constructor receives no core.
  HostCore* core_ = nullptr;
  // Members are destroyed in reverse order, so lisp_ goes before commandLine_, and both go before
  // the host interface bases.
  std::unique_ptr<CommandLine> commandLine_;
  std::unique_ptr<Lisp> lisp_;
  // QMap compares names case-sensitively: "cmdactive" and "CMDACTIVE" would be two entries, so
  // readers and writers must agree on one spelling.
  QMap<QString, QVariant> variables_;
  QString lastPrompt_;
  int lispDepth_ = 0;
  QStringList loadedProjects_;
  // Each matrix is a list of separate rows. The type enforces neither the number of rows nor equal
  // lengths, so check both before indexing.
  QHash<int, QList<QList<double>>> matrices_;
  int nextMatrix_ = 1;
  int nextPoint_ = 1;
  QList<hostbus::HostCall> waitingDde_;
};

}  // namespace rastrel::cadhost
