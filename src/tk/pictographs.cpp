/*
 * Walks UTF-8 text one code point at a time to separate pictographs from plain text, or just to
 * tell whether there is anything a BMP-only Tk would miss. split_pictographs asks
 * starts_pictograph at each position, then lets continuation extend a match until it returns 0.
 * The runs are views into the caller's text, so that text must outlive them.
 */
#include "tk/pictographs.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace tk {
namespace {

// The pictographs in the BMP that are shown in colour without a selector (Unicode's
// Emoji_Presentation); the others in the symbol blocks are pictographs only with U+FE0F after them.
struct Range {
    // Both ends are included, so a single code point has first equal to last.
    char32_t first, last;
};
constexpr Range BMP_PRESENTATION[] = {
    { 0x231A, 0x231B }, { 0x23E9, 0x23EC }, { 0x23F0, 0x23F0 }, { 0x23F3, 0x23F3 }, { 0x25FD, 0x25FE },
    { 0x2614, 0x2615 }, { 0x2648, 0x2653 }, { 0x267F, 0x267F }, { 0x2693, 0x2693 }, { 0x26A1, 0x26A1 },
    { 0x26AA, 0x26AB }, { 0x26BD, 0x26BE }, { 0x26C4, 0x26C5 }, { 0x26CE, 0x26CE }, { 0x26D4, 0x26D4 },
    { 0x26EA, 0x26EA }, { 0x26F2, 0x26F3 }, { 0x26F5, 0x26F5 }, { 0x26FA, 0x26FA }, { 0x26FD, 0x26FD },
    { 0x2705, 0x2705 }, { 0x270A, 0x270B }, { 0x2728, 0x2728 }, { 0x274C, 0x274C }, { 0x274E, 0x274E },
    { 0x2753, 0x2755 }, { 0x2757, 0x2757 }, { 0x2795, 0x2797 }, { 0x27B0, 0x27B0 }, { 0x27BF, 0x27BF },
    { 0x2B1B, 0x2B1C }, { 0x2B50, 0x2B50 }, { 0x2B55, 0x2B55 },
};
constexpr char32_t EMOJI_SELECTOR = 0xFE0F;
constexpr char32_t JOINER = 0x200D;
constexpr char32_t KEYCAP = 0x20E3;
// Lies above any value four UTF-8 bytes can produce, so it fails every range test below and is
// never mistaken for a real character.
constexpr char32_t NONE = 0xFFFFFFFF;

bool in_pictograph_planes(char32_t c) { return c >= 0x1F000 && c <= 0x1FAFF; }
bool in_symbol_blocks(char32_t c) { return c >= 0x2100 && c <= 0x2BFF; }

// One code point at `at` and its length in bytes; a malformed byte is NONE, one byte long.
struct Decoded {
    char32_t code_point;
    std::size_t length;
};
// `at` must be inside the text. The length returned is at least 1, so loops that advance by it
// always end.
Decoded decode(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<std::uint8_t>(text[at]);
    // The leading one bits of the first byte give the length: 0xF0 >> 3 is 0x1E, so 4 bytes. A
    // stray continuation byte such as 0x80 fits no pattern and gives 0.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return { NONE, 1 };
    if (length == 1)
        return { lead, 1 };
    // The mask strips the length bits, leaving 0x0F for three bytes. E2 9C A8 starts as 0x2, grows
    // to 0x9C and ends as 0x2728.
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[at + i]);
        // Gives up only the lead byte, so decoding resumes at the next one, which may start a
        // valid character.
        if ((next & 0xC0) != 0x80)
            return { NONE, 1 };
        c = (c << 6) | (next & 0x3F);
    }
    return { c, length };
}

// Past the end the answer is NONE, so looking ahead needs no bounds check.
char32_t code_point_at(std::string_view text, std::size_t at) { return at < text.size() ? decode(text, at).code_point : NONE; }

bool starts_pictograph(std::string_view text, std::size_t at)
{
    const Decoded d = decode(text, at);
    const char32_t c = d.code_point;
    if (in_pictograph_planes(c))
        return true;
    if (std::any_of(std::begin(BMP_PRESENTATION), std::end(BMP_PRESENTATION), [c](Range r) { return c >= r.first && c <= r.last; }))
        return true;
    // U+2764 counts when U+FE0F follows it; alone it stays plain text.
    return in_symbol_blocks(c) && code_point_at(text, at + d.length) == EMOJI_SELECTOR;
}

// Bytes at `at` that still belong to the pictograph before them; 0 when it ends there.
std::size_t continuation(std::string_view text, std::size_t at)
{
    const Decoded d = decode(text, at);
    const char32_t c = d.code_point;
    // Skin tones also lie in the pictograph planes, so one standing alone starts a pictograph,
    // while one after another pictograph is absorbed here.
    if (c == EMOJI_SELECTOR || c == KEYCAP || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F))
        return d.length;
    // The joiner is taken only together with a pictograph after it; before a letter or at the end
    // of the text it becomes plain text.
    if (c == JOINER && at + d.length < text.size()) {
        const Decoded joined = decode(text, at + d.length);
        if (in_symbol_blocks(joined.code_point) || in_pictograph_planes(joined.code_point))
            return d.length + joined.length;
    }
    return 0;
}

} // namespace

std::vector<TextRun> split_pictographs(std::string_view text)
{
    std::vector<TextRun> runs;
    auto add = [&](std::size_t from, std::size_t to, bool pictograph) {
        if (from == to)
            return;
        // Runs are added without gaps, so a neighbour of the same kind is merged by cutting the
        // last run again from its old start to the new end.
        if (!runs.empty() && runs.back().pictograph == pictograph)
            runs.back().text = text.substr(runs.back().text.data() - text.data(), to - (runs.back().text.data() - text.data()));
        else
            runs.push_back({ text.substr(from, to - from), pictograph });
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        if (starts_pictograph(text, at)) {
            at += decode(text, at).length;
            // For U+1F468 U+200D U+1F469 the first step takes 4 bytes and continuation adds 3 + 4,
            // making one run of 11.
            while (at < text.size()) {
                const std::size_t more = continuation(text, at);
                if (more == 0)
                    break;
                at += more;
            }
            add(start, at, true);
        } else {
            // Plain text arrives one code point at a time; add joins it into a single run.
            at += decode(text, at).length;
            add(start, at, false);
        }
    }
    return runs;
}

bool needs_text_image(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = decode(text, at);
        // NONE is numerically above 0xFFFF, so it is excluded first, or every malformed byte would
        // count as beyond the BMP.
        if ((d.code_point != NONE && d.code_point > 0xFFFF) || starts_pictograph(text, at))
            return true;
        at += d.length;
    }
    return false;
}

} // namespace tk
