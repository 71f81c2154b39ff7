// What a dropped file does is the same in every window that takes drops (the document resizer, the
// photo and signature resizer over it, the manual crop studio): through the real drag-and-drop
// extension, each drop loads its first path as the window's open button would, whatever its name holds,
// and an empty or malformed drop leaves the document shown alone. One table of names, run over a table
// of the windows; what differs between them (where a drop lands, what a refused file says) is tested
// beside each window.
#include "doc_resize_studio/doc_resize_workspace.hpp"
#include "doc_resize_studio/photo_signature_resize.hpp"
#include "manual_crop_studio/manual_crop_module.hpp"
#include "manual_crop_studio/manual_crop_workspace.hpp"

#include "../pdf/pdf_fixtures.hpp"
#include "file_drop_driver.hpp"
#include "imaging/codec.hpp"
#include "tk/lifetime.hpp"
#include "tk_harness.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace testing_support;

// One window as the drop tests see it.
class DropWindow {
public:
    virtual ~DropWindow() = default;
    virtual const tk::Toplevel& window() const = 0;
    // Where the drops of these tests land.
    virtual tk::Widget target() const = 0;
    virtual std::string loaded_path() const = 0;
    // The width of the image loaded, 0 when there is none.
    virtual int loaded_width() const = 0;
    virtual std::string status() const = 0;
    // The status line once the file named `name` (the path's last component) is loaded.
    virtual std::string loaded_status(const std::string& name) const = 0;
    // The page selector's entries; nothing for a window without one.
    virtual std::optional<std::vector<std::string>> pages() const { return std::nullopt; }
};

class DocumentResizer final : public DropWindow {
public:
    explicit DocumentResizer(const tk::Widget& host)
        : m_studio(tk::open_window<doc_resize::DocumentResizeStudio>(host))
    {
    }
    bool opened() const { return m_studio != nullptr; }
    const tk::Toplevel& window() const override { return m_studio->window(); }
    tk::Widget target() const override { return m_studio->canvas(); }
    std::string loaded_path() const override { return m_studio->session().path().value_or(""); }
    int loaded_width() const override { return m_studio->session().working() ? m_studio->session().working()->width() : 0; }
    std::string status() const override { return m_studio->status(); }
    std::string loaded_status(const std::string&) const override { return "Loaded • 1 page(s) • Source file remains unchanged"; }
    std::optional<std::vector<std::string>> pages() const override { return m_studio->page_combo().values(); }

private:
    doc_resize::DocumentResizeStudio* m_studio;
};

// Opened modal over the document resizer, as its button opens it.
class PhotoSignatureResizer final : public DropWindow {
public:
    explicit PhotoSignatureResizer(const tk::Widget& host)
        : m_doc(tk::open_window<doc_resize::DocumentResizeStudio>(host))
    {
        if (!m_doc)
            return;
        pump_for(100);
        m_resizer = tk::open_window<doc_resize::PhotoSignatureResize>(m_doc->window());
    }
    bool opened() const { return m_resizer != nullptr; }
    const tk::Toplevel& window() const override { return m_resizer->window(); }
    tk::Widget target() const override { return m_resizer->canvas(); }
    std::string loaded_path() const override { return m_resizer->session().path().value_or(""); }
    int loaded_width() const override { return m_resizer->session().image() ? m_resizer->session().image()->width() : 0; }
    std::string status() const override { return m_resizer->status(); }
    std::string loaded_status(const std::string& name) const override
    {
        return "Loaded • " + name + " • Drag the orange crop box to move / resize";
    }

private:
    doc_resize::DocumentResizeStudio* m_doc;
    doc_resize::PhotoSignatureResize* m_resizer = nullptr;
};

// Standalone, without the main window.
class ManualCropStudio final : public DropWindow {
public:
    explicit ManualCropStudio(const tk::Widget& host)
        : m_studio(manual_crop::manual_crop_studio_module().ensure_loaded().ok()
                  ? tk::open_window<manual_crop::ManualCropWorkspace>(host, nullptr)
                  : nullptr)
    {
    }
    bool opened() const { return m_studio != nullptr; }
    const tk::Toplevel& window() const override { return m_studio->window(); }
    tk::Widget target() const override { return m_studio->canvas(); }
    std::string loaded_path() const override { return m_studio->session().path().value_or(""); }
    int loaded_width() const override { return m_studio->session().source_size().width; }
    std::string status() const override { return m_studio->status(); }
    std::string loaded_status(const std::string&) const override { return "Loaded successfully • 1 page(s) ready."; }
    std::optional<std::vector<std::string>> pages() const override { return m_studio->page_selector().values(); }

private:
    manual_crop::ManualCropWorkspace* m_studio;
};

struct Window {
    const char* name;
    std::function<std::unique_ptr<DropWindow>(const tk::Widget& host)> open; // null when it did not open
};

template <class W>
std::function<std::unique_ptr<DropWindow>(const tk::Widget&)> opener()
{
    return [](const tk::Widget& host) -> std::unique_ptr<DropWindow> {
        auto window = std::make_unique<W>(host);
        if (!window->opened())
            return nullptr;
        return window;
    };
}

const Window WINDOWS[] = {
    { "DocumentResizer", opener<DocumentResizer>() },
    { "PhotoSignatureResizer", opener<PhotoSignatureResizer>() },
    { "ManualCropStudio", opener<ManualCropStudio>() },
};

class WindowDrop : public TkTest, public ::testing::WithParamInterface<std::size_t> {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_window = WINDOWS[GetParam()].open(host());
        ASSERT_NE(m_window, nullptr);
        pump_for(200);
    }
    // A small PNG named by the raw bytes of `name`.
    std::string picture(const std::string& name, int width = 40)
    {
        const std::string path = (m_dir.path() / name).string();
        EXPECT_TRUE(imaging::save_png(imaging::Image(width, 30, imaging::Mode::RGB), path).ok()) << path;
        return path;
    }
    const DropWindow& window() const { return *m_window; }

    pdf_fixtures::TempDir m_dir;
    std::unique_ptr<DropWindow> m_window;
};

TEST_P(WindowDrop, EachDropLoadsItsFirstPathAsTheOpenButtonWould)
{
    // Run, the name would leave this file in the working folder.
    const std::filesystem::path marker = std::filesystem::current_path() / "kl-ran-by-a-drop";
    std::filesystem::remove(marker);
    std::filesystem::create_directories(m_dir.path() / "My Scans");
    const std::string hostile = "[exec touch kl-ran-by-a-drop]$HOME ${x} {.png";
    struct Case {
        const char* why;
        std::vector<std::string> dropped; // the first one is loaded
        int width;                        // of the first one's picture
        std::string name;                 // its last path component
    };
    const Case cases[] = {
        { "one path", { picture("first.png", 41) }, 41, "first.png" },
        { "several paths: the first only", { picture("second.png", 42), picture("third.png", 43) }, 42, "second.png" },
        { "a path with spaces", { picture("My Scans/a b.png", 44) }, 44, "a b.png" },
        { "Tcl syntax in the name is a name", { picture(hostile, 45) }, 45, hostile },
        { "a UTF-8 name, escaped byte by byte", { picture("आधार कार्ड.png", 46) }, 46, "आधार कार्ड.png" },
        { "a name in no encoding at all", { picture("caf\xe9.png", 47) }, 47, "caf\xe9.png" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(drop_files(window().target(), c.dropped), "copy") << "a move would let the source delete the file";
        pump();
        EXPECT_EQ(window().loaded_path(), c.dropped.front());
        EXPECT_EQ(window().loaded_width(), c.width);
        EXPECT_EQ(window().status(), window().loaded_status(c.name));
        ASSERT_TRUE(dialogs().calls().empty()) << dialogs().calls().front().text;
    }
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the name ran a command";
    if (auto pages = window().pages()) {
        EXPECT_EQ(*pages, std::vector<std::string> { "Page 1" });
    }
}

TEST_P(WindowDrop, EmptyAndMalformedDropsLeaveTheDocumentAlone)
{
    const std::string shown = picture("shown.png");
    ASSERT_EQ(drop_files(window().target(), { shown }), "copy");
    pump();
    ASSERT_EQ(window().loaded_path(), shown);
    const std::string status = window().status();
    EXPECT_EQ(status, window().loaded_status("shown.png"));

    drop_uri_list(window().target(), "");
    pump();
    drop_raw_data(window().target(), "");
    pump();
    EXPECT_TRUE(dialogs().calls().empty()) << "an empty drop says nothing";
    EXPECT_EQ(window().loaded_path(), shown);

    drop_raw_data(window().target(), "{/tmp/unclosed brace.png");
    pump();
    ASSERT_EQ(dialogs().calls().size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].kind, DialogCall::Kind::Error);
    EXPECT_EQ(dialogs().calls()[0].title, "Drop Error");
    EXPECT_EQ(dialogs().calls()[0].text, "The dropped files could not be read: unmatched open brace in list.");
    EXPECT_EQ(dialogs().calls()[0].parent, window().window().path());
    EXPECT_EQ(window().loaded_path(), shown);
    EXPECT_EQ(window().status(), status);
}

INSTANTIATE_TEST_SUITE_P(EveryWindowThatTakesDrops, WindowDrop, ::testing::Range(std::size_t { 0 }, std::size(WINDOWS)),
    [](const ::testing::TestParamInfo<std::size_t>& info) { return std::string(WINDOWS[info.param].name); });

} // namespace
