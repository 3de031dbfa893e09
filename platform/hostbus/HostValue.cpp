/*
 * Translates between the program's values and what D-Bus can carry, in both directions, and maps
 * call errors to bus error names and back. ToWire prepares outgoing values; FromWire and
 * DecodeReply undo it, unwrapping variants and containers recursively. The peer argument runs
 * through all of them: it names the connection that plain object paths belong to, so both ends
 * have to agree on it. RegisterTypes must have run before lists of doubles or by-reference maps
 * are sent.
 */
#include "platform/hostbus/HostValue.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include "platform/hostbus/BusNames.h"
#include "platform/hostbus/Wire.h"

namespace rastrel::hostbus {
namespace {
struct ErrorName {
  CallError error;
  const char* name;
};
// Read in both directions, so a name made by CallErrorName comes back as the same error. None has
// no entry: it gives an empty name, and an empty name gives None.
constexpr ErrorName kErrorNames[] = {
    {CallError::Failed, "Failed"},         {CallError::UnknownMember, "UnknownMember"},
    {CallError::BadArgs, "BadArgs"},       {CallError::NoObject, "NoObject"},
    {CallError::Cancelled, "Cancelled"},   {CallError::Busy, "Busy"},
    {CallError::NotRunning, "NotRunning"}, {CallError::Timeout, "Timeout"},
    {CallError::Disconnected, "Disconnected"},
};
}  // namespace

QString CallErrorName(CallError error) {
  for (const ErrorName& e : kErrorNames)
    if (e.error == error) return QLatin1String(kErrorPrefix) + QLatin1String(e.name);
  return {};
}

CallError CallErrorFromName(const QString& name) {
  if (name.isEmpty()) return CallError::None;
  for (const ErrorName& e : kErrorNames)
    if (name == QLatin1String(kErrorPrefix) + QLatin1String(e.name)) return e.error;
  if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
      name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
    return CallError::NotRunning;
  if (name == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
      name == QLatin1String("org.freedesktop.DBus.Error.TimedOut"))
    return CallError::Timeout;
  if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
    return CallError::Timeout;  // refined by the caller: a vanished peer also gives NoReply
  if (name == QLatin1String("org.freedesktop.DBus.Error.Disconnected") ||
      name == QLatin1String("org.freedesktop.DBus.Error.NoServer"))
    return CallError::Disconnected;
  // A host that lacks a member answers with its own UnknownMember name, matched in the table
  // above. These bus errors instead mean that nothing at the path serves the interface.
  if (name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
      name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
      name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface"))
    return CallError::NoObject;
  // A name that matches nothing above, for instance an error from a foreign service, still counts
  // as a failure.
  return CallError::Failed;
}

// Two bytes per UTF-16 unit, low byte first: U+20AC becomes AC 20. Key texts may contain character
// 0, which a D-Bus string cannot carry, so they travel as bytes.
QByteArray EncodeKeys(const QString& keys) {
  QByteArray bytes;
  for (QChar c : keys) {
    bytes += char(c.unicode() & 0xFF);
    bytes += char(c.unicode() >> 8);
  }
  return bytes;
}

// Accepts a plain text as well as the bytes of EncodeKeys. AC 20 gives 0xAC | 0x20 << 8 = 0x20AC;
// an odd last byte is ignored.
QString DecodeKeys(const QVariant& value) {
  if (value.userType() != QMetaType::QByteArray) return value.toString();
  const QByteArray b = value.toByteArray();
  QString keys;
  for (int i = 0; i + 1 < b.size(); i += 2) keys += QChar(ushort(uchar(b[i]) | (uchar(b[i + 1]) << 8)));
  return keys;
}

// Takes both forms a list of numbers can arrive in, because ToWire packs only lists made up
// entirely of doubles. On false, out may hold the elements before the bad one: {1, "2.5", "x"}
// leaves {1, 2.5}. An empty list succeeds.
bool ToDoubles(const QVariant& value, QList<double>* out) {
  out->clear();
  if (value.userType() == qMetaTypeId<QList<double>>()) {
    *out = value.value<QList<double>>();
    return true;
  }
  if (value.userType() != QMetaType::QVariantList) return false;
  for (const QVariant& v : value.toList()) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok) return false;
    out->append(d);
  }
  return true;
}

namespace wire {
namespace {
QVariant Demarshal(const QDBusArgument& arg, const QString& peer);

QVariant FromWireImpl(const QVariant& v, const QString& peer) {
  const int type = v.userType();
  if (type == qMetaTypeId<QDBusVariant>()) return FromWireImpl(qvariant_cast<QDBusVariant>(v).variant(), peer);
  if (type == qMetaTypeId<QDBusArgument>()) return Demarshal(qvariant_cast<QDBusArgument>(v), peer);
  if (type == qMetaTypeId<QDBusObjectPath>()) {
    const QString path = qvariant_cast<QDBusObjectPath>(v).path();
    // The root path stands for a null reference, as ToWire writes it.
    if (path == QLatin1String("/")) return QVariant::fromValue(ObjectRef{});
    return QVariant::fromValue(ObjectRef{peer, path});
  }
  if (type == QMetaType::QVariantList) {
    QVariantList out;
    for (const QVariant& e : v.toList()) out << FromWireImpl(e, peer);
    return out;
  }
  return v;
}

QVariant Demarshal(const QDBusArgument& arg, const QString& peer) {
  // Read before anything is extracted, since extraction moves the argument on to the next element.
  const QString sig = arg.currentSignature();
  switch (arg.currentType()) {
    case QDBusArgument::BasicType:
    case QDBusArgument::VariantType:
      return FromWireImpl(arg.asVariant(), peer);
    case QDBusArgument::ArrayType: {
      // These three signatures are read whole into typed containers; the loop below would turn
      // them into lists of single variants.
      if (sig == QLatin1String("ay")) {
        QByteArray bytes;
        arg >> bytes;
        return bytes;
      }
      if (sig == QLatin1String("ad")) {
        QList<double> d;
        arg >> d;
        return QVariant::fromValue(d);
      }
      if (sig == QLatin1String("aad")) {
        QList<QList<double>> m;
        arg >> m;
        return QVariant::fromValue(m);
      }
      QVariantList list;
      arg.beginArray();
      while (!arg.atEnd()) list << Demarshal(arg, peer);
      arg.endArray();
      return list;
    }
    case QDBusArgument::StructureType: {
      QVariantList list;
      arg.beginStructure();
      while (!arg.atEnd()) list << Demarshal(arg, peer);
      arg.endStructure();
      // The form ToWire uses for an object of a third process. Demarshal has already given the
      // inner path the peer as its service, which is wrong here, so only its path is kept and the
      // service comes from the first field.
      if (sig == QLatin1String("(so)") && list.size() == 2) {
        const ObjectRef inner = list[1].value<ObjectRef>();
        return QVariant::fromValue(ObjectRef{list[0].toString(), inner.path});
      }
      return list;
    }
    case QDBusArgument::MapType: {
      QVariantMap map;
      arg.beginMap();
      while (!arg.atEnd()) {
        arg.beginMapEntry();
        const QVariant key = Demarshal(arg, peer);
        const QVariant val = Demarshal(arg, peer);
        arg.endMapEntry();
        // Keys become text whatever their type: position 1 of a by-reference map is stored as "1",
        // and DecodeReply turns it back into a number.
        map.insert(key.toString(), val);
      }
      arg.endMap();
      return map;
    }
    default:
      return {};
  }
}
}  // namespace

void RegisterTypes() {
  static const bool done = [] {
    qDBusRegisterMetaType<QList<double>>();
    qDBusRegisterMetaType<QList<QList<double>>>();
    qDBusRegisterMetaType<QMap<int, QDBusVariant>>();
    qRegisterMetaType<ObjectRef>();
    return true;
  }();
  (void)done;
}

QVariant ToWire(const QVariant& v, const QString& peer) {
  const int type = v.userType();
  if (type == qMetaTypeId<ObjectRef>()) {
    const ObjectRef r = v.value<ObjectRef>();
    if (r.IsNull()) return QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
    // The receiver takes a plain path as an object of the sender or, in a call, of its own, so
    // only those go without a service name.
    if (r.service.isEmpty() || r.service == peer) return QVariant::fromValue(QDBusObjectPath(r.path));
    QDBusArgument a;
    a.beginStructure();
    a << r.service << QDBusObjectPath(r.path);
    a.endStructure();
    return QVariant::fromValue(a);
  }
  if (type == qMetaTypeId<QList<double>>() || type == qMetaTypeId<QList<QList<double>>>()) return v;
  if (type == QMetaType::QVariantList) {
    const QVariantList list = v.toList();
    QList<double> doubles;
    if (!list.isEmpty()) {
      // Packed only if every element is exactly a double: {1.0, 2.0} becomes an array of doubles,
      // while {1.0, 2} stays a list of variants and keeps its integer. An empty list has no
      // element type to go by and stays a list.
      bool allDouble = true;
      for (const QVariant& e : list) allDouble = allDouble && e.userType() == QMetaType::Double;
      if (allDouble) {
        for (const QVariant& e : list) doubles << e.toDouble();
        return QVariant::fromValue(doubles);
      }
    }
    QVariantList out;
    for (const QVariant& e : list) out << ToWire(e, peer);
    return out;
  }
  if (type == QMetaType::QStringList) return v;
  // D-Bus has no single-precision type, and the size of long depends on the platform, so both are
  // widened to a type of fixed size.
  if (type == QMetaType::Float) return double(v.toFloat());
  if (type == QMetaType::Long) return qlonglong(v.toLongLong());
  if (!v.isValid()) return QVariantList{};  // VT_EMPTY inside an array
  return v;
}

QVariant FromWire(const QVariant& v, const QString& peer) { return FromWireImpl(v, peer); }

CallResult DecodeReply(const QDBusMessage& reply, const QString& peer) {
  CallResult r;
  if (reply.type() == QDBusMessage::ErrorMessage) {
    r.error = CallErrorFromName(reply.errorName());
    r.message = reply.errorMessage();
    // The bus answers NoReply at once when the peer leaves mid-call.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") &&
        reply.errorMessage().contains(QLatin1String("disconnected"), Qt::CaseInsensitive))
      r.error = CallError::Disconnected;
    if (r.message.isEmpty()) r.message = reply.errorName();
    return r;
  }
  if (reply.type() != QDBusMessage::ReplyMessage) {
    r.error = CallError::Disconnected;
    r.message = QStringLiteral("No answer from the host");
    return r;
  }
  const QVariantList args = reply.arguments();
  // A successful Put is answered without arguments, so the result carries no value.
  if (args.isEmpty()) return r;
  // A lone variant is the answer to Get. The answer to Call is a list with no or one result,
  // followed by the by-reference map.
  if (reply.signature() == QLatin1String("v")) {
    r.hasValue = true;
    r.value = FromWireImpl(args[0], peer);
    return r;
  }
  const QVariantList results = FromWireImpl(args[0], peer).toList();
  if (!results.isEmpty()) {
    r.hasValue = true;
    r.value = results.first();
  }
  if (args.size() > 1) {
    const QVariantMap map = FromWireImpl(args[1], peer).toMap();
    for (auto it = map.begin(); it != map.end(); ++it) r.byRef.insert(it.key().toInt(), it.value());
  }
  return r;
}

}  // namespace wire
}  // namespace rastrel::hostbus
