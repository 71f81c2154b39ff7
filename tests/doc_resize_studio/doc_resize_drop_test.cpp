// Files dropped onto the document resizer's canvas through the real drag-and-drop extension: the canvas
// is registered with it, and drops shaped as a file manager sends them go through the extension's own
// handling to the same load as the open dialog.
#include "doc_resize_studio/doc_resize_workspace.hpp"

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
using doc_resize::DocumentResizeStudio;

class DocResizeDrop : public TkTest {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_studio = tk::open_window<DocumentResizeStudio>(host());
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
    const tk::Canvas& canvas() const { return m_studio->canvas(); }
    std::string loaded_path() const { return m_studio->session().path().value_or(""); }

    pdf_fixtures::TempDir m_dir;
    DocumentResizeStudio* m_studio = nullptr;
};

TEST_F(DocResizeDrop, TheExtensionIsLoadedAndTheCanvasTakesFileLists)
{
    EXPECT_EQ(tk::call_text({ "package", "provide", "tkdnd" }), "2.6");
    EXPECT_TRUE(m_studio->drop_registered());
    EXPECT_EQ(tk::drop_target_types(canvas()), std::vector<std::string> { "text/uri-list" });
    // The whole window is not a target: a drop beside the canvas is refused.
    EXPECT_TRUE(tk::drop_target_types(m_studio->window()).empty());
    EXPECT_EQ(drop_files(find_by_text(m_studio->window(), "DOC RESIZE"), { picture("beside.png") }), "refuse_drop");
    EXPECT_EQ(drop_files(find_by_text(m_studio->window(), "No document loaded"), { picture("beside.png") }), "refuse_drop");
    pump();
    EXPECT_FALSE(m_studio->session().loaded());
}

// The names a drop may carry, and empty and malformed drops, are tested over every window that takes
// drops (tests/main/window_drop_test.cpp).
TEST_F(DocResizeDrop, AFileTheResizerDoesNotOpenIsAnsweredAsFromTheDialog)
{
    const std::string shown = picture("shown.png");
    ASSERT_EQ(drop_files(canvas(), { shown }), "copy");
    pump();
    ASSERT_EQ(loaded_path(), shown);

    drop_files(canvas(), { picture("notes.txt") });
    pump();
    ASSERT_EQ(dialogs().calls().size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].title, "Cannot Open Document");
    EXPECT_EQ(loaded_path(), shown);
}

// End to end: another X client drags a file over the window and drops it, speaking XDND. Only the
// canvas takes it; the zoom bar above it, in the same frame, does not.
TEST_F(DocResizeDrop, AFileDroppedByAnotherProgramOverXdndLoadsOnTheCanvasOnly)
{
    const std::string path = picture("आधार scan [1] $x.png", 48);
    const std::string uri_list = file_uri(path) + "\r\n";
    auto drop_at = [&](int x, int y) {
        // Other test processes share the screen: the window must be the one under the point.
        tk::call({ "raise", m_studio->window().path() });
        pump_for(50);
        const unsigned long window = std::stoul(tk::call_text({ "winfo", "id", m_studio->window().path() }), nullptr, 0);
        return xdnd_drop(window, x, y, uri_list, [] {
            pump(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    };
    const int x = canvas().root_x() + canvas().width() / 2;
    EXPECT_FALSE(drop_at(x, canvas().root_y() - 20).accepted) << "the zoom bar";
    EXPECT_FALSE(drop_at(m_studio->window().root_x() + 30, m_studio->window().root_y() + 30).accepted) << "the header";
    pump();
    EXPECT_FALSE(m_studio->session().loaded());

    XdndOutcome outcome;
    // The drop selection is the screen's: a test beside this one may take it in the middle of a try,
    // and then its own data, not ours, is what the window was given.
    int attempts = 0;
    while (attempts < 5 && !(outcome.accepted && outcome.finished && outcome.served)) {
        ++attempts;
        outcome = drop_at(x, canvas().root_y() + canvas().height() / 2);
        pump();
    }
    ASSERT_TRUE(outcome.accepted) << outcome.failure;
    EXPECT_TRUE(outcome.served);
    EXPECT_TRUE(outcome.finished) << outcome.failure;
    EXPECT_EQ(outcome.action, "XdndActionCopy");
    EXPECT_EQ(loaded_path(), path);
    ASSERT_NE(m_studio->session().working(), nullptr);
    EXPECT_EQ(m_studio->session().working()->width(), 48);
    if (attempts == 1) {
        EXPECT_TRUE(dialogs().calls().empty());
    }
    save_screenshot(m_studio->window(), "doc_resize_after_a_drop");
}

TEST_F(DocResizeDrop, ADropOnAClosedWindowRunsNothing)
{
    const tk::Canvas target = canvas();
    drop_files(target, { picture("late.png") });
    m_studio->close(); // before the idle moment that would load it
    m_studio = nullptr;
    pump();
    EXPECT_TRUE(dialogs().calls().empty());
    EXPECT_FALSE(target.exists());
}

} // namespace
