#include "util/utf8.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, CountsAndSlicesByCodePoint)
{
    struct Case {
        std::string text;
        std::size_t length;
        std::size_t first3_bytes;
    };
    const Case cases[] = {
        { "", 0, 0 },
        { "abcdef", 6, 3 },
        { "🪪 A Card", 8, 6 },             // U+1FAAA is four bytes, one character
        { "महत्वपूर्ण", 10, 9 },             // Devanagari: three bytes a code point
        { "é🖨️x", 4, 9 },                 // the variation selector is a code point of its own
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8::length(c.text), c.length) << c.text;
        EXPECT_EQ(utf8::first(c.text, 3).size(), c.first3_bytes) << c.text;
    }
    EXPECT_EQ(utf8::substr("🪪 A Card", 2, 4), "A Ca");
    EXPECT_EQ(utf8::substr("abc", 5, 2), "");
}

TEST(Utf8, MalformedBytesNeverSplitOrVanish)
{
    std::string broken = "a\xF0\x9F" "b\xC0\x80";
    EXPECT_EQ(utf8::length(broken), 6u);
    EXPECT_EQ(utf8::sanitize(broken), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(utf8::sanitize("🪪 ok"), "🪪 ok");
}

TEST(Utf8, ToUtf16BigEndian)
{
    using namespace std::string_literals;
    EXPECT_EQ(utf8::to_utf16be("A"), "\0A"s);
    EXPECT_EQ(utf8::to_utf16be("क"), "\x09\x15"s);                      // U+0915, Devanagari KA
    EXPECT_EQ(utf8::to_utf16be("🪪"), "\xD8\x3E\xDE\xAA"s);            // U+1FAAA as a surrogate pair
    EXPECT_EQ(utf8::to_utf16be("a\xC0"), "\0a\xFF\xFD"s);               // a malformed byte
}

TEST(Utf8, TrimRemovesEveryKindOfWhiteSpaceAtBothEndsOnly)
{
    struct Case {
        std::string text, trimmed;
    };
    const Case cases[] = {
        { "", "" },
        { " \t\r\n\v\f", "" },
        { "\xC2\xA0\xE3\x80\x80", "" },                           // no-break space, ideographic space: nothing left
        { "\xE2\x80\xAF kl-file\xE2\x80\x83\n", "kl-file" },    // narrow no-break and em space round a name
        { "HP\xC2\xA0LaserJet", "HP\xC2\xA0LaserJet" },           // white space inside stays
        { "\x1Fhttps://x.test/\xC2\x85", "https://x.test/" },       // unit separator, NEL
        { "\xE2\x80\x8Bname", "\xE2\x80\x8Bname" },              // a zero-width space is not white space
        { "\xC2 name ", "\xC2 name" },                              // a malformed byte is kept
        { "महत्व ", "महत्व" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8::trim_white_space(c.text), c.trimmed) << c.text;
}

} // namespace
