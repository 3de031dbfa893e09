#pragma once
// Fixed-point numbers as the world files and the DXF file carry them: a
// point, a leading "-" for negatives, no exponent, no padding, exactly
// `decimals` digits after the point, of which at most 18 significant digits
// are real and the rest are "0". A value that prints as zero has no sign.
#include <QByteArray>

namespace rastrel {

QByteArray FormatFixedSignificant(long double value, int decimals);

}  // namespace rastrel
