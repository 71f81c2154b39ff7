// Files dropped onto the photo and signature resizer's canvas through the real drag-and-drop
// extension, the resizer opened modal over the document resizer as its button opens it: the canvas is
// registered, and each drop goes to the same load as "OPEN IMAGE", unfiltered by the file's name.
#include "doc_resize_studio/doc_resize_workspace.hpp"
#include "doc_resize_studio/photo_signature_resize.hpp"

#include "../pdf/pdf_fixtures.hpp"
#include "file_drop_driver.hpp"
#include "imaging/codec.hpp"
#include "tk/file_drop.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "tk_harness.hpp"

#include <filesystem>

namespace {

using namespace testing_support;
using doc_resize::DocumentResizeStudio;
using doc_resize::PhotoSignatureResize;

std::string loaded_text(const std::string& name) { return "Loaded • " + name + " • Drag the orange crop box to move / resize"; }

class PhotoSignatureDrop : public TkTest {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_doc = tk::open_window<DocumentResizeStudio>(host());
        ASSERT_NE(m_doc, nullptr);
        pump_for(100);
        m_resizer = tk::open_window<PhotoSignatureResize>(m_doc->window());
        ASSERT_NE(m_resizer, nullptr);
        pump_for(200);
    }
    // A small picture named by the raw bytes of `name`.
    std::string picture(const std::string& name, int width = 40)
    {
        const std::string path = (m_dir.path() / name).string();
        EXPECT_TRUE(imaging::save_png(imaging::Image(width, 30, imaging::Mode::RGB), path).ok()) << path;
        return path;
    }
    const tk::Canvas& canvas() const { return m_resizer->canvas(); }
    std::string loaded_path() const { return m_resizer->session().path().value_or(""); }
    int loaded_width() const { return m_resizer->session().image() ? m_resizer->session().image()->width() : 0; }

    pdf_fixtures::TempDir m_dir;
    DocumentResizeStudio* m_doc = nullptr;
    PhotoSignatureResize* m_resizer = nullptr;
};

TEST_F(PhotoSignatureDrop, TheCanvasTakesFileListsAndTheWindowsAroundItDoNot)
{
    EXPECT_TRUE(m_resizer->drop_registered());
    EXPECT_EQ(tk::drop_target_types(canvas()), std::vector<std::string> { "text/uri-list" });
    EXPECT_TRUE(tk::drop_target_types(m_resizer->window()).empty());
    const std::string beside = picture("beside.png");
    EXPECT_EQ(drop_files(find_by_text(m_resizer->window(), "RESIZE IN"), { beside }), "refuse_drop");
    // The resizer is modal: the document resizer's canvas beneath it takes no drop either.
    EXPECT_EQ(drop_files(m_doc->canvas(), { beside }), "refuse_drop");
    pump();
    EXPECT_EQ(m_resizer->session().image(), nullptr);
    EXPECT_FALSE(m_doc->session().loaded());
}

// The names a drop may carry, and empty and malformed drops, are tested over every window that takes
// drops (tests/main/window_drop_test.cpp); unlike the others, this window's drops are not filtered by name.
TEST_F(PhotoSignatureDrop, ANameTheDialogDoesNotOfferIsLoadedAllTheSame)
{
    const std::string path = picture("signature.gif", 46);
    ASSERT_EQ(drop_files(canvas(), { path }), "copy") << "a move would let the source delete the file";
    pump();
    EXPECT_EQ(loaded_path(), path);
    EXPECT_EQ(loaded_width(), 46);
    EXPECT_EQ(m_resizer->status(), loaded_text("signature.gif"));
    ASSERT_TRUE(dialogs().calls().empty()) << dialogs().calls().front().text;
    save_screenshot(m_resizer->window(), "photo_signature_after_a_drop");
}

TEST_F(PhotoSignatureDrop, AFileThatIsNoImageAndAFolderAreAnsweredAsFromTheDialog)
{
    const std::string shown = picture("shown.png");
    ASSERT_EQ(drop_files(canvas(), { shown }), "copy");
    pump();
    ASSERT_EQ(loaded_path(), shown);

    const std::string notes = (m_dir.path() / "notes.txt").string();
    std::FILE* file = std::fopen(notes.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("not a picture", file);
    std::fclose(file);
    drop_files(canvas(), { notes });
    pump();
    drop_files(canvas(), { m_dir.path().string() });
    pump();
    ASSERT_EQ(dialogs().calls().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(dialogs().calls()[i].title, "Cannot Open Image");
        EXPECT_TRUE(dialogs().calls()[i].text.starts_with("The image could not be opened.\n\n")) << dialogs().calls()[i].text;
    }
    EXPECT_EQ(loaded_path(), shown);
    EXPECT_EQ(m_resizer->status(), loaded_text("shown.png"));
}

// A file manager's list as RFC 2483 allows it: a comment line, a URI naming localhost, one naming this
// machine by its name. A name that still cannot be found is named in the refusal.
TEST_F(PhotoSignatureDrop, UriListsWithCommentsAndTheLocalHostLoad)
{
    const std::string first = picture("local host.png", 47);
    const std::string second = picture("own name.png", 48);
    const std::string host = tk::call_text({ "info", "hostname" });
    const std::string local = file_uri(first).replace(0, 7, "file://localhost");
    ASSERT_EQ(drop_uri_list(canvas(), "# from the file manager\r\n" + local + "\r\n"), "copy");
    pump();
    EXPECT_EQ(loaded_path(), first);
    EXPECT_EQ(loaded_width(), 47);
    ASSERT_EQ(drop_uri_list(canvas(), file_uri(second).replace(0, 7, "file://" + host) + "\r\n"), "copy");
    pump();
    EXPECT_EQ(loaded_path(), second);
    ASSERT_TRUE(dialogs().calls().empty()) << dialogs().calls().front().text;

    const std::string gone = (m_dir.path() / "gone.png").string();
    for (const std::string& uri : { file_uri(gone), "file://another-computer" + gone }) {
        dialogs().clear();
        drop_uri_list(canvas(), uri + "\r\n");
        pump();
        ASSERT_EQ(dialogs().calls().size(), 1u) << uri;
        EXPECT_EQ(dialogs().calls()[0].title, "Drop Error");
        const std::string named = uri.starts_with("file:///") ? gone : uri;
        EXPECT_EQ(dialogs().calls()[0].text, "Cannot open the dropped file " + named + ": there is no such file on this computer.");
    }
    EXPECT_EQ(loaded_path(), second);
}

} // namespace
