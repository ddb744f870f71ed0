#include "picture/svg_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tikvor {

namespace {

// The length of the well-formed UTF-8 character that starts `text` at
// `at`, or 0: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t characterLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    const auto continues = [&](std::size_t i) { return at + i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const std::uint8_t first = byte(0);
    if (first < 0x80) return 1;
    if (first >= 0xC2 && first <= 0xDF) return continues(1) ? 2 : 0;
    if (first >= 0xE0 && first <= 0xEF) {
        if (!continues(1) || !continues(2)) return 0;
        if ((first == 0xE0 && byte(1) < 0xA0) || (first == 0xED && byte(1) >= 0xA0)) return 0;
        return 3;
    }
    if (first >= 0xF0 && first <= 0xF4) {
        if (!continues(1) || !continues(2) || !continues(3)) return 0;
        if ((first == 0xF0 && byte(1) < 0x90) || (first == 0xF4 && byte(1) >= 0x90)) return 0;
        return 4;
    }
    return 0;
}

}  // namespace

std::string cleanText(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        if (count == limit) {
            out += "...";
            break;
        }
        const std::size_t length = characterLength(text, at);
        const auto c = static_cast<std::uint8_t>(text[at]);
        if (length == 0 || (length == 1 && ((c < 0x20 && c != '\t') || c == 0x7F))) {
            out += '?';
            at += length == 0 ? 1 : length;
            continue;
        }
        out.append(text, at, length);
        at += length;
    }
    return out;
}

std::string xmlText(std::string_view text, std::size_t limit) {
    std::string out;
    for (const char c : cleanText(text, limit)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> list;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = std::max<std::size_t>(1, characterLength(text, at));
        list.push_back(text.substr(at, length));
        at += length;
    }
    return list;
}

double textWidth(std::string_view text, double size) {
    // The advance of each printable ASCII character from the space on, in
    // hundredths of the font size, rounded up.
    static constexpr std::uint8_t ASCII[95] = {
        35, 44, 53, 84, 70, 101, 88, 31, 46, 46, 53, 84, 39, 42, 39, 37,  // space to /
        70, 70, 70, 70, 70, 70, 70, 70, 70, 70, 40, 40, 84, 84, 84, 59,  // 0 to ?
        101, 78, 77, 74, 83, 69, 69, 83, 84, 38, 38, 78, 66, 100, 84, 86,  // @ to O
        74, 86, 78, 73, 69, 82, 78, 111, 78, 73, 70, 46, 37, 46, 84, 50,  // P to _
        50, 68, 72, 60, 72, 68, 44, 72, 72, 35, 35, 67, 35, 105, 72, 69,  // ` to o
        72, 72, 50, 60, 48, 72, 66, 93, 65, 66, 59, 72, 37, 72, 84,  // p to ~
    };
    double hundredths = 0;
    for (const std::string_view c : characters(text)) {
        const auto first = static_cast<std::uint8_t>(c[0]);
        if (c.size() == 1)
            hundredths += first >= 0x20 && first < 0x7F ? ASCII[first - 0x20] : ASCII['?' - 0x20];
        else if (c == "\xC2\xB7")  // the middle dot
            hundredths += 39;
        else
            hundredths += c.size() == 2 ? 86 : c.size() == 3 ? 100 : 128;  // Latin and Greek; CJK; emoji
    }
    return hundredths * size / 100;
}

void appendSvgNumber(std::string& text, double value, int places) {
    static constexpr double POWERS[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    places = std::clamp(places, 0, 6);
    const double scaled = std::round(value * POWERS[places]);
    if (!(std::fabs(scaled) < 1e15)) {  // beyond what the picture draws; NaN too
        char number[400];
        std::snprintf(number, sizeof number, "%.0f", value);
        text += number;
        return;
    }
    // The digits of the whole scaled value, the point set in after `places` of
    // them from the right, without the zeros it ends in.
    auto digits = static_cast<std::uint64_t>(std::fabs(scaled));
    if (digits == 0) {
        text += '0';
        return;
    }
    while (places > 0 && digits % 10 == 0) {
        digits /= 10;
        --places;
    }
    char reversed[24];
    int count = 0;
    for (; digits > 0 || count <= places; digits /= 10) reversed[count++] = static_cast<char>('0' + digits % 10);
    if (scaled < 0) text += '-';
    for (int i = count - 1; i >= 0; --i) {
        text += reversed[i];
        if (i == places && places > 0) text += '.';
    }
}

std::string svgNumber(double value, int places) {
    std::string text;
    appendSvgNumber(text, value, places);
    return text;
}

}  // namespace tikvor
