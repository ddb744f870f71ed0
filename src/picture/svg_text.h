// Text and numbers as an SVG file (XML 1.0, UTF-8) holds them: any text made
// safe to stand in an element or an attribute, numbers in the fewest
// characters that keep their precision.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tikvor {

// `text` with every byte that is no part of a well-formed UTF-8 character,
// or a control character XML 1.0 does not take, as '?'; cut after `limit`
// characters with "..." after them.
std::string cleanText(std::string_view text, std::size_t limit = SIZE_MAX);

// The same with &, <, > and the double quote escaped.
std::string xmlText(std::string_view text, std::size_t limit = SIZE_MAX);

// The bytes of each character of `text`, clean UTF-8.
std::vector<std::string_view> characters(std::string_view text);

// About how wide `text`, clean UTF-8, is drawn in pixels at font size `size`:
// by the widths of the bold face of a wide sans-serif font (DejaVu Sans), so
// that the text drawn in the generic family is rather narrower.
double textWidth(std::string_view text, double size);

// `value` rounded to at most `places` decimals (0 to 6), trailing zeros and
// a trailing point dropped: 12.5, 3, -0.25. A value that rounds to zero is
// "0". Appended to `text`, or as a string.
void appendSvgNumber(std::string& text, double value, int places = 2);
std::string svgNumber(double value, int places = 2);

}  // namespace tikvor
