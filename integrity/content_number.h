#pragma once
// Number texts of the content text that a seal protects.
//
// Every byte of the content text is covered by stored digests, so these formats never change:
// a floating-point value is written like a default-formatted C++ stream with precision 6 on the
// platform that signed the first drawings: "%g"-style, six significant digits, trailing zeros
// dropped, and an exponent with a sign and at least three digits ("1.23457e+006", "1e-005").

#include <cstdint>
#include <string>

namespace integrity {

// Appends the text of a 64-bit floating-point value. Negative zero is written "-0".
// Values the content never normally holds get the texts of that platform's runtime:
// infinity "1.#INF" / "-1.#INF", NaN "1.#QNAN" / "-1.#IND" (negative NaN).
void AppendContentDouble(std::string& out, double value);

// Appends a signed decimal integer ("-" when negative), as used for colours, counts,
// flags and handle halves.
void AppendContentInteger(std::string& out, std::int64_t value);

}  // namespace integrity
