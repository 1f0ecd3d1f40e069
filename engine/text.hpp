#pragma once

// Text and number primitives. Positions are 1-based and count characters; a search that finds
// nothing gives 0. These are the only functions that turn 1-based positions into indices of the
// underlying string, so every caller reads like the algorithm it implements. A primitive that
// cannot give a result throws EngineError with a message that names what failed.

#include <cstdint>
#include <string>
#include <string_view>

namespace recipe {

using TextPosition = std::int64_t;

// Position of the first occurrence of pattern at or after start; 0 when there is none or start lies
// past the end. Fails when start is below 1.
TextPosition FindText(TextPosition start, std::wstring_view text, std::wstring_view pattern);

// Up to length characters from start (all to the end without a length); empty when start lies past
// the end. Fails when start is below 1 or length below 0.
std::wstring_view TextFrom(std::wstring_view text, TextPosition start);
std::wstring_view TextFrom(std::wstring_view text, TextPosition start, TextPosition length);

// The first n characters, all of them when n reaches past the end. Fails when n is below 0.
std::wstring_view TextLeft(std::wstring_view text, TextPosition n);

TextPosition TextLength(std::wstring_view text);

// What a number conversion names in its failure message: lead, then the entry number when there is
// one, then tail ("material entry " 2 " ID"). Kept as pieces so that nothing is built unless the
// conversion fails.
struct ValueName {
  ValueName(const wchar_t* lead_text) : lead(lead_text) {}  // NOLINT: implicit on purpose
  ValueName(std::wstring_view lead_text, std::int64_t entry_number, std::wstring_view tail_text)
      : lead(lead_text), entry(entry_number), tail(tail_text) {}
  std::wstring Text() const;

  std::wstring_view lead;
  std::int64_t entry = -1;
  std::wstring_view tail;
};

// Strict decimal conversion: optional spaces, an optional sign, one or more digits, optional
// spaces. Anything else, and a value out of range, fails; what names the value in the message
// ("level value" gives: level value "1x" is not a number).
std::int32_t ToInt32(std::wstring_view text, const ValueName& what = L"number");
std::int16_t ToInt16(std::wstring_view text, const ValueName& what = L"number");

// Plain decimal digits with a minus sign before negatives.
std::wstring NumberText(std::int64_t n);
void AppendNumber(std::wstring& out, std::int64_t n);

// The text in double quotes for a message, cut short when it is long.
std::wstring Quoted(std::wstring_view text);

}  // namespace recipe
