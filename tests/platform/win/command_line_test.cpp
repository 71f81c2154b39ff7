/*
 * Checks how argument lists become Windows command lines, by letting Windows split them again. The
 * quoting functions are tested in this process through CommandLineToArgvW. Spawning is tested by
 * starting this same executable as a child, whose main sees RECORD_ARGUMENTS and records what it
 * was given. Both routes share one list of awkward arguments.
 */
#include "platform/spawn.hpp"
#include "platform/win/command_line.hpp"
#include "support.hpp"

#include <gtest/gtest.h>
#include <shellapi.h>
#include <thread>

using namespace kltest::win;
using platform::win::command_line;
using platform::win::quote_argument;

namespace {

// What a program started with `line` finds in its arguments.
std::vector<std::string> split(const std::string& line)
{
    int count = 0;
    // The first word is split by simpler rules, in which a backslash does not escape a quote, so
    // callers put a program name in front of the arguments under test.
    wchar_t** words = CommandLineToArgvW(widen(line).c_str(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(narrow(words[i]));
    // The array and its strings are one allocation, so a single LocalFree releases them, after the
    // words have been copied out.
    LocalFree(words);
    return arguments;
}

// No entry may hold a line break: the spawn test compares the arguments as a file with one
// argument per line. The empty entry must come back as an empty argument, not vanish.
const std::vector<std::string> AWKWARD_ARGUMENTS = {
    "plain",
    "",
    "two words",
    "tab\there",
    "say \"hi\"",
    "\"",
    "ends in a backslash\\",
    "C:\\Program Files\\",
    "back\\\\slashes\\\\\" before a quote",
    "\\\\server\\share\\a b.pdf",
    "/e /n \"Evil\" /q",
    "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80 \xF0\x9F\x96\xA8\xEF\xB8\x8F", // हिन्दी 🖨️
    "[exec rm -rf ~].pdf & del *.* | calc ^ %PATH%",
};

} // namespace

TEST(CommandLine, EveryArgumentComesBackAsItWasGiven)
{
    std::vector<std::string> argv = { "C:\\Program Files\\Tool\\tool.exe" };
    argv.insert(argv.end(), AWKWARD_ARGUMENTS.begin(), AWKWARD_ARGUMENTS.end());
    EXPECT_EQ(split(command_line(argv)), argv);
    for (const std::string& argument : AWKWARD_ARGUMENTS) {
        // The "x" stands where the program name would, so the argument is split by the ordinary
        // rules.
        EXPECT_EQ(split("x " + quote_argument(argument)), (std::vector<std::string> { "x", argument })) << argument;
        EXPECT_EQ(split("x " + quote_argument(argument, true)), (std::vector<std::string> { "x", argument })) << argument;
    }
}

TEST(CommandLine, OnlyWhatNeedsQuotesIsQuoted)
{
    EXPECT_EQ(command_line({ "rundll32", "printui.dll,PrintUIEntry", "/e", "/n", "Office Laser" }),
        "rundll32 printui.dll,PrintUIEntry /e /n \"Office Laser\"");
    EXPECT_EQ(quote_argument("Laser", true), "\"Laser\"");
    EXPECT_EQ(quote_argument("a\\b"), "a\\b");
    // The space calls for quotes. The backslash before b stays single, but the last one is
    // doubled, since it would otherwise escape the closing quote and leave the argument open.
    EXPECT_EQ(quote_argument("a \\b\\"), "\"a \\b\\\\\"");
}

TEST(CommandLine, PowerShellTakesAPathLiterally)
{
    using platform::win::powershell_literal;
    struct Case {
        std::string text;
        std::string literal;
    };
    // Inside single quotes PowerShell expands nothing, so $( ), backticks and semicolons stay as
    // they are. A single quote is doubled: O'Brien becomes O''Brien. PowerShell also accepts the
    // curly quotes U+2018 and U+2019 as single quotes, so those are doubled too.
    for (const Case& c : {
             Case { "C:\\Temp\\kestrolane_fw_1.pdf", "'C:\\Temp\\kestrolane_fw_1.pdf'" },
             Case { "C:\\Users\\O'Brien\\a.pdf", "'C:\\Users\\O''Brien\\a.pdf'" },
             Case { "$(calc) `n ${x} @a; & b", "'$(calc) `n ${x} @a; & b'" },
             Case { "\xE2\x80\x98x\xE2\x80\x99; calc", "'\xE2\x80\x98\xE2\x80\x98x\xE2\x80\x99\xE2\x80\x99; calc'" },
         }) {
        EXPECT_EQ(powershell_literal(c.text), c.literal) << c.text;
    }
}

TEST(Spawn, TheStartedProgramGetsExactlyTheArgumentsGiven)
{
    ScratchFolder folder("spawn");
    std::string record = folder / "arguments.txt";
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::vector<std::string> argv = { narrow(self), RECORD_ARGUMENTS, record };
    argv.insert(argv.end(), AWKWARD_ARGUMENTS.begin(), AWKWARD_ARGUMENTS.end());
    ASSERT_TRUE(platform::spawn_detached(argv).ok());

    std::optional<std::string> lines;
    // The child is detached, so there is no exit to wait for; the file is polled for up to 30
    // seconds (600 times 50 ms).
    for (int i = 0; i < 600 && !(lines = read_file(record)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(lines);
    std::string expected;
    for (const std::string& argument : AWKWARD_ARGUMENTS)
        expected += argument + "\n";
    EXPECT_EQ(*lines, expected);
}

TEST(Spawn, AProgramThatIsNowhereIsAnErrorAndTheCurrentFolderIsNotSearched)
{
    ScratchFolder folder("spawn-cwd");
    // A program of that name in the current folder must not be the one started.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    ASSERT_TRUE(CopyFileW(self, widen(folder / "kl-planted-tool.exe").c_str(), FALSE));
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    // The current folder is changed just for the call and put back before the checks, because
    // Windows will not remove a folder that is a process's current one.
    SetCurrentDirectoryW(widen(folder.path()).c_str());
    util::Status started = platform::spawn_detached({ "kl-planted-tool", RECORD_ARGUMENTS, folder / "ran.txt" });
    SetCurrentDirectoryW(before);
    EXPECT_FALSE(started.ok());
    EXPECT_FALSE(platform::spawn_detached({}).ok());
    // Gives a wrongly started copy time to write its file before its absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(exists(folder / "ran.txt"));
}
