// Start-up on POSIX: links planted in the program's way, and a folder another account owns.
#include "startup_fixture.hpp"

#include <algorithm>
#include <functional>
#include <unistd.h>

namespace {

using namespace startup_testing;

TEST_F(Startup, APrivateFolderThatIsALinkOrAnotherAccountsNeverStopsTheWindow)
{
    struct Case {
        const char* what;
        std::function<void()> take;
        const char* reason;
    };
    const Case cases[] = {
        { "a link", [&] { fs::create_directory_symlink(tmpdir, private_folder()); }, " is not a real folder." },
        { "another account's folder",
            [&] {
                fs::create_directory(private_folder());
                ASSERT_EQ(chown(private_folder().c_str(), 65534, 65534), 0);
            },
            " belongs to another user." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "another account's folder" && geteuid() != 0)
            continue; // only root can give a folder away
        std::error_code ignored;
        fs::remove_all(private_folder(), ignored);
        fs::remove(error_output(), ignored);
        c.take();
        start();
        ASSERT_TRUE(main_window_appears());
        EXPECT_EQ(wait_exit(0.2), -1);
        stop();
        EXPECT_NE(errors().find(private_folder_message(c.reason)), std::string::npos) << errors();
    }
}

TEST_F(Startup, NoDisplayEndsStartUpQuietlyAfterTheStartIsLogged)
{
    // None named, and one named that no server answers (the window system itself refuses it).
    const std::optional<std::string> displays[] = { std::nullopt, ":8191" };
    for (const auto& display : displays) {
        SCOPED_TRACE(display.value_or("unset"));
        std::error_code ignored;
        fs::remove(log_file(), ignored);
        start({ { "DISPLAY", display }, { "WAYLAND_DISPLAY", std::nullopt } });
        EXPECT_EQ(wait_exit(WINDOW_BOUND_SECONDS), 1);
        stop();
        std::string log = read_file(log_file());
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_TRUE(fs::is_directory(appdata / "Kestrolane_Technology"));
    }
}

TEST_F(Startup, ALogThatIsALinkIsNotFollowed)
{
    // Another user's trap: the log's name is a link to a file we must not write into.
    fs::path target = m_dir / "victim.txt";
    std::ofstream(target) << "precious";
    fs::create_symlink(target, log_file());
    start();
    EXPECT_TRUE(main_window_appears());
    stop();
    EXPECT_EQ(read_file(target), "precious");
}

} // namespace
