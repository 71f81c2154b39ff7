// Taking drop data apart without a window: the Tcl list rules, nothing evaluated, and the X11 names
// turned back into the bytes on disk.
#include "tk/file_drop.hpp"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* why;
    std::string data;
    std::vector<std::string> paths;
};

TEST(SplitDropData, FollowsTheListRulesAndEvaluatesNothing)
{
    const SplitCase cases[] = {
        { "one path", "/tmp/a.pdf", { "/tmp/a.pdf" } },
        { "several paths, any white space between", "/tmp/a.pdf\t/tmp/b.png \n /tmp/c.jpg", { "/tmp/a.pdf", "/tmp/b.png", "/tmp/c.jpg" } },
        { "a path with blanks arrives braced", "{/tmp/My Files/a b.pdf} /tmp/c.png", { "/tmp/My Files/a b.pdf", "/tmp/c.png" } },
        { "braces nest: the outer pair goes", "{/tmp/a {b}.pdf}", { "/tmp/a {b}.pdf" } },
        { "double quotes group too", "\"/tmp/x y.png\"", { "/tmp/x y.png" } },
        { "backslash escapes outside braces", "/tmp/a\\ b.png", { "/tmp/a b.png" } },
        { "command and variable syntax stays text", "{/tmp/[exec touch /tmp/pwned]$HOME.png}", { "/tmp/[exec touch /tmp/pwned]$HOME.png" } },
        { "unbraced brackets are plain characters", "/tmp/[exec\\ id].png", { "/tmp/[exec id].png" } },
        { "UTF-8 names pass whole", "{/tmp/आधार कार्ड.pdf} /tmp/😀.png", { "/tmp/आधार कार्ड.pdf", "/tmp/😀.png" } },
        { "an empty drop", "", {} },
        { "only white space", "  \n", {} },
        { "an empty word is a word", "{} /tmp/a.png", { "", "/tmp/a.png" } },
    };
    for (const SplitCase& c : cases) {
        util::Result<std::vector<std::string>> split = tk::split_drop_data(c.data);
        ASSERT_TRUE(split.ok()) << c.why << ": " << split.message();
        EXPECT_EQ(split.value(), c.paths) << c.why;
    }
}

TEST(SplitDropData, RefusesMalformedListsWithAReason)
{
    const char* const malformed[] = {
        "{/tmp/a.pdf",            // unmatched open brace
        "\"/tmp/a.pdf",           // unmatched quote
        "{/tmp/a.pdf}x /tmp/b",   // braces followed by a character
        "\"/tmp/a\"x",            // quotes followed by a character
    };
    for (const char* data : malformed) {
        util::Result<std::vector<std::string>> split = tk::split_drop_data(data);
        ASSERT_FALSE(split.ok()) << data;
        EXPECT_NE(split.message().find("The dropped files could not be read: "), std::string::npos) << split.message();
        EXPECT_GT(split.message().size(), std::string("The dropped files could not be read: .").size()) << "Tcl's reason is kept";
    }
    // No file name holds a NUL: a path cut short at one would open another file.
    EXPECT_FALSE(tk::split_drop_data("/tmp/a.pdf\\0/etc/passwd").ok());
    EXPECT_FALSE(tk::split_drop_data(std::string("/tmp/a.pdf\0x", 12)).ok());
}

TEST(DroppedFileName, GivesBackTheBytesTheExtensionTurnedIntoCharacters)
{
    const std::pair<std::string, std::string> cases[] = {
        { "/tmp/plain name.pdf", "/tmp/plain name.pdf" },
        // "é" escaped as %C3%A9 arrives as U+00C3 U+00A9.
        { "/tmp/caf\u00c3\u00a9.png", "/tmp/caf\xc3\xa9.png" },
        // Latin-1 "é" escaped as %E9 (no UTF-8 at all) arrives as U+00E9: the byte E9 on disk.
        { "/tmp/caf\u00e9.png", "/tmp/caf\xe9.png" },
        // Every character below U+0100 is one byte, U+007F (DEL) among them.
        { "/tmp/a\x7f" "caf\u00e9.png", "/tmp/a\x7f" "caf\xe9.png" },
        // U+0100 is no byte: the name stays text rather than gain a NUL.
        { "/tmp/\u0100.pdf", "/tmp/\u0100.pdf" },
        // A source that sent the name unescaped already gave text.
        { "/tmp/आधार.pdf", "/tmp/आधार.pdf" },
        // Bytes that are no UTF-8 at all (a stray continuation, a lead cut short) are no characters
        // to turn back: the name stays as it came.
        { "/tmp/\xff.pdf", "/tmp/\xff.pdf" },
        { "/tmp/caf\xc3", "/tmp/caf\xc3" },
        { "", "" },
    };
    for (const auto& [arrived, expected] : cases)
        EXPECT_EQ(tk::dropped_file_name(arrived), expected) << arrived;
}

// RFC 2483: one URI a line, comments and blank lines skipped, the local host's files taken by path.
TEST(UriListNames, ReadsTheListAsRfc2483HasIt)
{
    struct Case {
        const char* why;
        std::string list;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        { "no host", "file:///tmp/a.png\r\n", { "/tmp/a.png" } },
        { "localhost, in any case", "file://localhost/tmp/a.png\r\nfile://LocalHost/tmp/b.png", { "/tmp/a.png", "/tmp/b.png" } },
        { "this machine by name", "file://counter-7/tmp/a.png\n", { "/tmp/a.png" } },
        { "this machine's name in capitals", "file://COUNTER-7/tmp/a.png\n", { "/tmp/a.png" } },
        { "another machine: kept whole", "file://server/share/a.png\n", { "file://server/share/a.png" } },
        { "one slash", "file:/tmp/a.png", { "/tmp/a.png" } },
        { "comments and blank lines", "# dragged from the file manager\r\n\r\nfile:///tmp/a%20b.png\r\n#file:///tmp/not.png\r\n",
            { "/tmp/a b.png" } },
        { "escapes become the characters of their bytes", "file:///tmp/caf%C3%A9.png", { "/tmp/caf\u00c3\u00a9.png" } },
        { "an escape below 80 is that one byte", "file:///tmp/a%7Fb%41.png", { "/tmp/a\x7f" "bA.png" } },
        { "a % that starts no escape stays", "file:///tmp/100%25%.png\nfile:///tmp/b%4", { "/tmp/100%%.png", "/tmp/b%4" } },
        { "a web address as it came", "https://example.org/a%20b.png", { "https://example.org/a%20b.png" } },
        { "nothing", "\r\n", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(tk::uri_list_names(c.list, "counter-7"), c.names) << c.why;
    // A list handed over as the front of a longer text ends where it was cut, inside an escape too.
    const std::string longer = "file:///tmp/a%41.png";
    EXPECT_EQ(tk::uri_list_names(std::string_view(longer).substr(0, 15), "counter-7"), std::vector<std::string> { "/tmp/a%4" });
}

} // namespace
