#pragma once
// Values carried by late-bound calls, without any bus types:
//   text, integers, booleans and doubles as QVariant of QString, int,
//   qlonglong, bool, double;
//   a CAD point or any array of doubles as QList<double>;
//   a 4x4 matrix as QList<QList<double>>;
//   an array of mixed values as QVariantList;
//   an automation object as QVariant::fromValue(ObjectRef);
//   "nothing returned" as an invalid QVariant (CallResult::hasValue false).
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace rastrel::hostbus {

// A reference to an object living in a host (the IDispatch pointer of the
// Windows side). An empty service inside a host means "this host".
struct ObjectRef {
  QString service;
  QString path;
  bool IsNull() const { return path.isEmpty() || path == QLatin1String("/"); }
  friend bool operator==(const ObjectRef& a, const ObjectRef& b) {
    return a.service == b.service && a.path == b.path;
  }
};

}  // namespace rastrel::hostbus

Q_DECLARE_METATYPE(rastrel::hostbus::ObjectRef)

namespace rastrel::hostbus {

enum class CallError {
  None,
  Failed,         // the member raised an error
  UnknownMember,  // no such member on the object
  BadArgs,        // wrong number or kind of arguments
  NoObject,       // the object no longer exists
  Cancelled,      // the user pressed Esc (or reset) during input
  Busy,           // the host is in the middle of an input request
  NotRunning,     // no host owns the name
  Timeout,        // no answer within the time limit
  Disconnected,   // the host went away during the call, or no bus
};

QString CallErrorName(CallError error);
CallError CallErrorFromName(const QString& busErrorName);

struct CallResult {
  CallError error = CallError::None;
  QString message;
  bool hasValue = false;
  QVariant value;
  QMap<int, QVariant> byRef;  // new values of ByRef arguments, 0-based index

  bool Ok() const { return error == CallError::None; }
  ObjectRef Object() const { return value.value<ObjectRef>(); }
  bool IsObject() const { return value.canConvert<ObjectRef>() && value.userType() == qMetaTypeId<ObjectRef>(); }
};

inline QVariant ObjectValue(const ObjectRef& ref) { return QVariant::fromValue(ref); }
inline QVariant PointValue(double x, double y, double z) {
  return QVariant::fromValue(QList<double>{x, y, z});
}
// Posted keys travel as UTF-16LE bytes: the ztSendKeys encoding uses the
// characters 0 and 1, which a bus string cannot hold.
QByteArray EncodeKeys(const QString& keys);
QString DecodeKeys(const QVariant& wireValue);

// A point or double array given as QList<double> or a QVariantList of numbers.
bool ToDoubles(const QVariant& value, QList<double>* out);

}  // namespace rastrel::hostbus
