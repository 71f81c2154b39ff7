/*
 * Walks UTF-8 text by code point to trim, count, slice, repair and convert it, accepting malformed
 * input throughout. sequence_length is the single judge of what is well formed. Where it returns
 * 0, the callers treat that one byte as a unit of its own and move on by one, so their loops
 * always advance. Because they share this rule, length gives the same count before and after
 * sanitize.
 */
#include "util/utf8.hpp"

namespace utf8 {
namespace {

// Length of the well-formed sequence at text[pos], or 0 when the bytes there are not one.
std::size_t sequence_length(std::string_view text, std::size_t pos)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    std::size_t need;
    char32_t min;
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only begin overlong forms, and leads above F4 would pass U+10FFFF. A stray
    // continuation byte (80 to BF) also ends in the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) { need = 2; min = 0x80; }
    else if (lead >= 0xE0 && lead <= 0xEF) { need = 3; min = 0x800; }
    else if (lead >= 0xF0 && lead <= 0xF4) { need = 4; min = 0x10000; }
    else return 0;
    if (pos + need > text.size())
        return 0;
    // The shift leaves just the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    char32_t cp = lead & (0x7F >> need);
    for (std::size_t i = 1; i < need; ++i) {
        unsigned char c = byte(pos + i);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects what the lead byte alone cannot: E0 80 80 is an overlong 0, and ED A0 80 is the
    // surrogate U+D800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return need;
}

std::size_t step(std::string_view text, std::size_t pos)
{
    std::size_t n = sequence_length(text, pos);
    return n == 0 ? 1 : n;
}

// The code point of the well-formed sequence of `length` bytes at text[pos].
char32_t decode(std::string_view text, std::size_t pos, std::size_t length)
{
    // Checks nothing itself: length must be a nonzero result of sequence_length for the same
    // position.
    auto lead = static_cast<unsigned char>(text[pos]);
    if (length == 1)
        return lead;
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    return cp;
}

} // namespace

bool is_white_space(char32_t cp)
{
    // The range ends at U+200A, so the zero-width space U+200B is not trimmed.
    return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 || cp == 0x1680
        || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::string trim_white_space(std::string_view text)
{
    std::size_t begin = 0, end = 0;
    bool seen = false;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t n = sequence_length(text, pos);
        // A malformed byte is not white space: it stays, as it would in the name.
        bool white = n != 0 && is_white_space(decode(text, pos, n));
        std::size_t next = pos + (n == 0 ? 1 : n);
        if (!white) {
            if (!seen)
                begin = pos;
            seen = true;
            // end follows the latest non-white unit, so inner spaces survive: " a b " gives begin
            // 1 and end 4, hence "a b".
            end = next;
        }
        pos = next;
    }
    return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::size_t length(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += step(text, pos))
        ++count;
    return count;
}

std::string substr(std::string_view text, std::size_t start, std::size_t count)
{
    // start and count are in code points, pos and end in bytes. A start past the end yields an
    // empty string, and a large count stops at the end.
    std::size_t pos = 0, index = 0;
    while (pos < text.size() && index < start) {
        pos += step(text, pos);
        ++index;
    }
    std::size_t end = pos;
    for (std::size_t taken = 0; end < text.size() && taken < count; ++taken)
        end += step(text, end);
    return std::string(text.substr(pos, end - pos));
}

std::string sanitize(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t n = sequence_length(text, pos);
        if (n == 0) {
            // One U+FFFD for each malformed byte: a cut-off E2 82 becomes two of them.
            out += "\xEF\xBF\xBD";
            ++pos;
        } else {
            out.append(text.substr(pos, n));
            pos += n;
        }
    }
    return out;
}

std::string to_utf16be(std::string_view text)
{
    std::string out;
    // High byte first; no byte order mark is put in front.
    auto put = [&](char32_t unit) {
        out += static_cast<char>(unit >> 8);
        out += static_cast<char>(unit & 0xFF);
    };
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t n = sequence_length(text, pos);
        char32_t cp = 0xFFFD;
        if (n != 0) {
            cp = n == 1 ? static_cast<unsigned char>(text[pos]) : static_cast<unsigned char>(text[pos]) & (0x7F >> n);
            for (std::size_t i = 1; i < n; ++i)
                cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
        }
        pos += n == 0 ? 1 : n;
        if (cp >= 0x10000) {
            // Surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits give D83D and lower
            // ten bits DE00.
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

} // namespace utf8
