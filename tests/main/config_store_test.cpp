// The configuration store on real files: what holds on every system.
#include "config_store_fixture.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace {

using namespace config_store_testing;

// First in the program: a whole-program run has prepared no store yet when it gets here.
TEST(ConfigStoreUnprepared, ASaveBeforeTheFolderIsPreparedFailsAndSaysWhy)
{
    // The prepared path belongs to the process, not to a test, so once any test has prepared the
    // store this case cannot be set up again.
    if (!kestrolane::CONFIG_FILE().empty())
        GTEST_SKIP() << "an earlier test of this process prepared the store";
    ConfigRecord record = ConfigRecord::object();
    record["default_printer"] = "Office Laser";
    util::Status saved = kestrolane::write_config(record);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.message(), "The configuration folder has not been prepared.");
}

TEST_F(ConfigStoreTest, WithoutAFileEveryReaderIsEmptyAndNothingIsCreated)
{
    EXPECT_EQ(kestrolane::APPDATA_DIR(), (base / "Kestrolane_Technology").string());
    EXPECT_EQ(config, base / "Kestrolane_Technology" / "kestrolane_config.json");
    EXPECT_EQ(kestrolane::load_config(), ConfigRecord::object());
    EXPECT_EQ(kestrolane::read_config_anywhere(), ConfigRecord::object());
    EXPECT_EQ(kestrolane::get_default_printer(), "");
    // Reading must leave no trace: neither an empty config file nor a temporary one may appear in
    // the folder.
    EXPECT_TRUE(fs::is_empty(kestrolane::APPDATA_DIR()));
}

TEST_F(ConfigStoreTest, TheFirstSaveWritesThreeLinesWithCrLfAndNoFinalBreak)
{
    ASSERT_TRUE(save_printer("Office Laser").ok());
    // The bytes are read in binary mode, so the line breaks are compared as they are stored, with
    // no translation.
    EXPECT_EQ(read_bytes(config), "{\r\n  \"default_printer\": \"Office Laser\"\r\n}");
    EXPECT_FALSE(fs::exists(tmp_file()));
    EXPECT_EQ(kestrolane::get_default_printer(), "Office Laser");
    expect_no_box();
}

TEST_F(ConfigStoreTest, ASaveKeepsOtherKeysTheirOrderAndTheirLayout)
{
    write_bytes(config, R"({"zeta": 1, "default_printer": "Old", "api_url": "https://x.example", "nested": {"list": [1, {"a": null}], "none": {}}, "empty": []})");
    // The save merges into the stored record: default_printer changes in its old place between
    // zeta and api_url, and added goes to the end. The one-line input comes out indented by two
    // spaces a level, while the empty {} and [] stay on one line.
    ASSERT_TRUE(kestrolane::save_config({ { "default_printer", "New" }, { "added", true } }).ok());
    EXPECT_EQ(read_bytes(config),
        "{\r\n"
        "  \"zeta\": 1,\r\n"
        "  \"default_printer\": \"New\",\r\n"
        "  \"api_url\": \"https://x.example\",\r\n"
        "  \"nested\": {\r\n"
        "    \"list\": [\r\n"
        "      1,\r\n"
        "      {\r\n"
        "        \"a\": null\r\n"
        "      }\r\n"
        "    ],\r\n"
        "    \"none\": {}\r\n"
        "  },\r\n"
        "  \"empty\": [],\r\n"
        "  \"added\": true\r\n"
        "}");
}

TEST_F(ConfigStoreTest, JsonThatIsNotAnObjectIsRewrittenAsAnEmptyRecord)
{
    // The order of the checks matters, because load_config rewrites such a file as {}. The other
    // two readers must therefore look at it first, while the stored text is still there.
    for (const char* stored : { "[1, 2]", "\"Office\"", "42", "null", "true" }) {
        write_bytes(config, stored);
        EXPECT_EQ(kestrolane::get_default_printer(), "") << stored;
        // This reader hands back whatever was parsed, so its callers can receive a list, a number
        // or null instead of an object.
        EXPECT_EQ(kestrolane::read_config_anywhere(), ConfigRecord::parse(stored)) << "as parsed: " << stored;
        EXPECT_EQ(kestrolane::load_config(), ConfigRecord::object()) << stored;
        EXPECT_EQ(read_bytes(config), "{}") << stored;
    }
}

TEST_F(ConfigStoreTest, ADamagedFileReadsAsEmptyIsLeftByReadersAndReplacedByTheNextSave)
{
    // In order: an empty file, plain words, a UTF-8 byte order mark, a UTF-8 lead byte with no
    // continuation, a UTF-16 byte order mark, a trailing comma, and lists nested 200 deep.
    const std::string cases[] = {
        "",
        "not json at all",
        "\xEF\xBB\xBF{\"default_printer\": \"Office\"}",
        "{\"default_printer\": \"Off\xC3\"}",
        "\xFF\xFE{}",
        "{\"default_printer\": \"Office\",}",
        std::string(200, '[') + std::string(200, ']'),
    };
    for (const std::string& stored : cases) {
        write_bytes(config, stored);
        EXPECT_EQ(kestrolane::load_config(), ConfigRecord::object()) << stored;
        EXPECT_EQ(kestrolane::read_config_anywhere(), ConfigRecord::object()) << stored;
        EXPECT_EQ(kestrolane::get_default_printer(), "") << stored;
        // Unlike valid JSON of the wrong type, damaged text is not rewritten by load_config; it
        // stays until a save replaces it.
        EXPECT_EQ(read_bytes(config), stored);
        ASSERT_TRUE(save_printer("Office").ok()) << stored;
        // The save starts from an empty record, so nothing of the damaged text is carried over,
        // not even a name that can still be made out in it.
        EXPECT_EQ(read_bytes(config), "{\r\n  \"default_printer\": \"Office\"\r\n}");
    }
    expect_no_box();
}

TEST_F(ConfigStoreTest, NestingAndSizeAreBoundedAndBracketsInTextsDoNotCount)
{
    // Wraps inner in the given number of lists; the braces that with() adds count as one more
    // level.
    auto nest = [](int levels, const std::string& inner = "1") {
        return std::string(levels, '[') + inner + std::string(levels, ']');
    };
    auto with = [](const std::string& value) { return "{\"default_printer\": \"Office\", \"x\": " + value + "}"; };
    struct Case {
        std::string stored;
        const char* printer;
    };
    // The limit is 64 levels. In the object with a and b, each branch reaches 62 + 1 + 1 = 64 and
    // passes. The last two cases put a list after a text holding an escaped backslash: 62 + 1 + 1
    // = 64 is read, 63 + 1 + 1 = 65 is not. A scan that mistook that text's closing quotation mark
    // for an escaped one would miscount the brackets behind it.
    const Case cases[] = {
        { with(nest(63)), "Office" }, // 64 levels with the record's own braces
        { with(nest(64)), "" },
        // Levels that close again do not add up: two lists of 40 side by side in a third are 42 deep.
        { with("[" + nest(40) + ", " + nest(40) + "]"), "Office" },
        { with("{\"a\": " + nest(62) + ", \"b\": " + nest(62) + "}"), "Office" },
        // Brackets inside texts are text, also after an escaped quotation mark or backslash.
        { with("\"" + std::string(100, '[') + "\""), "Office" },
        { with("\"\\\"" + std::string(100, '{') + "\""), "Office" },
        { with("[\"\\\\\", " + nest(62) + "]"), "Office" },
        { with("[\"\\\\\", " + nest(63) + "]"), "" },
    };
    for (const Case& c : cases) {
        write_bytes(config, c.stored);
        EXPECT_EQ(kestrolane::get_default_printer(), c.printer) << c.stored;
        // x is present exactly when the printer is expected: a file nested too deeply is refused
        // whole, not cut off at the limit.
        EXPECT_EQ(kestrolane::read_config_anywhere().contains("x"), *c.printer != '\0') << c.stored;
    }
    // A file of 1 MiB is read; one byte more and it is not ours.
    const std::string record = "{\"default_printer\": \"Office\"}";
    // Trailing spaces are valid JSON, so the two files differ in size alone. The record takes 29
    // bytes, which leaves 1048547 spaces to reach 1048576.
    write_bytes(config, record + std::string((1 << 20) - record.size(), ' '));
    EXPECT_EQ(kestrolane::get_default_printer(), "Office");
    write_bytes(config, record + std::string((1 << 20) + 1 - record.size(), ' '));
    EXPECT_EQ(kestrolane::get_default_printer(), "");
    // The printer reader turns the refusal into an empty name; the reason can be seen at this
    // lower level.
    kestrolane::ConfigFileText text = kestrolane::read_config_text(config.string());
    EXPECT_EQ(text.kind, kestrolane::ConfigFileText::Kind::Unreadable);
    EXPECT_EQ(text.error, "The file is larger than 1048576 bytes: " + config.string());
}

TEST_F(ConfigStoreTest, TheReaderTellsAMissingFileFromOneItCannotRead)
{
    using Kind = kestrolane::ConfigFileText::Kind;
    // Missing means that nothing is at the path. An empty path, or something there that is not a
    // regular file, is Unreadable.
    EXPECT_EQ(kestrolane::read_config_text(config.string()).kind, Kind::Missing);
    EXPECT_EQ(kestrolane::read_config_text("").kind, Kind::Unreadable);
    fs::create_directory(config);
    EXPECT_EQ(kestrolane::read_config_text(config.string()).kind, Kind::Unreadable) << "a folder in its place";
    fs::remove(config);
    if (testing_support::has_special_files()) {
        ASSERT_TRUE(testing_support::make_named_pipe(config.string()));
        // Opening a pipe for reading normally waits for a writer, and there is none here, so a
        // reader that did not look at the file type would hang the test.
        kestrolane::ConfigFileText pipe = kestrolane::read_config_text(config.string());
        EXPECT_EQ(pipe.kind, Kind::Unreadable);
        EXPECT_EQ(pipe.error, "Not a regular file: " + config.string());
        fs::remove(config);
    }
    write_bytes(config, "{}");
    kestrolane::ConfigFileText read = kestrolane::read_config_text(config.string());
    EXPECT_EQ(read.kind, Kind::Read);
    EXPECT_EQ(read.text, "{}");
}

TEST_F(ConfigStoreTest, NonAsciiNamesAreStoredAsUtf8AndReadBackByEveryReader)
{
    const std::string name = "Imprimante Ünïcødé 打印机 🖨️";
    ASSERT_TRUE(save_printer(name).ok());
    EXPECT_NE(read_bytes(config).find("\"" + name + "\""), std::string::npos);
    EXPECT_EQ(kestrolane::load_config()["default_printer"], name);
    EXPECT_EQ(kestrolane::read_config_anywhere()["default_printer"], name);
    EXPECT_EQ(kestrolane::get_default_printer(), name);

    write_bytes(config, R"({"default_printer": "\u00e9\u6253\ud83d\udda8", "q": "a\"b\\c\n\u0001"})");
    // Saving an unrelated key forces the whole record through a read and a write. Afterwards the
    // printable characters are plain UTF-8, while the quotation mark, backslash, line break and
    // control character keep the escapes JSON requires.
    ASSERT_TRUE(kestrolane::save_config({ { "x", 1 } }).ok());
    EXPECT_EQ(read_bytes(config), "{\r\n  \"default_printer\": \"é打🖨\",\r\n  \"q\": \"a\\\"b\\\\c\\n\\u0001\",\r\n  \"x\": 1\r\n}");
}

TEST_F(ConfigStoreTest, TheDefaultPrinterReaderTrimsAndRefusesWhatIsNotText)
{
    struct Case {
        const char* stored;
        const char* printer;
    };
    // The \t is a JSON escape here, so the reader must decode it to a tab before it trims. A
    // number, null and an absent key all give the same empty name.
    const Case cases[] = {
        { R"({"default_printer": "  HP LaserJet \t"})", "HP LaserJet" },
        { R"({"default_printer": 7})", "" },
        { R"({"default_printer": null})", "" },
        { R"({"other": "x"})", "" },
    };
    for (const Case& c : cases) {
        write_bytes(config, c.stored);
        EXPECT_EQ(kestrolane::get_default_printer(), c.printer) << c.stored;
    }
    write_bytes(config, cases[0].stored);
    // Trimming belongs to get_default_printer alone; code that takes the name from load_config
    // gets the spaces and the tab too.
    EXPECT_EQ(kestrolane::load_config()["default_printer"], "  HP LaserJet \t") << "the store keeps the name as stored";
}

TEST_F(ConfigStoreTest, ADuplicateKeyCountsWithItsLastValueAndIsWrittenOnceAtItsFirstPlace)
{
    write_bytes(config, R"({"default_printer": "First", "x": 1, "default_printer": "Last"})");
    EXPECT_EQ(kestrolane::load_config()["default_printer"], "Last");
    EXPECT_EQ(kestrolane::get_default_printer(), "Last");
    ASSERT_TRUE(kestrolane::save_config({ { "y", 2 } }).ok());
    // The value Last lands in the slot before x, where First stood, and the second entry after x
    // is gone.
    EXPECT_EQ(read_bytes(config), "{\r\n  \"default_printer\": \"Last\",\r\n  \"x\": 1,\r\n  \"y\": 2\r\n}");
}

TEST_F(ConfigStoreTest, FailedSavesShowTheBoxAndLeaveTheFileAsItWas)
{
    const std::string old_text = "{\r\n  \"default_printer\": \"Old\"\r\n}";
    struct Case {
        const char* what;
        // Runs inside the loop after the cleanup, so it plants its obstacle on an empty place.
        std::function<void()> arrange;
        std::optional<std::string> file_after; // nothing: the file is not a regular file to compare
    };
    // The folder stays writable in the read-only case, yet the save must still be refused. The
    // large file holds 2 MiB of padding, above the 1 MiB limit: it counts as unreadable, and a
    // save must not replace it, in contrast to a damaged file, which is replaced.
    std::vector<Case> cases = {
        { "read-only file",
            [&] {
                write_bytes(config, old_text);
                fs::permissions(config, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            },
            old_text },
        { "a file too large to be ours", [&] { write_bytes(config, "{\"pad\": \"" + std::string(2 << 20, 'x') + "\"}"); }, std::nullopt },
        { "a folder in its place", [&] { fs::create_directory(config); }, std::nullopt },
        { "configuration folder deleted", [&] { fs::remove_all(config.parent_path()); }, std::nullopt },
    };
    if (testing_support::has_special_files())
        cases.push_back({ "a pipe in its place", [&] { ASSERT_TRUE(testing_support::make_named_pipe(config.string())); }, std::nullopt });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        // An earlier case deletes this folder, so it is made again before each round.
        fs::create_directories(config.parent_path());
        fs::remove_all(config, ignored);
        fs::remove(tmp_file(), ignored);
        // expect_save_box wants exactly one call, so the boxes of earlier rounds must go.
        boxes->clear();
        c.arrange();
        // Looks at the entry itself without opening it or following links, and reports an absent
        // file as a type instead of throwing.
        fs::file_status before_status = fs::symlink_status(config);
        // file_size throws for a missing file, so it is asked of a regular file alone.
        std::uintmax_t before_size = fs::is_regular_file(before_status) ? fs::file_size(config) : 0;

        EXPECT_FALSE(save_printer("New").ok());
        expect_save_box();
        // Also covers the deleted folder: the type was "not found" before, so the failed save must
        // not have created the file.
        EXPECT_EQ(fs::symlink_status(config).type(), before_status.type());
        if (c.file_after) {
            EXPECT_EQ(read_bytes(config), *c.file_after);
        } else if (fs::is_regular_file(before_status)) {
            EXPECT_EQ(fs::file_size(config), before_size);
        }
        // symlink_status makes even a link with a missing target count as a leftover.
        EXPECT_FALSE(fs::exists(fs::symlink_status(tmp_file()))) << "a failed save leaves no temporary file";
        // Restores write permission after the read-only case, since some systems refuse to delete
        // a read-only file in the next round. Where no file exists, the error is dropped.
        fs::permissions(config, fs::perms::owner_write, fs::perm_options::add, ignored);
    }
}

TEST_F(ConfigStoreTest, PreparingCreatesMissingParentsAndFailsOnAFileInTheFoldersPlace)
{
    fs::path deep = base / "not" / "yet";
    // SetUp has already prepared the store under base, so this also shows that preparing again
    // reads APPDATA afresh. Two levels of parents are missing.
    use_appdata(deep);
    ASSERT_TRUE(kestrolane::prepare_config_store().ok());
    EXPECT_TRUE(fs::is_directory(deep / "Kestrolane_Technology"));
    EXPECT_TRUE(kestrolane::prepare_config_store().ok()) << "an existing folder is accepted";

    fs::path blocked = base / "blocked";
    fs::create_directory(blocked);
    // A plain file takes the very name the store needs for its folder, so the folder cannot be
    // created and preparing has to report failure.
    write_bytes(blocked / "Kestrolane_Technology", "a file");
    use_appdata(blocked);
    EXPECT_FALSE(kestrolane::prepare_config_store().ok());
}

} // namespace
