// The document resizer and the photo and signature resizer open and save files whose names operators'
// downloads really have (Devanagari, Tcl and shell syntax, a path past 260 characters): each opens the
// file its dialog named and writes the file its save dialog named, under no other name, and no part of
// a name is ever run as a script.
#include "doc_resize_studio/doc_resize_workspace.hpp"
#include "doc_resize_studio/photo_signature_resize.hpp"

#include "../pdf/pdf_fixtures.hpp"
#include "awkward_file_names.hpp"
#include "imaging/codec.hpp"
#include "pdf/document.hpp"
#include "photo_fixtures.hpp"
#include "tk/interpreter.hpp"
#include "tk/lifetime.hpp"
#include "tk_harness.hpp"

namespace {

using namespace testing_support;
using doc_resize::DocumentResizeStudio;
using doc_resize::PhotoSignatureResize;
namespace fs = std::filesystem;

class AwkwardNames : public TkTest {
protected:
    // The files below the test's folder, and the same with one more.
    std::set<std::string> listed() const { return files_below(m_dir.path()); }
    std::set<std::string> plus(std::set<std::string> files, const fs::path& added) const
    {
        files.insert(name_below(m_dir.path(), added));
        return files;
    }

    pdf_fixtures::TempDir m_dir;
};

std::string last_message(const ScriptedDialogs& dialogs)
{
    return dialogs.calls().empty() ? "" : dialogs.calls().back().title + ": " + dialogs.calls().back().text;
}

TEST_F(AwkwardNames, TheDocumentResizerOpensAndSavesExactlyTheNamedFiles)
{
    auto* studio = tk::open_window<DocumentResizeStudio>(host());
    ASSERT_NE(studio, nullptr);
    pump_for(300);
    int index = 0;
    for (const AwkwardName& name : awkward_names()) {
        SCOPED_TRACE(name.label);
        // A page of a width of its own (240 points and 8 more per name, rendered at 2.5 pixels a point),
        // so the page shown is this file's.
        ++index;
        pdf_fixtures::Page page;
        page.media_box = { 0, 0, 240.0 + 8 * index, 320 };
        page.fills.push_back({ { 20, 20, 120, 120 }, 0, 0, 1 });
        const fs::path source = awkward_path(m_dir.path(), name, ".pdf");
        pdf_fixtures::write_file(source, pdf_fixtures::build_pdf({ page }));
        const int width = 600 + 20 * index;
        std::set<std::string> expected = listed();

        dialogs().clear();
        dialogs().answer_file(util::utf8_of(source));
        press(studio->window(), "▣\nOPEN");
        pump_for(250);
        ASSERT_EQ(studio->session().path(), util::utf8_of(source)) << studio->status() << " " << last_message(dialogs());
        ASSERT_NE(studio->session().working(), nullptr);
        EXPECT_EQ(studio->session().working()->width(), width);
        EXPECT_EQ(listed(), expected) << "opening writes nothing";

        for (const char* format : { "JPG", "PNG", "PDF" }) {
            studio->output_var_ref().set(format);
            const std::string extension = format == std::string("JPG") ? ".jpg" : format == std::string("PNG") ? ".png" : ".pdf";
            const fs::path out = awkward_path(m_dir.path(), name, " resized" + extension);
            dialogs().clear();
            dialogs().answer_file(util::utf8_of(out));
            dialogs().answer_yes();
            press(studio->window(), "▣\nSAVE");
            expected = plus(expected, out);
            ASSERT_EQ(listed(), expected) << format << " " << last_message(dialogs());
            if (extension == ".pdf") {
                auto document = pdf::Document::open(out);
                ASSERT_TRUE(document.ok()) << document.message();
                EXPECT_EQ(document->page_count(), 1);
            } else {
                auto image = imaging::decode_file(util::utf8_of(out));
                ASSERT_TRUE(image.ok()) << image.message();
                EXPECT_EQ(image->width(), width) << format;
            }
        }

        // An image converted to a PDF: the image chosen by its name, the PDF saved under its own.
        const fs::path picture = awkward_path(m_dir.path(), name, " photo.png");
        ASSERT_TRUE(imaging::save_png(imaging::Image(90 + index, 60, imaging::Mode::RGB), util::utf8_of(picture)).ok());
        const fs::path converted = awkward_path(m_dir.path(), name, " photo.pdf");
        expected = listed();
        dialogs().clear();
        dialogs().answer_file(util::utf8_of(picture));
        dialogs().answer_file(util::utf8_of(converted));
        dialogs().answer_yes();
        press(studio->window(), "JPG/PNG →\nPDF");
        pump();
        ASSERT_EQ(listed(), plus(expected, converted)) << last_message(dialogs());
        EXPECT_EQ(studio->session().path(), util::utf8_of(picture));
        auto document = pdf::Document::open(converted);
        ASSERT_TRUE(document.ok()) << document.message();
        EXPECT_NEAR(document->page_size(0)->width, (90 + index) * 72.0 / 300, 0.01);
    }
}

TEST_F(AwkwardNames, ThePhotoAndSignatureResizerOpensAndSavesExactlyTheNamedFiles)
{
    auto* resizer = tk::open_window<PhotoSignatureResize>(host());
    ASSERT_NE(resizer, nullptr);
    pump_for(200);
    int index = 0;
    for (const AwkwardName& name : awkward_names()) {
        SCOPED_TRACE(name.label);
        ++index;
        const int width = 400 + 10 * index;
        for (const char* extension : { ".jpg", ".png" }) {
            const fs::path source = awkward_path(m_dir.path(), name, extension);
            const imaging::Image photo = photo_fixtures::halves(width, 500);
            ASSERT_TRUE((extension == std::string(".jpg") ? imaging::save_jpeg(photo, util::utf8_of(source))
                                                           : imaging::save_png(photo, util::utf8_of(source))).ok());
            std::set<std::string> expected = listed();

            dialogs().clear();
            dialogs().answer_file(util::utf8_of(source));
            press(resizer->window(), "▣\nOPEN IMAGE");
            pump_for(150);
            ASSERT_EQ(resizer->session().path(), util::utf8_of(source)) << resizer->status() << " " << last_message(dialogs());
            EXPECT_EQ(listed(), expected) << "opening writes nothing";

            // Saved as the window's default, a JPEG.
            const fs::path out = awkward_path(m_dir.path(), name, std::string(" resized ") + (extension + 1) + ".jpg");
            dialogs().clear();
            dialogs().answer_file(util::utf8_of(out));
            dialogs().answer_yes();
            press(resizer->window(), "▣\nRESIZE & SAVE");
            ASSERT_EQ(listed(), plus(expected, out)) << last_message(dialogs());
            ASSERT_GE(dialogs().calls().size(), 2u);
            EXPECT_EQ(dialogs().calls()[1].text, "Photo / Signature saved successfully.\n\n" + util::utf8_of(out));
            EXPECT_TRUE(imaging::decode_file(util::utf8_of(out)).ok());
        }
    }
}

} // namespace
