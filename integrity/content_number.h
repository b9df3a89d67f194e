#pragma once
// Number texts of the content text that a seal protects.
//
// Every byte of the content text is covered by stored digests, so these formats never change:
// a floating-point value is written like a default-formatted C++ stream with precision 6 on the
// platform that signed the first drawings: "%g"-style, six significant digits, trailing zeros
// dropped, and an exponent with a sign and at least three digits ("1.23457e+006", "1e-005").

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace integrity {

// Appends the text of a 64-bit floating-point value. Negative zero is written "-0".
// Values the content never normally holds get the texts of that platform's runtime:
// infinity "1.#INF" / "-1.#INF", NaN "1.#QNAN" / "-1.#IND" (negative NaN).
void AppendContentDouble(std::string& out, double value);

// Appends the text AppendContentDouble gives for the number that the decimal `text` stands
// for, taken from its digits without reading the number, and answers true; or appends
// nothing and answers false when that cannot be sure to give the same bytes: anything but a
// plain decimal ("-12.5", "0.000100", " +3 "; blanks and tabs around it and one leading '+'
// are ignored, as the drawing's number reader ignores them), more than 15 significant digits,
// or digits that end exactly half-way between two six-digit roundings. The caller then reads
// the number and writes it with AppendContentDouble.
bool AppendContentDecimal(std::string& out, std::string_view text);

// The same three texts written at `out`, which has room for kContentNumberRoom characters;
// each answers where the text ends (WriteContentDecimal null where AppendContentDecimal
// answers false, having written nothing that counts).
inline constexpr std::size_t kContentNumberRoom = 48;
char* WriteContentDouble(char* out, double value);
char* WriteContentDecimal(char* out, std::string_view text);
char* WriteContentInteger(char* out, std::int64_t value);

// Appends a signed decimal integer ("-" when negative), as used for colours, counts,
// flags and handle halves.
void AppendContentInteger(std::string& out, std::int64_t value);

}  // namespace integrity
