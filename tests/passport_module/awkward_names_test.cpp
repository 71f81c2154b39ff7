// The passport sheet takes photos whose names operators' downloads really have (Devanagari, Tcl and
// shell syntax, a path past 260 characters) through its upload dialog, and saves the sheet for a PDF
// printer under such a name: exactly the files named, and no part of a name is ever run as a script.
#include "passport_fixture.hpp"

#include "awkward_file_names.hpp"
#include "pdf/document.hpp"

using namespace kestrolane;
using namespace passport_testing;
namespace fs = std::filesystem;

TEST_F(PassportTest, OpensAndSavesUnderEachAwkwardName)
{
    sheet_support::TestConfig config;
    config.set_printer("Microsoft Print to PDF");
    PassportWorkspace& w = open({ .printer_support = true });
    const fs::path base = util::path_from_utf8(scratch.path());
    int index = 0;
    for (const AwkwardName& name : awkward_names()) {
        SCOPED_TRACE(name.label);
        ++index;
        // A photo of a width of its own, so the photo taken is this file's.
        const fs::path photo = awkward_path(base, name, ".jpg");
        imaging::Image picture = imaging::new_image(800 + index, 1000, imaging::Mode::RGB, color({ 200, 160, 130 }));
        ASSERT_TRUE(imaging::save_jpeg(picture, util::utf8_of(photo)).ok());
        std::set<std::string> files = files_below(base);

        dialogs().clear();
        choose_photo(util::utf8_of(photo));
        ASSERT_NE(w.original_image(), nullptr) << (dialogs().calls().empty() ? "" : dialogs().calls().back().text);
        EXPECT_EQ(w.original_image()->width(), 800 + index);
        EXPECT_EQ(files_below(base), files) << "opening writes nothing";

        const fs::path sheet = awkward_path(base, name, " sheet.pdf");
        dialogs().clear();
        dialogs().answer_file(util::utf8_of(sheet));
        w.print_btn().invoke();
        pump();
        ASSERT_EQ(dialogs().calls().size(), 2u);
        EXPECT_EQ(dialogs().calls()[1].title + "|" + dialogs().calls()[1].text, "Saved|PDF Saved.");
        files.insert(name_below(base, sheet));
        EXPECT_EQ(files_below(base), files);
        auto document = pdf::Document::open(sheet);
        ASSERT_TRUE(document.ok()) << document.message();
        EXPECT_EQ(document->page_count(), 1);
    }
}
