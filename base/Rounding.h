#pragma once
// Rounding to the nearest integer with ties to the even one, whatever
// rounding mode someone left set: tile sizes, file names and pixel counts
// must come out the same on every run.

namespace rastrel {

double RoundHalfEven(double value);
// The same as an int, for counts known to fit.
int RoundHalfEvenToInt(double value);

}  // namespace rastrel
