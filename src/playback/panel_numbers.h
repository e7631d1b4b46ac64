#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Number rules of the control panel's frame-rate controls, kept free of widgets so that they can
// be checked on their own.
namespace velmora::panel {

// Nearest whole number, halves to the even neighbour (12.5 -> 12, 13.5 -> 14), whatever rounding
// mode the floating-point unit is in.
double roundHalfEven(double x);

// A clip-derived double (a frame count, a rate) as a 32-bit integer, truncated toward zero or
// rounded as above. Throws VelmoraError naming `what` when the value does not fit (or is NaN).
int32_t truncToInt32(double x, const char* what);
int32_t roundToInt32(double x, const char* what);

// The frame-rate box's text as a number: blanks, an optional sign, digits, optionally
// `decimalSeparator` and more digits, optionally E or e and a signed integer, blanks. Anything
// else, and a magnitude too large for a double, gives nothing; a magnitude too small gives 0.
std::optional<double> parseBoxNumber(const QString& text, const QString& decimalSeparator);

// The box's number, with text that is not a number counting as 1.
double boxNumberOrOne(const QString& text, const QString& decimalSeparator);

// The box's text for a number: general format, up to 15 significant digits, no trailing zeros,
// whole numbers without a separator, fractions with `decimalSeparator`.
QString formatBoxNumber(double x, const QString& decimalSeparator);

// The decimal separator of the user's regional settings.
QString userDecimalSeparator();

} // namespace velmora::panel
