// The file-drop interface over the real extension, as a window uses it: one line registers a widget,
// drops reach the callback with the first path, and a whole window can be the target.
#include "tk_harness.hpp"

#include "file_drop_driver.hpp"
#include "tk/file_drop.hpp"
#include "tk/interpreter.hpp"
#include "tk/toplevel.hpp"

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace testing_support;

namespace {

// Nests a canvas in two frames, with a label below them, so that drops can land on, beside and
// outside a registered widget. The canvas starts at (30, 30) in the 260 x 160 inner frame and is
// 200 x 100, so the frame's middle, (130, 80), lies over the canvas.
class FileDrop : public TkTest {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        // A skip or a fatal failure in the base set-up returns only from that function, so it has
        // to be looked for here before Tk is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_support = tk::load_file_drop();
        ASSERT_TRUE(m_support.available) << "the tkdnd package is installed by the set-up";
        EXPECT_EQ(m_support.files_type, "DND_Files");
        m_window = tk::Toplevel(host());
        m_window.geometry("300x240+40+40");
        m_panel = tk::Frame(m_window, { { "-width", 300 }, { "-height", 200 } });
        m_panel.pack();
        m_inner = tk::Frame(m_panel, { { "-width", 260 }, { "-height", 160 } });
        m_inner.place({ { "-x", 20 }, { "-y", 20 } });
        m_deep = tk::Widget(tk::create("canvas", m_inner, { { "-width", 200 }, { "-height", 100 } }).path());
        m_deep.place({ { "-x", 30 }, { "-y", 30 } });
        m_bar = tk::Label(m_window, { { "-text", "bar" } });
        m_bar.pack({ { "-fill", "x" } });
        // The window needs to be on the screen before a test asks for root coordinates to drop at.
        pump_for(100);
    }
    void TearDown() override
    {
        // A folder that was not created is no error here, so tests that name no file pass through
        // as well.
        std::filesystem::remove_all(m_dir);
        TkTest::TearDown();
    }
    // A file that exists, for a drop to name: a dropped name with nothing at it is refused.
    std::string at(const std::string& name)
    {
        // Calling this again with the same name rewrites the file and gives the same path, which
        // lets the checks use it for their expected values.
        std::filesystem::create_directories(m_dir);
        const std::string path = (m_dir / name).string();
        std::ofstream(path).put('x');
        return path;
    }

    tk::FileDropSupport m_support;
    tk::Toplevel m_window;
    tk::Frame m_panel, m_inner;
    tk::Widget m_deep;
    tk::Label m_bar;
    std::vector<std::string> m_paths;
    // The process id keeps test processes running at the same time out of each other's folder.
    std::filesystem::path m_dir = std::filesystem::temp_directory_path() / ("kl-file-drop-" + std::to_string(::getpid()));
};

TEST_F(FileDrop, AWidgetDeepInAWindowTakesDropsOverItOnly)
{
    ASSERT_TRUE(tk::register_file_drop(m_deep, m_support, [&](const std::string& path) { m_paths.push_back(path); }));
    EXPECT_EQ(tk::drop_target_types(m_deep), std::vector<std::string> { "text/uri-list" });
    // Two files are dropped, but the callback runs once, with the first.
    EXPECT_EQ(drop_files(m_deep, { at("a b.pdf"), at("c.png") }), "copy");
    pump();
    EXPECT_EQ(m_paths, std::vector<std::string> { at("a b.pdf") });
    // Over the frames around it the extension names the same top-level child, which refuses.
    EXPECT_EQ(drop_files(m_inner, { at("x.png") }), "copy") << "the middle of the inner frame is the canvas";
    EXPECT_EQ(drop_files(m_bar, { at("x.png") }), "refuse_drop");
    // Left of the canvas, level with its middle, the pointer is over the frames alone.
    const int beside = m_deep.root_x() - 15, level = m_deep.root_y() + m_deep.height() / 2;
    // 15 pixels left of the canvas is x = 15 in the inner frame, still outside. Adding 20 for the
    // next drop gives 35, which is 5 pixels inside.
    EXPECT_EQ(drop_files_at(m_window, beside, level, { at("beside.png") }), "refuse_drop");
    EXPECT_EQ(drop_files_at(m_window, beside + 20, level, { at("y.png") }), "copy") << "just inside the canvas";
    pump();
    // Three drops were accepted: the pair of files, the inner frame's middle and the point just
    // inside. The two refused ones added nothing.
    EXPECT_EQ(m_paths.size(), 3u);
    // Registering again changes nothing: one drop, one call.
    EXPECT_TRUE(tk::register_file_drop(m_deep, m_support, [&](const std::string& path) { m_paths.push_back("again " + path); }));
    drop_files(m_deep, { at("d.png") });
    pump();
    // Had the second callback replaced the first, the last path would begin with "again".
    EXPECT_EQ(m_paths.back(), at("d.png"));
    EXPECT_EQ(m_paths.size(), 4u);
}

TEST_F(FileDrop, AWholeWindowTakesDropsAnywhereInIt)
{
    std::vector<std::string> failures;
    ASSERT_TRUE(tk::register_file_drop(m_window, m_support, [&](const std::string& path) { m_paths.push_back(path); },
        [&](const std::string& message) { failures.push_back(message); }));
    // The frame and the label are wrapped as plain widgets to give the list one element type.
    // Naming each file after its widget's path lets the next check tell the drops apart and see
    // their order.
    for (const tk::Widget& over : { m_deep, tk::Widget(m_inner), tk::Widget(m_bar) })
        EXPECT_EQ(drop_files(over, { at(over.path() + ".png") }), "copy") << over.path();
    pump();
    EXPECT_EQ(m_paths, (std::vector<std::string> { at(m_deep.path() + ".png"), at(m_inner.path() + ".png"),
                           at(m_bar.path() + ".png") }));
    // Raw text can carry a broken Tcl list, here a brace that is never closed, which must reach
    // the failure callback and not the path one.
    drop_raw_data(m_bar, "{unclosed");
    pump();
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "The dropped files could not be read: unmatched open brace in list.");
    EXPECT_TRUE(dialogs().calls().empty()) << "the window's own failure callback answered";
}

TEST_F(FileDrop, AWindowUnderAModalDialogTakesNoDrops)
{
    ASSERT_TRUE(tk::register_file_drop(m_window, m_support, [&](const std::string& path) { m_paths.push_back(path); }));
    tk::Toplevel dialog(host());
    // The dialog starts at x = 400, right of the window, which ends at 40 + 300 = 340. The drop is
    // therefore refused because of the grab and not because the dialog covers the point.
    dialog.geometry("120x80+400+40");
    // Tk refuses a grab on a window that is not yet viewable, so the dialog is given time to
    // appear.
    pump_for(50);
    dialog.grab_set();
    EXPECT_EQ(drop_files(m_deep, { at("while-modal.png") }), "refuse_drop");
    pump();
    EXPECT_TRUE(m_paths.empty()) << "a load must not start beneath a modal dialog";
    dialog.grab_release();
    // The registration made before the dialog still holds, so nothing has to be registered again
    // after the grab.
    EXPECT_EQ(drop_files(m_deep, { at("after.png") }), "copy");
    pump();
    EXPECT_EQ(m_paths, std::vector<std::string> { at("after.png") });
}

TEST_F(FileDrop, WithoutTheExtensionNothingIsRegistered)
{
    // The set-up has loaded the extension, so it is the default-made support value that stands for
    // a missing one here.
    EXPECT_FALSE(tk::register_file_drop(m_deep, tk::FileDropSupport {}, [&](const std::string& path) { m_paths.push_back(path); }));
    EXPECT_TRUE(tk::drop_target_types(m_deep).empty());
    EXPECT_EQ(drop_files(m_deep, { at("a.png") }), "refuse_drop");
    pump();
    EXPECT_TRUE(m_paths.empty());
}

} // namespace
