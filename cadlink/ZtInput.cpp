#include "cadlink/ZtInput.h"

#include "base/ControlCharacters.h"
#include "cadlink/CommandChannel.h"
#include "cadlink/Connection.h"
#include "cadlink/Detection.h"
#include "cadlink/LinkState.h"
#include "cadlink/LinkUi.h"
#include "cadlink/family/CadFamily.h"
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

// The pick is done (or cancelled): the program's window comes back in front
// of the CAD program, which the pick had brought forward.
void RaiseOwnWindow() {
  if (ztUi().raiseOwnWindow) ztUi().raiseOwnWindow();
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
  if (!CurrentFamily().HasPointInput()) return ZtPoint{-100};
  ZtLinkScope link;
  if (!Zt().cadAnswered) return {};
  const ZtPoint p = CurrentFamily().GetPoint(prompt);
  RaiseOwnWindow();
  return p;
}

bool ztPointsTyped() {
  ztEnsureInit();
  return CurrentFamily().PointsTyped();
}

ZtRect ztGetRect(const QString& promptText) {
  const QString prompt = ControlCharactersToBlanks(promptText);
  InputTurn turn;
  if (!turn.Taken()) return {};
  ztEnsureInit();
  if (!CurrentFamily().HasPointInput()) return ZtRect{-100};
  ZtLinkScope link;
  if (!Zt().cadAnswered) return {};
  const ZtRect r = CurrentFamily().GetRect(prompt);
  RaiseOwnWindow();
  if (r.status != 1) return ZtRect{r.status};
  return family::OrderedRect(r.eastMin, r.northMin, r.eastMax, r.northMax);
}

QVariant ztMakePoint(double x, double y, double z) { return CurrentFamily().MakePoint(x, y, z); }

bool ztPointFromVariant(const QVariant& value, double* x, double* y, double* z) {
  return CurrentFamily().PointFromVariant(value, x, y, z);
}

QString ztGetDrawingFileName() {
  ZtLinkScope link;
  return CurrentFamily().DrawingFileName();
}

int ztInsertBlock(const QString& name, double north, double east, double height, double scale) {
  return CurrentFamily().InsertBlock(name, north, east, height, scale);
}

void ztExplodeLast() { CurrentFamily().ExplodeLast(); }

void ztModelSpaceIndexBase() {
  // How the program numbers its items does not change while the link is open.
  if (Zt().linkOpen && Zt().objects.indexBaseKnown) return;
  ztBlockState().modelSpaceIndexBase = 0;
  CurrentFamily().ModelSpaceIndexBase();
}

void ztSetBatchMode(bool on) {
  if (ztBlockState().batch && !on) CurrentFamily().EndBatch();
  ztBlockState().batch = on;
}

}  // namespace rastrel
