#include "base/Rounding.h"

#include <cfenv>
#include <cmath>

namespace rastrel {

double RoundHalfEven(double value) {
  // nearbyint follows the current rounding mode, which is to-nearest-even
  // unless someone changed it.
  const int mode = std::fegetround();
  if (mode != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(value);
  if (mode != FE_TONEAREST) std::fesetround(mode);
  return r;
}

int RoundHalfEvenToInt(double value) { return int(RoundHalfEven(value)); }

}  // namespace rastrel
