// The configuration store on Windows: the profile folder stands in for a missing APPDATA, and
// folders with names outside the ANSI code page hold the settings as well as any other.
#include "config_store_fixture.hpp"

#include <optional>
#include <string>

namespace {

using namespace config_store_testing;

// Restores a variable the test changes; the fixture's own APPDATA is put back by its SetUp.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : m_name(name)
    {
        if (const char* value = std::getenv(name))
            m_value = value;
    }
    ~SavedVariable() { testing_support::set_environment(m_name, m_value); }

private:
    std::string m_name;
    std::optional<std::string> m_value;
};

void expect_every_reader_finds(const std::string& printer)
{
    EXPECT_EQ(kestrolane::get_default_printer(), printer);
    EXPECT_EQ(kestrolane::read_config_anywhere()["default_printer"], printer);
    EXPECT_EQ(kestrolane::load_config()["default_printer"], printer);
}

TEST_F(ConfigStoreTest, WithoutAppdataTheProfileFolderHoldsTheSettingsForEveryReader)
{
    SavedVariable profile("USERPROFILE"), appdata("APPDATA");
    fs::path home = base / "home";
    fs::create_directory(home);
    testing_support::set_environment("USERPROFILE", util::utf8_of(home));
    testing_support::set_environment("APPDATA", std::nullopt);
    ASSERT_TRUE(kestrolane::prepare_config_store().ok());
    EXPECT_EQ(util::path_from_utf8(kestrolane::CONFIG_FILE()), home / "Kestrolane_Technology" / "kestrolane_config.json");
    ASSERT_TRUE(save_printer("Home Printer").ok());
    expect_every_reader_finds("Home Printer");
}

TEST_F(ConfigStoreTest, AUserFolderInDevanagariHoldsTheSettings)
{
    // "C:\Users\<name>\AppData\Roaming" of a user named in Hindi.
    fs::path roaming = base / util::path_from_utf8("उपयोगकर्ता_सीमा") / "AppData" / "Roaming";
    use_appdata(roaming);
    ASSERT_TRUE(kestrolane::prepare_config_store().ok()) << "the missing folders are made";
    const fs::path file = roaming / "Kestrolane_Technology" / "kestrolane_config.json";
    EXPECT_EQ(util::path_from_utf8(kestrolane::CONFIG_FILE()), file);
    ASSERT_TRUE(save_printer("कार्यालय प्रिंटर").ok());
    EXPECT_EQ(read_bytes(file), "{\r\n  \"default_printer\": \"कार्यालय प्रिंटर\"\r\n}");
    expect_every_reader_finds("कार्यालय प्रिंटर");
    expect_no_box();
}

TEST_F(ConfigStoreTest, AnAppdataThatCannotHoldTheFolderFailsThePreparation)
{
    write_bytes(base / "a file", "not a folder");
    const struct {
        const char* what;
        std::string appdata;
    } cases[] = {
        { "a file", util::utf8_of(base / "a file") },
        { "below a file", util::utf8_of(base / "a file" / "Roaming") },
        { "a drive that does not exist", "Q:\\Users\\nobody\\AppData\\Roaming" },
    };
    for (const auto& c : cases) {
        testing_support::set_environment("APPDATA", c.appdata);
        EXPECT_FALSE(kestrolane::prepare_config_store().ok()) << c.what;
    }
}

} // namespace
