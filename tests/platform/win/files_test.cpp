#include "platform/files.hpp"
#include "platform/win/errors.hpp"
#include "platform/win/process.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kltest::win;

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) { return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() }; }

const std::string DEVANAGARI_NAME = "\xE0\xA4\x95\xE0\xA4\xBE\xE0\xA4\xB0\xE0\xA5\x8D\xE0\xA4\xA1 [x] {y} $z.pdf"; // कार्ड [x] {y} $z.pdf

} // namespace

TEST(WinFiles, OpeningForReadingTellsFilesFromFoldersDevicesAndNothing)
{
    ScratchFolder folder("read");
    write_file(folder / DEVANAGARI_NAME, "card");
    auto file = platform::open_for_reading(folder / DEVANAGARI_NAME);
    ASSERT_TRUE(file) << file.reason;
    EXPECT_EQ(file.size, 4u);
    auto bytes = platform::read_all(file, 100);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "card");

    struct Case {
        std::string path;
        platform::ReadFault fault;
    };
    for (const Case& c : {
             Case { folder / "missing.pdf", platform::ReadFault::Missing },
             Case { folder / "no folder\\missing.pdf", platform::ReadFault::Missing },
             Case { folder.path(), platform::ReadFault::Folder },
             Case { "NUL", platform::ReadFault::NotRegular },
             Case { folder / "NUL", platform::ReadFault::NotRegular },
         }) {
        auto refused = platform::open_for_reading(c.path);
        EXPECT_FALSE(refused) << c.path;
        EXPECT_EQ(refused.fault, c.fault) << c.path << ": " << refused.reason;
        EXPECT_FALSE(refused.reason.empty());
    }
}

TEST(WinFiles, ReadingStopsAtTheLimitAndAStreamReadsTheRest)
{
    ScratchFolder folder("limit");
    write_file(folder / "big", std::string(1000, 'x'));
    auto file = platform::open_for_reading(folder / "big");
    ASSERT_TRUE(file);
    EXPECT_FALSE(platform::read_all(file, 999).ok());

    auto again = platform::open_for_reading(folder / "big");
    std::FILE* stream = platform::into_stream(std::move(again.fd));
    ASSERT_NE(stream, nullptr);
    char buffer[2000];
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, stream), 1000u);
    std::fclose(stream);
}

TEST(WinFiles, ASaveReplacesOnlyWhenCompleteAndLeavesNoTemporaryFile)
{
    ScratchFolder folder("save");
    std::string target = folder / DEVANAGARI_NAME;
    write_file(target, "old");
    {
        auto dropped = platform::ReplacingFile::create(target);
        ASSERT_TRUE(dropped.ok()) << dropped.message();
        ASSERT_TRUE(dropped->write(std::string_view("half")).ok());
        EXPECT_TRUE(exists(dropped->temporary_path()));
    }
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(folder_entries(folder.path()).size(), 1u);

    ASSERT_TRUE(platform::replace_file(target, bytes_of("new")).ok());
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::string> { DEVANAGARI_NAME }));

    std::string fresh = folder / "fresh.json";
    ASSERT_TRUE(platform::replace_file(fresh, bytes_of("{}"), { .new_file_mode = platform::NewFileMode::Private }).ok());
    EXPECT_EQ(read_file(fresh), "{}");
}

TEST(WinFiles, AReadOnlyFileIsKeptReadOnlyOrRefusedAsAsked)
{
    ScratchFolder folder("read-only");
    std::string target = folder / "config.json";
    write_file(target, "old");
    SetFileAttributesW(wide_path(target).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);

    EXPECT_FALSE(platform::replace_file(target, bytes_of("refused"), { .read_only = platform::ReadOnlyTarget::Refuse }).ok());
    EXPECT_EQ(read_file(target), "old");

    ASSERT_TRUE(platform::replace_file(target, bytes_of("replaced"), { .read_only = platform::ReadOnlyTarget::Replace }).ok());
    EXPECT_EQ(read_file(target), "replaced");
    EXPECT_TRUE(attributes(target) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(folder_entries(folder.path()).size(), 1u);
}

TEST(WinFiles, WhatIsNotARegularFileIsNotSavedOver)
{
    ScratchFolder folder("not-regular");
    CreateDirectoryW(widen(folder / "a folder").c_str(), nullptr);
    for (const std::string& target : { folder / "a folder", std::string("NUL"), folder / "COM1" }) {
        auto save = platform::ReplacingFile::create(target);
        EXPECT_FALSE(save.ok()) << target;
    }
    EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::string> { "a folder" }));
}

TEST(WinFiles, AFixedTemporaryNameIsMadeAfreshNotReused)
{
    ScratchFolder folder("fixed");
    std::string target = folder / "config.json";
    std::string temporary = folder / "config.json.tmp";
    write_file(temporary, "leftover of a failed save that is longer");
    ASSERT_TRUE(platform::replace_file(target, bytes_of("{}"), { .temporary_path = temporary }).ok());
    EXPECT_EQ(read_file(target), "{}");
    EXPECT_FALSE(exists(temporary));
}

TEST(WinFiles, PathsLongerThan260CharactersWorkAtEveryEntryPoint)
{
    ScratchFolder folder("long");
    std::string deep = long_folder(folder.path());
    ASSERT_GT(deep.size(), 300u);
    std::string target = deep + "\\" + DEVANAGARI_NAME;
    ASSERT_TRUE(platform::replace_file(target, bytes_of("deep")).ok());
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

TEST(WinFiles, AppendingRefusesFoldersAndDevices)
{
    ScratchFolder folder("append");
    CreateDirectoryW(widen(folder / "log").c_str(), nullptr);
    EXPECT_FALSE(platform::append_to_own_file(folder / "log", "line").ok());
    EXPECT_FALSE(platform::append_to_own_file("NUL", "line").ok());
}

// Some of the system's texts name what failed with an insert: ERROR_BAD_EXE_FORMAT is "%1 is not a
// valid Win32 application." on Windows and "Bad EXE format for %1." under wine. The message names
// the file instead, and never shows the raw insert.
TEST(WinErrors, SystemTextsNameWhatFailedInsteadOfARawInsert)
{
    const std::string program = "C:\\100%1 tools\\card.exe";
    const std::string named = platform::win::system_words(ERROR_BAD_EXE_FORMAT, program);
    EXPECT_NE(named.find(program), std::string::npos) << named;
    EXPECT_EQ(named.find("%1", named.find(program) + program.size()), std::string::npos) << named;
    EXPECT_EQ(named.substr(0, named.find(program)).find('%'), std::string::npos) << named;
    const std::string bare = platform::win::system_words(ERROR_BAD_EXE_FORMAT);
    EXPECT_EQ(bare.find('%'), std::string::npos) << bare;
    EXPECT_NE(bare.find("it"), std::string::npos) << bare;

    // As the operator meets it: a file that is no program, started as one.
    ScratchFolder folder("bad-program");
    write_file(folder / "notes.exe", "these are notes, not a program\r\n");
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
    std::replace(forward.begin(), forward.end(), '\\', '/');
    auto save = platform::ReplacingFile::create(forward);
    ASSERT_FALSE(save.ok());
    EXPECT_NE(save.message().find(folder / "missing folder\\card.pdf"), std::string::npos) << save.message();
    EXPECT_EQ(save.message().find('/'), std::string::npos) << save.message();
}
