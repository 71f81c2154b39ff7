// The manual crop window where the drag-and-drop extension cannot be loaded (an empty package path):
// the module loads, nothing is reported, the window takes no drops and opens documents by its upload
// button as before.
#include "manual_crop_studio/manual_crop_workspace.hpp"

#include "../pdf/pdf_fixtures.hpp"
#include "imaging/codec.hpp"
#include "manual_crop_studio/manual_crop_module.hpp"
#include "tk/file_drop.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "without_drop_extension.hpp"

namespace {

using namespace testing_support;
using manual_crop::ManualCropWorkspace;

TEST_F(WithoutDropExtension, TheCropWindowOpensSilentlyAndLoadsByItsButton)
{
    ASSERT_TRUE(manual_crop::manual_crop_studio_module().ensure_loaded().ok());
    EXPECT_FALSE(manual_crop::file_drop_support().available);
    auto* studio = tk::open_window<ManualCropWorkspace>(host(), nullptr);
    ASSERT_NE(studio, nullptr);
    pump_for(200);
    EXPECT_TRUE(tk::drop_target_types(studio->window()).empty());
    EXPECT_TRUE(tk::drop_target_types(studio->canvas()).empty());
    EXPECT_TRUE(dialogs().calls().empty()) << "nothing is reported";
    EXPECT_EQ(studio->status(), "Ready - Please upload a document to begin.");

    pdf_fixtures::TempDir dir;
    const std::string path = (dir.path() / "card.png").string();
    ASSERT_TRUE(imaging::save_png(imaging::Image(50, 40, imaging::Mode::RGB), path).ok());
    dialogs().answer_file(path);
    press(studio->window(), "📂 Upload Document");
    pump_for(150);
    EXPECT_EQ(studio->status(), "Loaded successfully • 1 page(s) ready.");
    EXPECT_EQ(studio->session().source_size().width, 50);
    EXPECT_TRUE(dialogs().calls().size() == 1 && dialogs().calls()[0].kind == DialogCall::Kind::OpenFile);
}

} // namespace
