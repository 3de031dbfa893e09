#include "cadlink/ZtInput.h"

#include "base/ControlCharacters.h"
#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/Detection.h"
#include "cadlink/LinkState.h"
#include "cadlink/family/Families.h"

namespace rastrel {

namespace {
// One input request at a time: a second one (from a timer or a nested
// event loop while the first waits for its click) gives 0 at once.
bool gInputWaiting = false;

class InputTurn {
 public:
  InputTurn() : taken_(!gInputWaiting) { gInputWaiting = true; }
  ~InputTurn() {
    if (taken_) gInputWaiting = false;
  }
  bool Taken() const { return taken_; }

 private:
  bool taken_;
};

bool HasPointInput(TCadPlatform code) {
  switch (code) {
    case cad::kUstn7:
    case cad::kUstn8:
    case cad::kAcadR14:
    case cad::kAcad:
    case cad::kIcad:
    case cad::kTcad:
    case cad::kDcad:
    case cad::kCorel: return true;
    default: return false;
  }
}
}  // namespace

ZtBlockState& ztBlockState() {
  static ZtBlockState state;
  return state;
}

ZtPoint ztGetPoint(const QString& promptText) {
  // Prompts come from language files: a tab or another control character
  // would end a macro's line or be refused by a script's string.
  const QString prompt = ControlCharactersToBlanks(promptText);
  InputTurn turn;
  if (!turn.Taken()) return {};
  ztEnsureInit();
  if (!HasPointInput(Zt().platform)) return ZtPoint{-100};
  ZtLinkScope link;
  if (!Zt().cadAnswered) return {};
  switch (Zt().platform) {
    case cad::kUstn7:
    case cad::kUstn8: return ustn::GetPoint(prompt);
    case cad::kAcadR14: return acad::GetPointLisp(prompt);
    case cad::kAcad: return ztUsesAutomation() ? acad::GetPointUtility(prompt) : acad::GetPointLisp(prompt);
    case cad::kIcad: return acad::GetPointUtility(prompt);
    case cad::kTcad: return tcad::GetPoint(prompt);
    case cad::kDcad: return dcad::GetPoint(prompt);
    case cad::kCorel: return corel::GetPoint(prompt);
    default: return ZtPoint{-100};
  }
}

ZtRect ztGetRect(const QString& promptText) {
  const QString prompt = ControlCharactersToBlanks(promptText);
  InputTurn turn;
  if (!turn.Taken()) return {};
  ztEnsureInit();
  if (!HasPointInput(Zt().platform)) return ZtRect{-100};
  ZtLinkScope link;
  if (!Zt().cadAnswered) return {};
  ZtRect r;
  switch (Zt().platform) {
    case cad::kUstn7:
    case cad::kUstn8: r = ustn::GetRect(prompt); break;
    case cad::kAcadR14: r = acad::GetRectLisp(prompt); break;
    case cad::kAcad: r = ztUsesAutomation() ? acad::GetRectUtility(prompt) : acad::GetRectLisp(prompt); break;
    case cad::kIcad: r = acad::GetRectUtility(prompt); break;
    case cad::kTcad: r = tcad::GetRect(prompt); break;
    case cad::kDcad: r = dcad::GetRect(prompt); break;
    case cad::kCorel: r = corel::GetRect(prompt); break;
    default: return ZtRect{-100};
  }
  if (r.status != 1) return ZtRect{r.status};
  return family::OrderedRect(r.eastMin, r.northMin, r.eastMax, r.northMax);
}

QVariant ztMakePoint(double x, double y, double z) {
  if (Zt().platform == cad::kIcad && Zt().pointObjects) return icad::MakePoint(x, y, z);
  return hostbus::PointValue(x, y, z);
}

bool ztPointFromVariant(const QVariant& value, double* x, double* y, double* z) {
  switch (Zt().platform) {
    case cad::kAcad: return acad::PointFromVariant(value, x, y, z);
    case cad::kIcad: return icad::PointFromVariant(value, x, y, z);
    default: {
      QList<double> d;
      if (!hostbus::ToDoubles(value, &d) || d.size() < 3) return false;
      *x = d[0];
      *y = d[1];
      *z = d[2] < 1e-100 ? 0 : d[2];
      return true;
    }
  }
}

QString ztGetDrawingFileName() {
  ZtLinkScope link;
  switch (Zt().platform) {
    case cad::kUstn7:
    case cad::kUstn8: return ustn::GetDrawingFileName();
    case cad::kAcad:
    case cad::kIcad: return ztUsesAutomation() ? acad::GetDrawingFileName() : QString();
    default: return {};
  }
}

int ztInsertBlock(const QString& name, double north, double east, double height, double scale) {
  switch (Zt().platform) {
    case cad::kAcadR14:
    case cad::kAcad:
    case cad::kIcad: {
      ZtLinkScope link;
      return acad::InsertBlock(name, north, east, height, scale);
    }
    default: return -100;
  }
}

void ztExplodeLast() {
  switch (Zt().platform) {
    case cad::kAcadR14:
    case cad::kAcad:
    case cad::kIcad: acad::ExplodeLast(); break;
    default: break;
  }
}

void ztModelSpaceIndexBase() {
  ztBlockState().modelSpaceIndexBase = 0;
  if (Zt().platform == cad::kIcad) icad::ModelSpaceIndexBase();
}

void ztSetBatchMode(bool on) {
  if (ztBlockState().batch && !on && Zt().platform == cad::kUstn8 && ztUsesAutomation()) ustn::EndBatch();
  ztBlockState().batch = on;
}

}  // namespace rastrel
