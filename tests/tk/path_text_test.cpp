#include "util/path_text.hpp"

#include <gtest/gtest.h>

// File names the counters meet: Devanagari, pictographs, spaces and Tcl's special characters; each
// must survive the crossing into a path and back, and its parts must split where the text says.
TEST(PathText, NamesRoundTripAndSplitByTheirText)
{
    struct Case {
        const char* text;
        const char* filename;
        const char* stem;
        const char* extension;
    };
    const Case cases[] = {
        { "scans/plain.pdf", "plain.pdf", "plain", ".pdf" },
        { "स्कैन/आधार कार्ड.pdf", "आधार कार्ड.pdf", "आधार कार्ड", ".pdf" },
        { "photos/📷 {photo} [1] $x.jpg", "📷 {photo} [1] $x.jpg", "📷 {photo} [1] $x", ".jpg" },
        { "फ़ोटो", "फ़ोटो", "फ़ोटो", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::filesystem::path path = util::path_from_utf8(c.text);
        EXPECT_EQ(util::utf8_of(path), c.text);
        EXPECT_EQ(util::utf8_of(path.filename()), c.filename);
        EXPECT_EQ(util::utf8_of(path.stem()), c.stem);
        EXPECT_EQ(util::utf8_of(path.extension()), c.extension);
        EXPECT_EQ(path, std::filesystem::path(reinterpret_cast<const char8_t*>(c.text)));
    }
}

// The one rule for a file's kind by its name: the two policies differ only for names whose dots all
// stand at their start.
TEST(PathText, TheExtensionStartsAtTheLastDotThatLeadingDotsMayNotBe)
{
    struct Case {
        const char* name;
        const char* belong_to_name;
        const char* may_start_extension;
    };
    const Case cases[] = {
        { "scan.PDF", ".pdf", ".pdf" },
        { "a.b.JpEg", ".jpeg", ".jpeg" },
        { "आधार.Png", ".png", ".png" },
        { "noextension", "", "" },
        { "trailing.", ".", "." },
        { ".pdf", "", ".pdf" },
        { "..pdf", "", ".pdf" },
        { "..b.pdf", ".pdf", ".pdf" },
        { ".hidden.PDF", ".pdf", ".pdf" },
        { "..", "", "." },
        { "", "", "" },
        { "ÄÖ.PDFÄ", ".pdfÄ", ".pdfÄ" }, // only ASCII letters change case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(util::lower_extension(c.name, util::LeadingDots::BelongToName), c.belong_to_name);
        EXPECT_EQ(util::lower_extension(c.name, util::LeadingDots::MayStartExtension), c.may_start_extension);
    }
    EXPECT_EQ(util::extension_start("a.b.png", util::LeadingDots::BelongToName), 3u);
    EXPECT_EQ(util::extension_start(".hidden", util::LeadingDots::BelongToName), std::string_view::npos);
    EXPECT_EQ(util::extension_start(".hidden", util::LeadingDots::MayStartExtension), 0u);
}
