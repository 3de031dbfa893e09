#pragma once
// The per-family parts of point and rectangle input, the drawing queries
// and block insertion. The entry points of cadlink/ZtInput.h choose the
// family once by the platform code; each namespace lives in its own file.
#include <QString>
#include <QVariant>
#include <optional>

#include "cadlink/ZtInput.h"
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
}  // namespace family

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
