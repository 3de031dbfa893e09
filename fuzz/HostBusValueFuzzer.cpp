// Values as the host bus hands them to the layer: the bytes build a tree of
// the bus's types (variants in variants, object paths, arrays, byte and
// double arrays, strings, numbers), decoded as a host and a caller decode
// them; key texts and point arrays as the hosts read them.
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>

#include "platform/hostbus/HostValue.h"
#include "platform/hostbus/Wire.h"

namespace {
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  bool AtEnd() const { return at >= size; }
  QByteArray Bytes() {
    const size_t n = std::min<size_t>(Byte() % 32, size - std::min(at, size));
    QByteArray b(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(n));
    at += n;
    return b;
  }
};

QVariant Build(Reader& r, int depth) {
  if (depth > 64 || r.AtEnd()) return QVariant(int(r.Byte()));
  switch (r.Byte() % 11) {
    case 0: return QVariant(qint32(r.Byte() << 24 | r.Byte() << 16 | r.Byte() << 8 | r.Byte()));
    case 1: {
      quint64 bits = 0;
      for (int i = 0; i < 8; ++i) bits = bits << 8 | r.Byte();
      double d;
      memcpy(&d, &bits, sizeof d);
      return QVariant(d);
    }
    case 2: return QVariant(QString::fromUtf8(r.Bytes()));
    case 3: return QVariant(r.Bytes());
    case 4: return QVariant::fromValue(QDBusObjectPath(QLatin1Char('/') + QString::fromLatin1(r.Bytes().toHex())));
    case 5: return QVariant::fromValue(QDBusVariant(Build(r, depth + 1)));
    case 6: {
      QVariantList list;
      const int n = r.Byte() % 8;
      for (int i = 0; i < n; ++i) list << Build(r, depth + 1);
      return list;
    }
    case 7: {
      QList<double> d;
      const int n = r.Byte() % 8;
      for (int i = 0; i < n; ++i) d << double(qint8(r.Byte())) / 3;
      return QVariant::fromValue(d);
    }
    case 8: return QVariant(bool(r.Byte() & 1));
    case 9: return QVariant::fromValue(QDBusSignature(QStringLiteral("a(ss)")));
    default: return QVariant(qlonglong(qint8(r.Byte())) << (r.Byte() % 64));
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rastrel::hostbus;
  static const bool registered = [] {
    wire::RegisterTypes();
    return true;
  }();
  (void)registered;
  Reader r{data, size};
  const QVariant value = Build(r, 0);
  const QVariant decoded = wire::FromWire(value, QStringLiteral(":1.42"));
  (void)wire::ToWire(decoded, QStringLiteral(":1.42"));
  (void)wire::FromWire(value, QString());
  QList<double> doubles;
  (void)ToDoubles(decoded, &doubles);
  (void)DecodeKeys(value);
  const QString keys = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  if (DecodeKeys(QVariant(EncodeKeys(keys))) != keys) __builtin_trap();
  return 0;
}
