#pragma once
// The inside of the families (cadlink/family/CadFamily.h): helpers they
// share and the per-family parts of point and rectangle input, the drawing
// queries and block insertion; each namespace lives in its family's file.
#include <QString>
#include <QVariant>
#include <optional>

#include "cadlink/ZtInput.h"
#include "cadlink/family/CadFamily.h"
#include "platform/hostbus/HostClient.h"

namespace rastrel {

namespace family {
// Options for input calls (GetPoint and the like): no time limit of their
// own (the user clicks when ready; a vanished host ends them at once), and a
// busy host (input already waiting) is not asked again.
hostbus::CallOptions InputCallOptions();
hostbus::CallResult InputCall(const hostbus::ObjectRef& target, const QString& member, const QVariantList& args = {});
// The text of an exchange file (ANSI code page), deleted afterwards;
// nothing when it cannot be read.
std::optional<QString> TakeExchangeFile(const QString& path);
void RemoveFile(const QString& path);
// Minima first.
ZtRect OrderedRect(double x1, double y1, double x2, double y2);
// A number the program answered; nothing for text or a missing value.
std::optional<double> NumberOf(const QVariant& v);
// The number a version text starts with, truncated; 0 for none.
double TruncatedVersion(const QString& text);
// The running object, else a new one.
hostbus::ObjectRef RunningOrCreated(const QString& progId);
// The window whose title starts with `prefix` (none for an empty prefix),
// and the one whose title starts with the application object's caption.
std::optional<hostbus::WindowInfo> WindowByTitlePrefix(const QString& prefix);
std::optional<hostbus::WindowInfo> WindowOfCaption();
// A DDE conversation into Zt().objects.dde when the program answers on it.
bool ConnectDdeTo(const QString& service, const QString& topic);
}  // namespace family

// The AutoCAD family; IntelliCAD builds on it.
class TAcadFamily : public TCadFamily {
 public:
  hostbus::ObjectRef AppObject(const QString& progId) const override;
  QString AuxMember() const override { return QStringLiteral("Utility"); }
  int AttachObjects(int result) const override;
  bool ConnectDde() const override;
  std::optional<hostbus::WindowInfo> FindWindow() const override;
  CommandDialect Dialect() const override { return CommandDialect::CommandLine; }
  int SendCommand(const QString& command, bool wait) const override;
  int CancelCommand(bool startDefault) const override;
  std::optional<double> Version() const override;
  bool Setup() const override;
  void AfterDetection() const override;
  bool HasPointInput() const override { return true; }
  ZtPoint GetPoint(const QString& prompt) const override;
  ZtRect GetRect(const QString& prompt) const override;
  bool PointFromVariant(const QVariant& value, double* x, double* y, double* z) const override;
  QString DrawingFileName() const override;
  int InsertBlock(const QString& name, double north, double east, double height, double scale) const override;
  void ExplodeLast() const override;
  QList<CplTab> SettingsTabs(TCadPlatform) const override { return {CplTab::Acad}; }
  CplTab CurrentSettingsTab() const override { return CplTab::Acad; }
};

namespace ustn {  // MicroStation, codes 1 and 2
ZtPoint GetPoint(const QString& prompt);
ZtRect GetRect(const QString& prompt);
QString GetDrawingFileName();
void EndBatch();
}  // namespace ustn

namespace acad {  // the AutoCAD family (11, 12) and what IntelliCAD shares
// The LISP commands VN_GET_POINT2 / VN_GET_RECT (code 12 over DDE, code 11).
ZtPoint GetPointLisp(const QString& prompt);
ZtRect GetRectLisp(const QString& prompt);
// The document's Utility (code 12 with automation, code 21).
ZtPoint GetPointUtility(const QString& prompt);
ZtRect GetRectUtility(const QString& prompt);
bool PointFromVariant(const QVariant& value, double* x, double* y, double* z);
QString GetDrawingFileName();
int InsertBlock(const QString& name, double north, double east, double height, double scale);
void ExplodeLast();
}  // namespace acad

namespace icad {  // the IntelliCAD family, code 21
QVariant MakePoint(double x, double y, double z);
bool PointFromVariant(const QVariant& value, double* x, double* y, double* z);
// A first corner by GetPoint, or by GetCorner when GetPoint failed at once.
hostbus::CallResult FirstPoint(const hostbus::ObjectRef& utility, const QVariant& zero);
// The command-line insertion uses the LISP form.
bool InsertWithLispForm();
void ModelSpaceIndexBase();
}  // namespace icad

namespace tcad {  // TurboCAD, code 31
ZtPoint GetPoint(const QString& prompt);
ZtRect GetRect(const QString& prompt);
}  // namespace tcad

namespace dcad {  // DesignCAD, code 41
ZtPoint GetPoint(const QString& prompt);
ZtRect GetRect(const QString& prompt);
}  // namespace dcad

namespace corel {  // CorelDRAW and Corel DESIGNER, code 60
ZtPoint GetPoint(const QString& prompt);
ZtRect GetRect(const QString& prompt);
}  // namespace corel

}  // namespace rastrel
