// The reference host's LISP: reader and evaluator over any text, with a
// step limit so a runaway program ends as an error. Files are not touched:
// (load) is answered by the fake host, and (open) is renamed in the input
// so that a fuzzed program cannot truncate a file of the machine.
#include <deque>

#include "tools/cadhost/Lisp.h"

namespace {
using namespace rastrel::cadhost;

class FuzzHost : public LispHost {
 public:
  int points = 0;
  std::optional<QList<double>> GetPoint(const QString&, const std::optional<QList<double>>&, bool) override {
    if (++points % 3 == 0) throw LispError{QStringLiteral("Function cancelled")};
    return QList<double>{500000.0, 5600000.0, 0.0};
  }
  std::optional<QVariant> GetVar(const QString& name) override {
    if (name == QLatin1String("INSUNITS")) return QVariant(6);
    if (name == QLatin1String("DWGNAME")) return QVariant(QStringLiteral("a.dwg"));
    return std::nullopt;
  }
  bool SetVar(const QString&, const QVariant&) override { return true; }
  void Command(const QStringList&) override {}
  QString NextEntity(const QString& handle) override { return handle.isEmpty() ? QStringLiteral("2A") : QString(); }
  LispValue EntityData(const QString& handle) override {
    return LispValue::List({LispValue::Pair(LispValue::Int(0), LispValue::Str(QStringLiteral("IMAGE"))),
                            LispValue::Pair(LispValue::Int(5), LispValue::Str(handle))});
  }
  bool LoadText(const QString&, QString* text, QString*) override {
    *text = QStringLiteral("(setq loaded 1)");
    return true;
  }
  LispValue AcadObject() override { return LispValue::Object(QStringLiteral(":1.1"), QStringLiteral("/app")); }
  LispValue GetOrCreateObject(const QString&) override { return LispValue::Nil(); }
  LispValue InvokeMethod(const LispValue&, const QString&, const QList<LispValue>&) override { return {}; }
  void Echo(const QString&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  text.replace(QLatin1String("open"), QLatin1String("op_n"), Qt::CaseInsensitive);
  FuzzHost host;
  Lisp lisp(host);
  lisp.setStepLimit(20000);
  QString error;
  const auto v = lisp.EvalText(text, &error);
  if (v) {
    (void)lisp.Prin1(*v);
    (void)Lisp::ToVariant(*v);
  }
  (void)Lisp::FormEnd(text);
  if (lisp.HasFunction(QStringLiteral("C:VN_GET_POINT2"))) lisp.CallFunction(QStringLiteral("C:VN_GET_POINT2"));
  return 0;
}
