// printf-style formatting with a UTF-16 format text, for acutPrintf and friends.
//
// Conversions: d i u o x X c s S f F e E g G p %, with flags, width, precision ('*' too) and
// the length modifiers hh h l ll z j t L. %s, %S and %ls take a UTF-16 text (const ACHAR*;
// nullptr prints "(null)"); %hs takes a UTF-8 text; %c takes a UTF-16 unit. An unknown
// conversion is copied to the output unchanged and ends the formatting of arguments, because
// guessing the size of an argument we cannot name would read past the ones given.
#pragma once

#include <cstdarg>
#include <string>

std::u16string formatWide(const char16_t* format, std::va_list args);
