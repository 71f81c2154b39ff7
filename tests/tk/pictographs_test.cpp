// Where the pictographs of a text are: the runs a system that cannot draw them draws from a colour
// font, the rest staying text.
#include "tk/pictographs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The runs as text, a pictograph run in [brackets].
std::string marked(std::string_view text)
{
    std::string out;
    for (const tk::TextRun& run : tk::split_pictographs(text))
        out += run.pictograph ? "[" + std::string(run.text) + "]" : std::string(run.text);
    return out;
}

TEST(Pictographs, RunsOfTheProgramsTextsAndTheirNeighbours)
{
    const std::pair<const char*, const char*> cases[] = {
        { "👁 View Final Output", "[👁] View Final Output" },            // beyond the BMP
        { "🖨️ PRINT NOW", "[🖨️] PRINT NOW" },                           // with its emoji selector
        { "➕ Add to Multi Queue", "[➕] Add to Multi Queue" },          // in the BMP, colour by default
        { "⚙️ Set Print Quality", "[⚙️] Set Print Quality" },           // in the BMP, colour by its selector
        { "⚙ gear", "⚙ gear" },                                          // ... and text without it
        { "✓ done → next", "✓ done → next" },                            // symbols that are text
        { "👨‍🎓 Document Production Module", "[👨‍🎓] Document Production Module" }, // joined: one pictograph
        { "🚀 NEW UPDATE 🚀", "[🚀] NEW UPDATE [🚀]" },
        { "🟩  Extract Back Side", "[🟩]  Extract Back Side" },
        { "👍🏽👋", "[👍🏽👋]" },                                            // skin tone; neighbours make one run
        { "नमस्ते 📄 दस्तावेज़", "नमस्ते [📄] दस्तावेज़" },                  // Devanagari stays text
        { "plain", "plain" },
        { "", "" },
        { "\xff🖨\xe2\x9e", "\xff[🖨]\xe2\x9e" },                          // malformed bytes stay text, whole
        { "x\xe2\x80\x8d", "x\xe2\x80\x8d" },                             // a joiner at the end joins nothing
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(marked(text), expected) << text;
}

TEST(Pictographs, WhatNeedsAnImage)
{
    EXPECT_TRUE(tk::needs_text_image("👁 View Final Output"));
    EXPECT_TRUE(tk::needs_text_image("✨ High-Glossy Mode"));
    EXPECT_TRUE(tk::needs_text_image("𝐀 bold maths")); // beyond the BMP though no pictograph
    EXPECT_FALSE(tk::needs_text_image("Close"));
    EXPECT_FALSE(tk::needs_text_image("नमस्ते — ✓ ↺ ⚠"));
    EXPECT_FALSE(tk::needs_text_image("\xf0\x9f")); // a cut-off sequence is no character at all
}

} // namespace
