// What platform/files.hpp promises on every system, over each system's own examples of what is not
// a regular file: reading stops at its limit, what is not a regular file is refused at once for
// reading and as a save target, a save replaces its target only when complete and leaves nothing
// beside it, a read-only target is refused or kept read-only as asked, a fixed temporary name is made
// afresh, and appending adds to our own file only.
#include "files_contract.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

using namespace kltest::files;

namespace {

// The span only points at the caller's characters and copies nothing, so the text must outlive it.
// The string literals passed below last for the whole program.
std::span<const std::uint8_t> bytes_of(std::string_view text) { return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() }; }

// A name with letters beyond ASCII and the characters Tcl and shells treat specially.
const std::string UNUSUAL_NAME = "\xE0\xA4\x95\xE0\xA4\xBE\xE0\xA4\xB0\xE0\xA5\x8D\xE0\xA4\xA1 [x] {y} $z.pdf"; // कार्ड [x] {y} $z.pdf

TEST(FilesContract, ReadingGivesTheWholeFileWithinItsLimitAndAStreamTheRest)
{
    // The file is opened afresh for each way of reading it, so that no check depends on how far an
    // earlier read got.
    Folder folder("contract-read");
    write_file(folder / UNUSUAL_NAME, "twelve bytes");
    platform::ReadableFile file = platform::open_for_reading(folder / UNUSUAL_NAME);
    ASSERT_TRUE(file) << file.reason;
    EXPECT_EQ(file.size, 12u);
    // The limit counts as allowed: twelve bytes are refused against a limit of 11 here and
    // accepted against 12 below.
    EXPECT_FALSE(platform::read_all(file, 11).ok()) << "over the limit";
    platform::ReadableFile again = platform::open_for_reading(folder / UNUSUAL_NAME);
    auto bytes = platform::read_all(again, 12);
    ASSERT_TRUE(bytes.ok()) << bytes.message();
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "twelve bytes");

    // The ReadableFile is a temporary that dies at the end of this statement. The read below works
    // only if the descriptor has really passed to the stream, which fclose then ends.
    std::FILE* stream = platform::into_stream(std::move(platform::open_for_reading(folder / UNUSUAL_NAME).fd));
    ASSERT_NE(stream, nullptr);
    char buffer[64];
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, stream), 12u);
    std::fclose(stream);

    platform::ReadableFile missing = platform::open_for_reading(folder / "nothing");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.fault, platform::ReadFault::Missing);
    EXPECT_FALSE(missing.reason.empty());
    // A system whose wording is not fixed returns "", and for it the checks above, that there is a
    // reason and the right fault, have to be enough.
    if (!missing_reason().empty()) {
        EXPECT_EQ(missing.reason, missing_reason());
    }
}

TEST(FilesContract, WhatIsNotARegularFileIsRefusedAtOnceForReading)
{
    Folder folder("contract-read-refused");
    for (const NotAFile& c : not_files()) {
        // An example without a fault is skipped before it is planted, because opening it could
        // hang the test.
        if (!c.read_fault)
            continue;
        SCOPED_TRACE(c.what);
        const std::string path = c.plant(folder);
        platform::ReadableFile file = platform::open_for_reading(path);
        EXPECT_FALSE(file);
        EXPECT_EQ(file.fault, *c.read_fault) << file.reason;
        EXPECT_FALSE(file.reason.empty());
    }
}

TEST(FilesContract, WhatIsNotARegularFileIsRefusedAsASaveTargetAndLeftAsItWas)
{
    Folder folder("contract-save-refused");
    for (const NotAFile& c : not_files()) {
        SCOPED_TRACE(c.what);
        const std::string path = c.plant(folder);
        // The listing is taken after planting, so the planted thing itself is in both lists and a
        // difference can only come from the save.
        const std::vector<std::string> before = entries(folder.path());
        util::Status saved = platform::replace_file(path, bytes_of("new"));
        ASSERT_FALSE(saved.ok());
        // rfind with a start position of 0 can match only at the very beginning, so a result of 0
        // means "starts with". The system's own reason follows the colon and is left open.
        EXPECT_EQ(saved.message().rfind("Cannot save over " + path + ": ", 0), 0u) << saved.message();
        EXPECT_EQ(entries(folder.path()), before) << "nothing is left beside it";
        // Opening it again must give the same fault as before. Had the save put an ordinary file
        // there, the open would succeed instead.
        if (c.read_fault) {
            EXPECT_EQ(platform::open_for_reading(path).fault, *c.read_fault) << "it is as it was";
        }
    }
}

TEST(FilesContract, ASaveReplacesItsTargetOnlyWhenCompleteAndLeavesNothingBeside)
{
    Folder folder("contract-save");
    const std::string target = folder / UNUSUAL_NAME;
    write_file(target, "old");
    {
        // This save is written to but never committed, and the closing brace destroys it. The
        // checks after the block show that dropping it removes the temporary file and leaves "old"
        // in place.
        auto dropped = platform::ReplacingFile::create(target);
        ASSERT_TRUE(dropped.ok()) << dropped.message();
        ASSERT_TRUE(dropped->write(std::string_view("half")).ok());
        EXPECT_EQ(entries(folder.path()).size(), 2u) << "the save is written beside its target";
        // The temporary name starts with a dot, the target's name and another dot, so a target
        // "a.pdf" would give ".a.pdf." and then an ending the test leaves open.
        EXPECT_EQ(dropped->temporary_path().rfind(folder / ("." + UNUSUAL_NAME + "."), 0), 0u) << dropped->temporary_path() << ": hidden";
    }
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(entries(folder.path()), std::vector<std::string> { UNUSUAL_NAME });

    ASSERT_TRUE(platform::replace_file(target, bytes_of("new")).ok());
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(entries(folder.path()), std::vector<std::string> { UNUSUAL_NAME });

    // Nothing is written before the commit, so the finished file is empty. The late write and the
    // second commit must both fail without changing that.
    auto spent = platform::ReplacingFile::create(folder / "spent");
    ASSERT_TRUE(spent.ok());
    ASSERT_TRUE(spent->commit().ok());
    EXPECT_FALSE(spent->write(std::string_view("late")).ok()) << "a committed save takes nothing more";
    EXPECT_FALSE(spent->commit().ok());
    EXPECT_EQ(read_file(folder / "spent"), "");

    // No file exists under this name yet, which is the case where new_file_mode matters. Only the
    // content is checked here, since permission bits differ between systems.
    const std::string fresh = folder / "fresh.json";
    ASSERT_TRUE(platform::replace_file(fresh, bytes_of("{}"), { .new_file_mode = platform::NewFileMode::Private }).ok());
    EXPECT_EQ(read_file(fresh), "{}");
}

TEST(FilesContract, ASaveMovedToAnotherOwnerKeepsItsFileAndADescriptorClosesItself)
{
    Folder folder("contract-owners");
    const std::string target = folder / "moved.txt";
    // The optional lives outside the block, so the save can be finished after the object that
    // created it has been destroyed.
    std::optional<platform::ReplacingFile> owner;
    {
        auto made = platform::ReplacingFile::create(target);
        ASSERT_TRUE(made.ok()) << made.message();
        owner.emplace(std::move(*made));
    } // the object moved from is gone, and must not take the file with it
    ASSERT_TRUE(owner->write(std::string_view("moved")).ok());
    ASSERT_TRUE(owner->commit().ok());
    EXPECT_EQ(read_file(target), "moved");

    // A descriptor closed on its way out leaves its number free: the next file opened takes it.
    int first = -1;
    {
        platform::ReadableFile file = platform::open_for_reading(target);
        ASSERT_TRUE(file);
        // The number is noted while the file is open, and the closing brace then frees it. Were it
        // leaked, the next open would get a different number.
        first = file.fd.get();
    }
    platform::ReadableFile again = platform::open_for_reading(target);
    EXPECT_EQ(again.fd.get(), first);
    // Moving must empty the source, or two owners would close the same number. After the reset the
    // number is free again, which the last open confirms by receiving it.
    platform::UniqueFd taken = std::move(again.fd);
    EXPECT_FALSE(again.fd);
    taken.reset();
    EXPECT_FALSE(taken);
    EXPECT_EQ(platform::open_for_reading(target).fd.get(), first);
}

TEST(FilesContract, AReadOnlyTargetIsRefusedOrReplacedAndKeptReadOnlyAsAsked)
{
    Folder folder("contract-read-only");
    const std::string target = folder / "settings.json";
    write_file(target, "old");
    mark_read_only(target);
    // The temporary name is fixed here so that the listing below would show "settings.json.tmp" if
    // a refused save had left it behind.
    util::Status refused = platform::replace_file(target, bytes_of("refused"),
        { .temporary_path = target + ".tmp", .read_only = platform::ReadOnlyTarget::Refuse });
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(), "Cannot save over " + target + ": the file is read-only.");
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(entries(folder.path()), std::vector<std::string> { "settings.json" });

    ASSERT_TRUE(platform::replace_file(target, bytes_of("replaced"), { .read_only = platform::ReadOnlyTarget::Replace }).ok());
    EXPECT_EQ(read_file(target), "replaced");
    // The replacement is a new file in the old one's place, so being read-only has to be carried
    // over to it.
    EXPECT_TRUE(is_read_only(target));
    EXPECT_EQ(entries(folder.path()), std::vector<std::string> { "settings.json" });
}

TEST(FilesContract, AFixedTemporaryNameIsMadeAfreshNotReused)
{
    Folder folder("contract-fixed");
    const std::string target = folder / "config.json";
    const std::string temporary = folder / "config.json.tmp";
    // The leftover is longer than the new content on purpose. Writing over it without emptying it
    // would give "{}ftover of a failed save" and so on, not "{}".
    write_file(temporary, "leftover of a failed save that is longer");
    ASSERT_TRUE(platform::replace_file(target, bytes_of("{}"), { .temporary_path = temporary }).ok());
    EXPECT_EQ(read_file(target), "{}");
    EXPECT_EQ(entries(folder.path()), std::vector<std::string> { "config.json" });
}

TEST(FilesContract, AppendingAddsToOurOwnFileAndRefusesWhatIsNotARegularFile)
{
    Folder folder("contract-append");
    const std::string log = folder / "start.log";
    // The first call has to create the log and the second has to add to its end, so the order of
    // the two lines shows that neither call emptied it.
    ASSERT_TRUE(platform::append_to_own_file(log, "one\n").ok());
    ASSERT_TRUE(platform::append_to_own_file(log, "two\n").ok());
    EXPECT_EQ(read_file(log), "one\ntwo\n");
    for (const NotAFile& c : not_files()) {
        // Examples without a read fault are left out here too, as in the reading test.
        if (c.read_fault) { // and it does not wait for a reader
            EXPECT_FALSE(platform::append_to_own_file(c.plant(folder), "line").ok()) << c.what;
        }
    }
}

} // namespace
