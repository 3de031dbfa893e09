#pragma once
// The small LISP of the AutoCAD-family identities: exactly the forms the CAD
// link sends (setq defun load open print close getpoint getcorner rtos
// strcat car cdr cadr caddr cddr if while progn entnext entget entlast
// entmod entupd assoc subst =
// command getvar setvar *error*, the vlax forms of the registration snippet)
// and a few neighbours. Symbols are case-insensitive and dynamically scoped
// as in AutoLISP. print writes a line break before and a blank after.
#include <QFile>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace rastrel::cadhost {

struct LispFunction;
struct LispFile;

struct LispValue {
  enum class Type { Nil, Int, Real, Str, Sym, List, File, Ename, Func, Object };
  Type type = Type::Nil;
  qint64 i = 0;
  double r = 0;
  QString s;                // Str text, Sym name (upper case), Ename handle, Object "service|path"
  QList<LispValue> list;    // List items; a dotted pair has dotted set and two items
  bool dotted = false;
  std::shared_ptr<LispFile> file;
  std::shared_ptr<LispFunction> func;

  bool IsNil() const { return type == Type::Nil || (type == Type::List && list.isEmpty()); }
  static LispValue Nil() { return {}; }
  static LispValue T();
  static LispValue Int(qint64 v);
  static LispValue Real(double v);
  static LispValue Str(const QString& v);
  static LispValue Sym(const QString& name);
  static LispValue List(const QList<LispValue>& items);
  static LispValue Pair(const LispValue& car, const LispValue& cdr);
  static LispValue Ename(const QString& handle);
  static LispValue Object(const QString& service, const QString& path);
};

struct LispFunction {
  QStringList params, locals;
  QList<LispValue> body;
};

struct LispError {
  QString message;
};

// What the interpreter needs from the host.
class LispHost {
 public:
  virtual ~LispHost() = default;
  // A point picked by the user; nothing for Enter; throws LispError for Esc.
  virtual std::optional<QList<double>> GetPoint(const QString& prompt, const std::optional<QList<double>>& base,
                                                bool corner) = 0;
  virtual std::optional<QVariant> GetVar(const QString& name) = 0;
  virtual bool SetVar(const QString& name, const QVariant& value) = 0;
  // (command ...) with the arguments as command-line tokens; empty = cancel.
  virtual void Command(const QStringList& tokens) = 0;
  // Entities: the handle after `handle` (first for empty), empty at the end.
  virtual QString NextEntity(const QString& handle) = 0;
  virtual LispValue EntityData(const QString& handle) = 0;
  // entmod: the entity named by the list's -1 group takes its groups; false
  // when there is no such entity or it cannot take them.
  virtual bool ModifyEntity(const QString& handle, const LispValue& data) {
    (void)handle;
    (void)data;
    return false;
  }
  // (load): the file text, or an error message.
  virtual bool LoadText(const QString& path, QString* text, QString* error) = 0;
  // vlax: automation objects.
  virtual LispValue AcadObject() = 0;
  virtual LispValue GetOrCreateObject(const QString& progId) = 0;
  virtual LispValue InvokeMethod(const LispValue& object, const QString& member, const QList<LispValue>& args) = 0;
  virtual void Echo(const QString& text) = 0;  // prompt-line output of princ/print without a file
};

class Lisp {
 public:
  explicit Lisp(LispHost& host);

  void setRealDigits(int digits) { realDigits_ = digits; }
  // Evaluation steps allowed per EvalText or CallFunction; 0 for no limit.
  // Past the limit the evaluation ends with an error.
  void setStepLimit(qint64 steps) { stepLimit_ = steps; }

  // Reads and evaluates every form of the text. An error runs *error* (when
  // it is a function) and ends the evaluation; `error` gets the message.
  std::optional<LispValue> EvalText(const QString& text, QString* error = nullptr);
  // Calls a defined function by name ("C:VN_GET_POINT2"); false when undefined.
  bool CallFunction(const QString& name, QString* error = nullptr);
  bool HasFunction(const QString& name) const;

  // Index of the end of the first complete form in text (after its closing
  // parenthesis), or -1 when it is not complete yet.
  static int FormEnd(const QString& text);

  LispValue Variable(const QString& name) const { return globals_.value(name.toUpper()); }
  QString Prin1(const LispValue& v) const;
  QString Princ(const LispValue& v) const;
  static QVariant ToVariant(const LispValue& v);

 private:
  QList<LispValue> Read(const QString& text);
  LispValue Eval(const LispValue& form);
  LispValue Apply(const LispValue& head, const QList<LispValue>& args);
  LispValue CallUser(const LispFunction& f, const QList<LispValue>& args);
  LispValue Builtin(const QString& name, const QList<LispValue>& args, bool* found);
  LispValue Lookup(const QString& name) const;
  void Set(const QString& name, const LispValue& value);
  std::optional<LispValue> Guarded(const std::function<LispValue()>& run, QString* error);
  QString FormatReal(double v) const;

  LispHost& host_;
  QMap<QString, LispValue> globals_;
  int realDigits_ = 6;
  int depth_ = 0;
  static constexpr int kMaxEvalDepth = 1000;
  int evalDepth_ = 0;
  qint64 stepLimit_ = 0;
  qint64 steps_ = 0;
};

}  // namespace rastrel::cadhost
