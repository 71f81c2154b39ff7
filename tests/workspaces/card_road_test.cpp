// The road of one card through the real program: the main window's "🪪 A Card Print", the chosen
// protected PDF, a wrong and then the right password in the real "🔒 Security Check", the previews,
// the real face enhancer, the queue counter, the multi-card sheet, and "🖨️ PRINT NOW" to the test's
// own raw queue on the test cupsd and, with a PDF printer configured, to a saved PDF.
#include "main_window_fixture.hpp"
#include "workspace_fixture.hpp"

#include "main/config_store.hpp"
#include "main/kestrolane_master.hpp"
#include "pdf/document.hpp"
#include "platform/printers.hpp"
#include "print_studio/card_strip.hpp"
#include "print_studio/print_studio_module.hpp"
#include "../platform/test_helpers.hpp"

#include "print_spool.hpp"
#include "test_system.hpp"
#include "window_icon.hpp"

#include <cstdlib>
#include <fstream>

using namespace workspace_testing;
using DialogKind = testing_support::DialogCall::Kind;

namespace {

// The red, green, blue of a Tk photo's pixel.
std::string photo_pixel(const std::string& photo, int x, int y)
{
    return tk::call_text({ photo, "get", x, y });
}

class CardRoad : public MainWindowTest {
protected:
    std::vector<DialogCall> messages(DialogKind kind)
    {
        std::vector<DialogCall> found;
        for (const DialogCall& call : dialogs().calls())
            if (call.kind == kind)
                found.push_back(call);
        return found;
    }
    // Opens the multi-card sheet on the queue and presses "🖨️ PRINT NOW".
    void print_multi_sheet()
    {
        press(m_top, "🖨️ OPEN MULTI-CARD");
        pump();
        tk::Toplevel sheet = window_titled("Kestrolane - Multi-Card Quick Print");
        ASSERT_FALSE(sheet.empty());
        press(sheet, "🖨️ PRINT NOW");
        pump();
    }
};

TEST_F(CardRoad, OneProtectedCardFromItsPdfToPaperAndToASavedPdf)
{
    press(m_top, "🪪 A Card Print");
    pump();
    ASSERT_FALSE(find_by_text(m_master->workspace(), "🪪 A Card").empty()) << "the Aadhaar workspace did not open";

    dialogs().answer_file(make_card_file(m_dir, "EAadhaar_RAVI.pdf", CardFile::Aes256).string());
    press(m_master->workspace(), "📥 Upload PDF");
    pump();
    unlock_with("RAVI1991");
    ASSERT_FALSE(security_dialog().empty());
    EXPECT_FALSE(find_by_text(security_dialog(), "❌ Incorrect Password").empty());
    unlock_with(PASSWORD);
    ASSERT_TRUE(security_dialog().empty());
    EXPECT_FALSE(find_by_text(m_master->workspace(), "EAadhaar_RAVI.pdf").empty());

    std::vector<tk::Canvas> previews;
    for (const tk::Widget& widget : descendants(m_master->workspace()))
        if (widget.widget_class() == "Canvas")
            previews.push_back(widget.as<tk::Canvas>());
    ASSERT_EQ(previews.size(), 2u);
    auto front_items = canvas_items(previews[0]);
    ASSERT_EQ(front_items.size(), 1u);
    EXPECT_EQ(canvas_items(previews[1]).size(), 1u);
    // The photo's middle on the 350 x 220 preview.
    const int px = static_cast<int>(350 * 0.16), py = static_cast<int>(220 * 0.45);
    std::string photo_before = photo_pixel(front_items[0].image, px, py);
    save_screenshot(m_top, "card_road_workspace");

    // The real enhancer: its one-click preset, then back onto the card.
    dialogs().clear();
    press(m_master->workspace(), "✨ HD Photo / Color Fix");
    pump();
    tk::Toplevel enhancer = window_titled("PRO Studio - Ultimate DSLR Fix");
    ASSERT_FALSE(enhancer.empty()) << (dialogs().calls().empty() ? "" : dialogs().calls().back().text);
    // An enhancer that opened is no failure: nothing says otherwise over it.
    EXPECT_TRUE(messages(DialogKind::Error).empty()) << messages(DialogKind::Error).front().text;
    press(enhancer, "✨ 1-CLICK MAGIC FIX");
    press(enhancer, "✅ APPLY TO CARD");
    pump();
    EXPECT_TRUE(window_titled("PRO Studio - Ultimate DSLR Fix").empty());
    auto fixed_items = canvas_items(previews[0]);
    EXPECT_NE(photo_pixel(fixed_items.back().image, px, py), photo_before);
    // The card outside the photo is as it was: the blue strip along the bottom.
    EXPECT_EQ(photo_pixel(fixed_items.back().image, 175, 214), photo_pixel(front_items[0].image, 175, 214));

    dialogs().clear();
    press(m_master->workspace(), "➕ Add to Print Queue");
    EXPECT_FALSE(find_by_text(m_top, "🗂️ PRINT QUEUE: 1/5").empty());
    ASSERT_EQ(messages(DialogKind::Info).size(), 1u);
    EXPECT_EQ(messages(DialogKind::Info)[0].text, "Document added to Queue! (1/5)");

    const testing_support::SpoolQueue own_queue;
    const char* file_queue = own_queue.name().c_str();
    auto spool = testing_support::print_spool_folder();
    if (!spool || !*file_queue)
        GTEST_SKIP() << "no test cupsd: run through scripts/test";

    // To the printer: one document on a queue of its own.
    ASSERT_TRUE(kestrolane::save_config({ { "default_printer", file_queue } }).ok());
    testing_support::SpoolWatch watch(*spool, file_queue);
    // The program's icon, found in the current folder as the program finds it beside itself.
    const std::filesystem::path folder_before = std::filesystem::current_path();
    std::filesystem::copy_file(std::filesystem::path(KL_TEST_DATA_DIR) / "../../resources/logo.ico", m_dir.path() / "logo.ico");
    std::filesystem::current_path(m_dir.path());
    press(m_top, "🖨️ OPEN MULTI-CARD");
    pump();
    std::filesystem::current_path(folder_before);
    tk::Toplevel sheet = window_titled("Kestrolane - Multi-Card Quick Print");
    ASSERT_FALSE(sheet.empty());
    save_screenshot(sheet, "card_road_multi_sheet");
    EXPECT_TRUE(testing_support::has_window_icon(sheet)) << "the program's icon";
    dialogs().clear();
    press(sheet, "🖨️ PRINT NOW");
    pump();
    ASSERT_FALSE(messages(DialogKind::Info).empty()) << (dialogs().calls().empty() ? "" : dialogs().calls().back().text);
    EXPECT_EQ(messages(DialogKind::Info)[0].title, "Print Sent");
    EXPECT_TRUE(watch.next()) << "nothing reached " << file_queue;
    EXPECT_TRUE(watch.arrived().empty()) << "one document, no more";
    EXPECT_FALSE(find_by_text(m_top, "🗂️ PRINT QUEUE: 1/5").empty()) << "printing keeps the queue";

    // To a saved PDF: a printer whose name says PDF.
    ASSERT_TRUE(kestrolane::save_config({ { "default_printer", "Microsoft Print to PDF" } }).ok());
    std::filesystem::path saved = m_dir / "sheet.pdf";
    dialogs().clear();
    dialogs().answer_file(saved.string());
    print_multi_sheet();
    ASSERT_TRUE(std::filesystem::exists(saved)) << (dialogs().calls().empty() ? "" : dialogs().calls().back().text);
    EXPECT_EQ(messages(DialogKind::Info).back().text, "PDF Saved.");
    EXPECT_EQ(kltest::pdfinfo_field(saved.string(), "Title"), "Kestrolane Secure Document");
    EXPECT_EQ(kltest::pdfinfo_field(saved.string(), "Author"), "None");
    EXPECT_EQ(kltest::pdfinfo_field(saved.string(), "Producer"), "Kestrolane V2.0.0");

    // Read back at full size, which takes a while on a busy machine: no time bound for the check.
    auto document = pdf::Document::open(saved, std::nullopt, pdf::Limits { .max_render_time = std::chrono::minutes(2) });
    ASSERT_TRUE(document.ok()) << document.message();
    EXPECT_EQ(document->page_count(), 1);
    auto page = document->render(0, 600.0 / 72);
    ASSERT_TRUE(page.ok()) << page.message();
    // The first strip starts at (220, 8) of the 600-dpi page; the front sits inside its margin and frame.
    kestrolane::StripGeometry g = kestrolane::strip_geometry(1);
    int front_x = 220 + g.pad + g.border_px, front_y = 8 + g.pad + g.border_px;
    auto at = [&](double fx, double fy) {
        return *imaging::read_pixel(*page, front_x + static_cast<int>(g.cw * fx), front_y + static_cast<int>(g.ch * fy));
    };
    imaging::Color strip = at(0.5, 0.95);
    EXPECT_GT(strip.b, strip.r + 60) << "the blue strip along the front's bottom";
    imaging::Color text = at(0.65, 0.32);
    EXPECT_LT(text.r + text.g + text.b, 150) << "a line of the front's text";
    imaging::Color card = at(0.65, 0.26);
    EXPECT_GT(card.r + card.g + card.b, 600) << "the card between its lines";
}

TEST_F(CardRoad, TheChildWorkspaceOpensBothSingleCardSheetsAndIsFreshEachTime)
{
    press(m_top, "👦 Child A Print");
    pump();
    EXPECT_FALSE(find_by_text(m_master->workspace(), "👦 B A Card").empty());
    dialogs().answer_file(make_card_file(m_dir, "child.pdf", CardFile::Plain).string());
    press(m_master->workspace(), "📥 Upload PDF Document");
    pump();
    EXPECT_FALSE(find_by_text(m_master->workspace(), "child.pdf").empty());

    struct Sheet {
        const char* button;
        const char* title;
        const char* close;
        std::size_t pictures; // on its canvases, with the card
    };
    for (const Sheet& sheet : { Sheet { "🖨️ Quick Print (A4)", "Kestrolane - Single Quick Print", "Close Quick Print", 1 },
             Sheet { "🖼️ 4x6 Photo Print", "Kestrolane - 4x6 Photo Paper Print", "Close", 2 } }) {
        press(m_master->workspace(), sheet.button);
        pump();
        tk::Toplevel window = window_titled(sheet.title);
        ASSERT_FALSE(window.empty()) << sheet.title;
        EXPECT_EQ(tk::grab_current().path(), window.path());
        // The sheet shows the workspace's card.
        std::size_t pictures = 0;
        for (const tk::Widget& widget : descendants(window))
            if (widget.widget_class() == "Canvas")
                for (const CanvasItem& item : canvas_items(widget.as<tk::Canvas>()))
                    pictures += item.image.empty() ? 0 : 1;
        EXPECT_EQ(pictures, sheet.pictures) << sheet.title;
        press(window, sheet.close);
        pump();
        EXPECT_TRUE(window_titled(sheet.title).empty());
    }
    EXPECT_TRUE(m_master->shared_print_queue().empty()) << "the single-card sheets leave the queue alone";
    std::size_t kept = tk::kept_object_count();
    press(m_top, "👦 Child A Print");
    pump();
    EXPECT_FALSE(find_by_text(m_master->workspace(), "No file loaded").empty());
    EXPECT_TRUE(find_by_text(m_master->workspace(), "child.pdf").empty());
    EXPECT_EQ(tk::kept_object_count(), kept) << "the old workspace went with its widgets";
}

TEST_F(CardRoad, WithThePrintFolderTakenTheWorkspaceStillWorksAndOnlyAShellPrintSaysWhy)
{
    // The print sheets' module settles printer support at its first load in a process: ctest runs
    // each case in a process of its own; where the whole program runs in one (under wine), this
    // case runs again alone in a new one.
    if (kestrolane::print_studio_module().loaded()) {
        const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
        testing_support::ChildRun alone = testing_support::run_child(
            { testing_support::this_program(), std::string("--gtest_filter=") + self->test_suite_name() + "." + self->name() });
        EXPECT_EQ(alone.exit_code, 0) << alone.output;
        EXPECT_NE(alone.output.find("[  PASSED  ] 1 test."), std::string::npos) << alone.output;
        return;
    }
    // Someone's file where the private print folder belongs, before the print sheets' module loads.
    std::filesystem::path taken = m_dir / "kestrolane";
    std::ofstream(taken) << "someone else's";
    kltest::ScopedEnv private_base(testing_support::private_folder_base_variable(), m_dir.path().string());
    kltest::ScopedEnv no_support(platform::NO_PRINTER_SUPPORT_ENV, "1");

    press(m_top, "👦 Child A Print");
    pump();
    ASSERT_FALSE(find_by_text(m_master->workspace(), "👦 B A Card").empty()) << "the workspace opens, not the dashboard";
    dialogs().answer_file(make_card_file(m_dir, "child.pdf", CardFile::Plain).string());
    press(m_master->workspace(), "📥 Upload PDF Document");
    pump();
    EXPECT_FALSE(find_by_text(m_master->workspace(), "child.pdf").empty());

    ASSERT_TRUE(kestrolane::save_config({ { "default_printer", "Office Laser" } }).ok());
    dialogs().clear();
    press(m_master->workspace(), "🖨️ Quick Print (A4)");
    pump();
    tk::Toplevel sheet = window_titled("Kestrolane - Single Quick Print");
    ASSERT_FALSE(sheet.empty());
    press(sheet, "🖨️ PRINT NOW");
    pump();
    std::vector<DialogCall> errors = messages(DialogKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "Printer Blocked/Offline");
    EXPECT_EQ(errors[0].text, "Hardware Print failed:\nThe private temporary folder " + taken.string() + " is not a real folder.");
    EXPECT_EQ(kltest::read_file(taken.string()), "someone else's");
    sheet.destroy();
    pump();

    // The rest goes on: the card reaches the queue.
    dialogs().clear();
    press(m_master->workspace(), "➕ Add to Print Queue");
    EXPECT_EQ(m_master->shared_print_queue().size(), 1u);
}

} // namespace
