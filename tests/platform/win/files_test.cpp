/*
 * Exercises file reading, replacing and appending on Windows paths, and the wording of system
 * errors. The file tests write through the platform functions and read the result back, on a path
 * well past the old length limit. The error tests look inside the messages: the program or path
 * that failed must appear in them, with no unfilled insert and with backslashes.
 */
#include "platform/files.hpp"
#include "platform/win/errors.hpp"
#include "platform/win/process.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kltest::win;

namespace {

// A view, not a copy: the text must outlive the span, as the string literals passed here do.
std::span<const std::uint8_t> bytes_of(std::string_view text) { return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() }; }

const std::string DEVANAGARI_NAME = "\xE0\xA4\x95\xE0\xA4\xBE\xE0\xA4\xB0\xE0\xA5\x8D\xE0\xA4\xA1 [x] {y} $z.pdf"; // कार्ड [x] {y} $z.pdf

} // namespace

// Beyond the contract every system keeps (files_contract_test.cpp, with Windows' examples in
// files_examples.cpp): paths of either separator and beyond 260 characters, and the system's texts.
TEST(WinFiles, AFileInAFolderThatIsNotThereIsMissing)
{
    ScratchFolder folder("read");
    // Windows has separate error codes for a missing folder and a missing file; here the folder is
    // missing, and the fault must still be Missing.
    auto refused = platform::open_for_reading(folder / "no folder\\missing.pdf");
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.fault, platform::ReadFault::Missing) << refused.reason;
    EXPECT_FALSE(refused.reason.empty());
}

TEST(WinFiles, PathsLongerThan260CharactersWorkAtEveryEntryPoint)
{
    ScratchFolder folder("long");
    std::string deep = long_folder(folder.path());
    ASSERT_GT(deep.size(), 300u);
    std::string target = deep + "\\" + DEVANAGARI_NAME;
    ASSERT_TRUE(platform::replace_file(target, bytes_of("deep")).ok());
    // The first call creates the target and this one replaces an existing file; reading back
    // "deeper" shows that the second content won.
    ASSERT_TRUE(platform::replace_file(target, bytes_of("deeper")).ok());
    auto file = platform::open_for_reading(target);
    ASSERT_TRUE(file) << file.reason;
    auto bytes = platform::read_all(file, 100);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "deeper");
    std::string log = deep + "\\start.log";
    ASSERT_TRUE(platform::append_to_own_file(log, "one\r\n").ok());
    ASSERT_TRUE(platform::append_to_own_file(log, "two\r\n").ok());
    EXPECT_EQ(read_file(log), "one\r\ntwo\r\n");
}

TEST(WinErrors, SystemTextsNameWhatFailedInsteadOfARawInsert)
{
    // The name itself contains "%1", the same mark the system text uses for its insert, so filling
    // the insert must not alter the name.
    const std::string program = "C:\\100%1 tools\\card.exe";
    const std::string named = platform::win::system_words(ERROR_BAD_EXE_FORMAT, program);
    EXPECT_NE(named.find(program), std::string::npos) << named;
    // The name's own "%1" is legitimate, so the text after the name and the text before it are
    // searched separately.
    EXPECT_EQ(named.find("%1", named.find(program) + program.size()), std::string::npos) << named;
    EXPECT_EQ(named.substr(0, named.find(program)).find('%'), std::string::npos) << named;
    // With no name given, the insert must still be filled; the test looks for "it" in the
    // sentence.
    const std::string bare = platform::win::system_words(ERROR_BAD_EXE_FORMAT);
    EXPECT_EQ(bare.find('%'), std::string::npos) << bare;
    EXPECT_NE(bare.find("it"), std::string::npos) << bare;

    // As the operator meets it: a file that is no program, started as one.
    ScratchFolder folder("bad-program");
    write_file(folder / "notes.exe", "these are notes, not a program\r\n");
    // The name ends in .exe but the content is plain text, so Windows refuses to start it and the
    // real error path is taken.
    const util::Status started = platform::win::start_process(widen(folder / "notes.exe"), "notes.exe", platform::win::Wait::ForExit);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.message().find('%'), std::string::npos) << started.message();
    EXPECT_NE(started.message().find(folder / "notes.exe"), std::string::npos) << started.message();
}

// A path reaches the operator in Windows' own form, whichever separators it was handed with (Tk's
// dialogs answer with "/").
TEST(WinErrors, PathsInMessagesUseBackslashes)
{
    ScratchFolder folder("shown-paths");
    std::string forward = folder / "missing folder\\card.pdf";
    // Turns all the separators round, including the one after the drive, so a single "/" left in
    // the message shows an unconverted path.
    std::replace(forward.begin(), forward.end(), '\\', '/');
    // Creating the replacement fails because its parent folder does not exist.
    auto save = platform::ReplacingFile::create(forward);
    ASSERT_FALSE(save.ok());
    EXPECT_NE(save.message().find(folder / "missing folder\\card.pdf"), std::string::npos) << save.message();
    EXPECT_EQ(save.message().find('/'), std::string::npos) << save.message();
}
