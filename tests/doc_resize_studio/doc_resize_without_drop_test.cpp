// The document resizer and the photo and signature resizer where the drag-and-drop extension cannot be
// loaded (an empty package path): nothing is reported, the canvases take no drops, and the windows
// open files by dialog as before.
#include "doc_resize_studio/doc_resize_workspace.hpp"
#include "doc_resize_studio/photo_signature_resize.hpp"

#include "../pdf/pdf_fixtures.hpp"
#include "imaging/codec.hpp"
#include "tk/file_drop.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "without_drop_extension.hpp"

namespace {

using namespace testing_support;
using doc_resize::DocumentResizeStudio;
using doc_resize::PhotoSignatureResize;

// The fixture comes first in the argument: the opening assertion proves the extension really
// failed to load, otherwise the rest would say nothing about that case. The empty dialog log has
// to be checked before OPEN is pressed, because the press goes through the same dialogs.
TEST_F(WithoutDropExtension, TheResizerOpensSilentlyAndLoadsByDialog)
{
    EXPECT_FALSE(tk::load_file_drop().available);
    auto* studio = tk::open_window<DocumentResizeStudio>(host());
    ASSERT_NE(studio, nullptr);
    pump_for(200);
    EXPECT_FALSE(studio->drop_registered());
    EXPECT_TRUE(tk::drop_target_types(studio->canvas()).empty());
    EXPECT_TRUE(dialogs().calls().empty()) << "nothing is reported";
    EXPECT_EQ(studio->status(), "Ready • Open a PDF / JPG / PNG document");

    pdf_fixtures::TempDir dir;
    const std::string path = (dir.path() / "photo.png").string();
    // The sides differ so that the quarter turn shows in the width: 50 × 40 becomes 40 × 50, and
    // the last check reads 40.
    ASSERT_TRUE(imaging::save_png(imaging::Image(50, 40, imaging::Mode::RGB), path).ok());
    // The answer is set before the press, so it is already waiting when OPEN asks for a file.
    dialogs().answer_file(path);
    press(studio->window(), "▣\nOPEN");
    pump_for(150);
    EXPECT_EQ(studio->status(), "Loaded • 1 page(s) • Source file remains unchanged");
    ASSERT_NE(studio->session().working(), nullptr);
    EXPECT_EQ(studio->session().working()->width(), 50);
    press(studio->window(), "↻\nROTATE");
    EXPECT_EQ(studio->session().working()->width(), 40);
}

TEST_F(WithoutDropExtension, ThePhotoResizerOpensSilentlyAndLoadsByDialog)
{
    auto* studio = tk::open_window<DocumentResizeStudio>(host());
    ASSERT_NE(studio, nullptr);
    pump_for(100);
    // The photo resizer is opened on the studio's window rather than on the host, so the studio
    // has to be open first.
    auto* resizer = tk::open_window<PhotoSignatureResize>(studio->window());
    ASSERT_NE(resizer, nullptr);
    pump_for(200);
    // Two views of the same fact are checked: what the window recorded about registering, and what
    // the canvas itself is set to accept.
    EXPECT_FALSE(resizer->drop_registered());
    EXPECT_TRUE(tk::drop_target_types(resizer->canvas()).empty());
    EXPECT_TRUE(dialogs().calls().empty()) << "nothing is reported";
    EXPECT_EQ(resizer->status(), "Ready • Drag & drop an image here or use OPEN IMAGE");

    pdf_fixtures::TempDir dir;
    const std::string path = (dir.path() / "signature.png").string();
    // At 70 × 20 the width of 70 identifies this picture, and the status line must carry the file
    // name without its folder.
    ASSERT_TRUE(imaging::save_png(imaging::Image(70, 20, imaging::Mode::RGB), path).ok());
    dialogs().answer_file(path);
    press(resizer->window(), "▣\nOPEN IMAGE");
    pump_for(150);
    EXPECT_EQ(resizer->status(), "Loaded • signature.png • Drag the orange crop box to move / resize");
    ASSERT_NE(resizer->session().image(), nullptr);
    EXPECT_EQ(resizer->session().image()->width(), 70);
}

} // namespace
