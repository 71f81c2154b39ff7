// Files dropped onto the manual crop window through the real drag-and-drop extension: the whole
// window is registered with it, and drops shaped as a file manager sends them, wherever in the window
// they land, go through the extension's own handling to the same load as "📂 Upload Document".
#include "manual_crop_studio/manual_crop_workspace.hpp"

#include "../pdf/pdf_fixtures.hpp"
#include "file_drop_driver.hpp"
#include "imaging/codec.hpp"
#include "tk/file_drop.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "tk_harness.hpp"
#include "xdnd_source.hpp"

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace testing_support;
using manual_crop::ManualCropWorkspace;

const std::string LOADED = "Loaded successfully • 1 page(s) ready.";

class ManualCropDrop : public TkTest {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(manual_crop::manual_crop_studio_module().ensure_loaded().ok());
        m_studio = tk::open_window<ManualCropWorkspace>(host(), nullptr);
        ASSERT_NE(m_studio, nullptr);
        pump_for(200);
    }
    // A small PNG named by the raw bytes of `name`.
    std::string picture(const std::string& name, int width = 40)
    {
        const std::string path = (m_dir.path() / name).string();
        EXPECT_TRUE(imaging::save_png(imaging::Image(width, 30, imaging::Mode::RGB), path).ok()) << path;
        return path;
    }
    const tk::Toplevel& window() const { return m_studio->window(); }
    std::string loaded_path() const { return m_studio->session().path().value_or(""); }
    int loaded_width() const { return m_studio->session().source_size().width; }

    pdf_fixtures::TempDir m_dir;
    ManualCropWorkspace* m_studio = nullptr;
};

TEST_F(ManualCropDrop, TheExtensionIsLoadedAndTheWholeWindowTakesFileLists)
{
    EXPECT_EQ(tk::call_text({ "package", "provide", "tkdnd" }), "2.6");
    EXPECT_EQ(tk::drop_target_types(window()), std::vector<std::string> { "text/uri-list" });
    // Over the header, the tool column, the page and the status bar alike.
    const tk::Widget spots[] = { find_by_text(window(), "✂ MANUAL CROPPING"), find_by_text(window(), "SELECT CROP AREA"),
        m_studio->canvas(), find_by_text(window(), "Ready - Please upload a document to begin.") };
    int width = 41;
    for (const tk::Widget& spot : spots) {
        ASSERT_FALSE(spot.empty());
        const std::string path = picture("spot" + std::to_string(width) + ".png", width);
        EXPECT_EQ(drop_files(spot, { path }), "copy") << spot.path();
        pump();
        EXPECT_EQ(loaded_path(), path) << spot.path();
        EXPECT_EQ(loaded_width(), width) << spot.path();
        ++width;
    }
    EXPECT_TRUE(dialogs().calls().empty());
}

// The names a drop may carry, and empty and malformed drops, are tested over every window that takes
// drops (tests/main/window_drop_test.cpp).
TEST_F(ManualCropDrop, AFileTheStudioDoesNotOpenIsAnsweredAsFromTheDialog)
{
    const std::string shown = picture("shown.png");
    ASSERT_EQ(drop_files(m_studio->canvas(), { shown }), "copy");
    pump();
    ASSERT_EQ(loaded_path(), shown);

    drop_files(m_studio->canvas(), { picture("notes.txt") });
    pump();
    ASSERT_EQ(dialogs().calls().size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].kind, DialogCall::Kind::Warning);
    EXPECT_EQ(dialogs().calls()[0].title, "Notice");
    EXPECT_EQ(dialogs().calls()[0].text, "Invalid format. Only PDF, JPG, PNG allowed.");
    EXPECT_EQ(loaded_path(), shown);
}

// End to end: another X client drags a file over the window and drops it on the header, far from the
// page, speaking XDND.
TEST_F(ManualCropDrop, AFileDroppedByAnotherProgramOverXdndLoadsAnywhereOnTheWindow)
{
    const std::string path = picture("आधार scan [1] $x.png", 48);
    const std::string uri_list = file_uri(path) + "\r\n";
    const tk::Widget header = find_by_text(window(), "✂ MANUAL CROPPING");
    ASSERT_FALSE(header.empty());
    XdndOutcome outcome;
    // The drop selection is the screen's: a test beside this one may take it in the middle of a try,
    // and then its own data, not ours, is what the window was given.
    int attempts = 0;
    while (attempts < 5 && !(outcome.accepted && outcome.finished && outcome.served)) {
        ++attempts;
        // Other test processes share the screen: the window must be the one under the point.
        tk::call({ "raise", window().path() });
        pump_for(50);
        const unsigned long id = std::stoul(tk::call_text({ "winfo", "id", window().path() }), nullptr, 0);
        outcome = xdnd_drop(id, header.root_x() + header.width() / 2, header.root_y() + header.height() / 2, uri_list, [] {
            pump(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        pump();
    }
    ASSERT_TRUE(outcome.accepted) << outcome.failure;
    EXPECT_TRUE(outcome.served);
    EXPECT_TRUE(outcome.finished) << outcome.failure;
    EXPECT_EQ(outcome.action, "XdndActionCopy");
    EXPECT_EQ(loaded_path(), path);
    EXPECT_EQ(loaded_width(), 48);
    EXPECT_EQ(m_studio->status(), LOADED);
    if (attempts == 1) {
        EXPECT_TRUE(dialogs().calls().empty());
    }
    save_screenshot(window(), "manual_crop_after_a_drop");
}

} // namespace
