/*
 * Gives each test a private folder with a prepared store in it, and a recorder in place of the
 * real dialogs. Tests plant and inspect the file as raw bytes, save through the store, and then
 * ask the recorder whether an error box was shown. The store's paths follow APPDATA, so the
 * variable is set before the store is prepared, and the config path is read after that.
 */
#pragma once
// The configuration store on real files, with APPDATA pointed at a folder of the test's own; shared
// by the store's portable tests and those of one system's files (modes, links, pipes, profiles).
#include "main/config_store.hpp"
#include "print_studio/config_reader.hpp"
#include "scripted_dialogs.hpp"
#include "test_system.hpp"
#include "util/path_text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace config_store_testing {

namespace fs = std::filesystem;
using kestrolane::ConfigRecord;

inline std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_bytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class ConfigStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = testing_support::make_private_folder(fs::temp_directory_path(), "kl-config-test-");
        use_appdata(base);
        util::Status prepared = kestrolane::prepare_config_store();
        ASSERT_TRUE(prepared.ok()) << prepared.message();
        config = kestrolane::CONFIG_FILE();
        auto scripted = std::make_unique<testing_support::ScriptedDialogs>();
        // The raw pointer is taken before ownership moves away; the tests use it to read the
        // recorded calls.
        boxes = scripted.get();
        tk::set_dialogs(std::move(scripted));
    }
    void TearDown() override
    {
        tk::set_dialogs(nullptr);
        std::error_code ignored;
        // A test may have tightened the folder's mode, and remove_all needs to list and write it.
        // Errors go to a code, so a failed cleanup does not throw.
        fs::permissions(base, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(base, ignored);
    }
    static void use_appdata(const fs::path& folder) { testing_support::set_environment("APPDATA", util::utf8_of(folder)); }
    util::Status save_printer(const std::string& name) { return kestrolane::save_config({ { "default_printer", name } }); }
    fs::path tmp_file() const { return util::path_from_utf8(util::utf8_of(config) + ".tmp"); }
    void expect_no_box() const { EXPECT_TRUE(boxes->calls().empty()); }
    void expect_save_box() const
    {
        // ASSERT leaves this helper when the count is wrong, before calls()[0] is read.
        ASSERT_EQ(boxes->calls().size(), 1u);
        EXPECT_EQ(boxes->calls()[0].kind, testing_support::DialogCall::Kind::Error);
        EXPECT_EQ(boxes->calls()[0].title, "System Error");
        // rfind from position 0 can match only at the start, so this is a prefix test; the reason
        // after it varies.
        EXPECT_EQ(boxes->calls()[0].text.rfind("Cannot save settings!\nReason: ", 0), 0u) << boxes->calls()[0].text;
        EXPECT_EQ(boxes->calls()[0].parent, "");
    }

    fs::path base;
    fs::path config;
    testing_support::ScriptedDialogs* boxes = nullptr;
};

} // namespace config_store_testing
