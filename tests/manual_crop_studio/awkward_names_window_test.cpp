// The manual crop studio opens documents and photos whose names operators' downloads really have
// (Devanagari, Tcl and shell syntax, a path past 260 characters): each by its upload dialog, the file
// named and no other, writing nothing, and no part of a name is ever run as a script.
#include "manual_crop_window_fixture.hpp"

#include "../pdf/pdf_fixtures.hpp"
#include "awkward_file_names.hpp"

#include <cmath>

namespace {

using namespace workspace_testing;
using namespace manual_crop_testing;
using namespace manual_crop;
namespace fs = std::filesystem;

TEST_F(ManualCropWindow, OpensEachAwkwardlyNamedDocumentAndPhotoByItsDialog)
{
    ManualCropWorkspace* studio = open_studio();
    pdf_fixtures::TempDir dir;
    int index = 0;
    for (const AwkwardName& name : awkward_names()) {
        SCOPED_TRACE(name.label);
        ++index;
        // Each file of a size of its own, so the page shown is this file's.
        pdf_fixtures::Page page;
        page.media_box = { 0, 0, 240.0 + 8 * index, 320 };
        page.fills.push_back({ { 20, 20, 120, 120 }, 0, 0, 1 });
        const fs::path pdf = awkward_path(dir.path(), name, ".pdf");
        pdf_fixtures::write_file(pdf, pdf_fixtures::build_pdf({ page }));
        imaging::Image photo = imaging::new_image(800 + index, 500, imaging::Mode::RGB, { 255, 255, 255 });
        imaging::paste(photo, imaging::new_image(300, 200, imaging::Mode::RGB, { 40, 60, 160 }), 50, 50);
        const fs::path jpeg = awkward_path(dir.path(), name, ".jpg");
        const fs::path png = awkward_path(dir.path(), name, ".png");
        ASSERT_TRUE(imaging::save_jpeg(photo, util::utf8_of(jpeg)).ok());
        ASSERT_TRUE(imaging::save_png(photo, util::utf8_of(png)).ok());
        const std::set<std::string> files = files_below(dir.path());

        for (const fs::path& file : { pdf, jpeg, png }) {
            dialogs().clear();
            dialogs().answer_file(util::utf8_of(file));
            press(studio->window(), "📂 Upload Document");
            pump();
            const std::string shown = util::utf8_of(file.filename());
            ASSERT_EQ(studio->status(), "Loaded successfully • 1 page(s) ready.") << shown << " " << (messages().empty() ? "" : messages().back().text);
            EXPECT_TRUE(messages().empty()) << messages().front().text;
            const imaging::Size size = page_size(studio);
            if (file == pdf)
                EXPECT_NEAR(size.width, std::lround(size.height * (240.0 + 8 * index) / 320), 2) << shown;
            else
                EXPECT_EQ(size, (imaging::Size { 800 + index, 500 })) << shown;
        }
        EXPECT_EQ(files_below(dir.path()), files) << "opening writes nothing";
    }
}

} // namespace
