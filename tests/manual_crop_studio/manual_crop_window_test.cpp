// The manual crop studio in the real main window on a real screen: opened from the sidebar, fed
// through the dialog double and the real password prompt, cropped with the toolkit's mouse events,
// walked through the next-step dialogs, the slider enhancer and the final preview, and handed to the
// queue and the multi sheet.
#include "manual_crop_window_fixture.hpp"

#include "../workspaces/busy_probe.hpp"
#include "manual_crop_studio/crop_loading.hpp"
#include "manual_crop_studio/crop_session.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

using namespace workspace_testing;
using namespace manual_crop_testing;
using namespace manual_crop;

// The window is reached only by its title here, because the sidebar keeps the workspace object to
// itself. The test therefore checks what a user can see: the modal grab, the controls on the
// screen, and the close box, after which both the window and its grab must be gone.
TEST_F(ManualCropWindow, TheSidebarOpensItAsAModalWindowThatItsCloseBoxCloses)
{
    tk::Toplevel window = open_from_sidebar();
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(tk::grab_current().path(), window.path());
    EXPECT_TRUE(m_master->workspace().children().empty()) << "the workspace frame stays empty";
    EXPECT_FALSE(find_by_text(window, "Ready - Please upload a document to begin.").empty());
    // Every control is on the screen, down to the photo's result box and the status bar.
    tk::update();
    // Texts are looked up one by one so that a failure names its control. The position is that of
    // the widget's lower right corner: root_y plus height must not pass the screen height, so on a
    // 768 high screen a button starting at 750 and 30 high would fail although it is mapped.
    for (const char* text : { "📂 Upload Document", "No file loaded", "🟦 FRONT SIDE", "🟩 BACK SIDE", "🟨 PHOTO", "↩ Clear Selection", "🧹 Clear All",
             "✨ Photo Enhancer", "👁 View Final Output", "−", "100%", "+", "FIT", "FRONT SIDE", "BACK SIDE", "PHOTO",
             "Ready - Please upload a document to begin." }) {
        tk::Widget widget = find_by_text(window, text);
        ASSERT_FALSE(widget.empty()) << text;
        EXPECT_TRUE(widget.is_mapped()) << text;
        EXPECT_LE(widget.root_y() + widget.height(), window.screen_height()) << text;
        EXPECT_LE(widget.root_x() + widget.width(), window.screen_width()) << text;
    }
    // The answer has to be in the dialog double before the button is pressed, since the press asks
    // for the file. The fixture's load() does the same but needs the workspace pointer, which this
    // test does not have.
    dialogs().answer_file(make_card_file(m_dir, "card.pdf", CardFile::Plain).string());
    press(window, "📂 Upload Document");
    pump_for(150);
    // Checked again with a document loaded, because the page picture must not make the window grow
    // past the bottom of the screen.
    EXPECT_LE(window.root_y() + window.height(), window.screen_height());
    save_screenshot(window, "manual_crop_in_main_window_" + screen_name(window));
    // Without a command, "wm protocol" returns the handler registered for the close box. The outer
    // call runs that handler, so the window closes the way the window manager would close it and
    // not by a plain destroy.
    tk::call({ tk::call_text({ "wm", "protocol", window.path(), "WM_DELETE_WINDOW" }) });
    pump();
    EXPECT_TRUE(window_titled(CROP_TITLE).empty());
    EXPECT_TRUE(tk::grab_current().empty());
}

// The same locked file is loaded twice, first with a wrong password and then with the right one. A
// wrong password ends that load instead of asking again, so every attempt needs a load of its own.
TEST_F(ManualCropWindow, AProtectedPdfAsksOnceAWrongPasswordEndsTheLoadAndTheRightOneOpensEveryPage)
{
    ManualCropWorkspace* studio = open_studio();
    pdf_fixtures::write_file(m_dir / "plain.pdf",
        pdf_fixtures::build_pdf({ card_fixtures::card_page(card_fixtures::PERSON_A), card_fixtures::card_page(card_fixtures::PERSON_B),
            card_fixtures::card_page(card_fixtures::PERSON_A) }));
    pdf_fixtures::encrypt(m_dir / "plain.pdf", m_dir / "locked.pdf", pdf_fixtures::Cipher::Aes256, PASSWORD, "owner");
    for (const char* password : { "RAVI1991", PASSWORD }) {
        load(studio, m_dir / "locked.pdf");
        tk::Toplevel prompt = window_titled("Security Check");
        ASSERT_FALSE(prompt.empty());
        EXPECT_EQ(tk::grab_current().path(), prompt.path());
        EXPECT_FALSE(find_by_text(prompt, "Enter password to unlock:\nlocked.pdf").empty());
        // The first press comes with the entry still empty. It must add a "Required" message and
        // leave this same prompt open, so the handle taken above stays usable for the real
        // attempt.
        press(prompt, "Unlock");
        ASSERT_FALSE(window_titled("Security Check").empty()) << "an empty password is refused";
        EXPECT_EQ(messages().back().title, "Required");
        // The entry has no text to be found by, so it is picked out by its widget class among
        // everything inside the prompt.
        for (const tk::Widget& widget : descendants(prompt))
            if (widget.widget_class() == "Entry")
                type_into(widget, password);
        press(prompt, "Unlock");
        pump_for(50);
        EXPECT_TRUE(window_titled("Security Check").empty()) << "one prompt per load";
    }
    // The order of the messages follows from the loop: the first round gives "Required" at 0 and
    // the wrong password's message at 1, the second gives "Required" at 2. Hence at least three
    // messages, and index 1 for the refusal.
    const auto seen = messages();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[1].text, "Incorrect Password or Corrupted Document.");
    EXPECT_EQ(studio->status(), "Loaded successfully • 3 page(s) ready.");
    EXPECT_EQ(studio->page_selector().values(), (std::vector<std::string> { "Page 1", "Page 2", "Page 3" }));
    EXPECT_EQ(page_size(studio), (imaging::Size { 2475, 3500 }));
    EXPECT_EQ(tk::grab_current().path(), studio->window().path()) << "the grab comes back to the studio";

    // A crop, then another page: the crop goes.
    drag(studio, page_box(card_fixtures::FRONT_AREA, { 0, 0, 1, 1 }, page_size(studio)), false);
    EXPECT_EQ(studio->status(), "Selected FRONT side.");
    // The index counts from zero, so 1 is "Page 2". Setting a combobox from code raises no
    // selection event in Tk, so the event is generated by hand; without it the studio would not
    // learn of the new page.
    studio->page_selector().set_current(1);
    tk::call({ "event", "generate", studio->page_selector().path(), "<<ComboboxSelected>>" });
    pump();
    EXPECT_EQ(studio->session().page_index(), 1);
    EXPECT_FALSE(studio->session().any_crop());
    // The next step is due 100 ms after a crop, so 160 ms is long enough for a timer that survived
    // the page change to show its dialog.
    pump_for(160);
    EXPECT_TRUE(window_titled(NEXT_STEP_TITLE).empty()) << "the crop went before its next step";
}

// A good card is loaded first, so that every failed load has a shown document and a status it
// could spoil. Comparing the status with the one saved here shows that a failure leaves the studio
// as it was.
TEST_F(ManualCropWindow, UnreadableDocumentsSayWhyWithoutAPasswordPromptAndChangeNothing)
{
    ManualCropWorkspace* studio = loaded_card_studio();
    const std::string before = studio->status();
    struct Case {
        CardFile kind;
        const char* name;
        const char* title;
    } cases[] = {
        { CardFile::Damaged, "damaged.pdf", "Error" },
        { CardFile::NotPdf, "letter.pdf", "Error" },
        { CardFile::Missing, "gone.pdf", "Error" },
        { CardFile::NotPdf, "letter.txt", "Notice" },
    };
    // The messages are cleared before each load, so a count of one belongs to that case alone. The
    // two NotPdf rows differ only in their file name, yet expect different titles: the .txt name
    // is turned away with a notice, while the .pdf name gets as far as an error.
    for (const Case& c : cases) {
        dialogs().clear();
        load(studio, make_card_file(m_dir, c.name, c.kind));
        EXPECT_TRUE(window_titled("Security Check").empty()) << c.name;
        ASSERT_EQ(messages().size(), 1u) << c.name;
        EXPECT_EQ(messages()[0].title, c.title) << c.name;
        EXPECT_EQ(studio->status(), before) << c.name;
    }
    // Only the last round's messages are left after the loop, so this is the text for letter.txt.
    EXPECT_EQ(messages()[0].text, INVALID_FORMAT_TEXT);
    pdf_fixtures::Page blank;
    // A default page draws nothing. The file is a well-formed PDF that opens, and the refusal
    // comes from its pages being empty, which is reported as a render error and not as an
    // unreadable file.
    pdf_fixtures::write_file(m_dir / "blank.pdf", pdf_fixtures::build_pdf({ blank }));
    dialogs().clear();
    load(studio, m_dir / "blank.pdf");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Render Error");
    EXPECT_EQ(messages()[0].text, std::string("Could not render PDF pages.\nDetails: ") + BLANK_DOCUMENT_TEXT);
    EXPECT_EQ(studio->status(), before);

    // The fill operator of the card's rectangles is replaced by a stray brace. Old and new text
    // have the same length, so the byte offsets in the file stay right and the failure comes from
    // drawing the page, not from opening the document.
    pdf_fixtures::write_file(m_dir / "broken.pdf",
        pdf_fixtures::damage::replaced(card_fixtures::card_pdf(card_fixtures::PERSON_A), " re f\n", " re }\n"));
    dialogs().clear();
    load(studio, m_dir / "broken.pdf");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Render Error");
    // rfind with position 0 can only match at the start, so this is a "starts with" test. The rest
    // of the text is the renderer's own detail and is left open; it is printed when the test
    // fails.
    EXPECT_EQ(messages()[0].text.rfind("Could not render PDF pages.\nDetails: Page 1 render failed: ", 0), 0u) << messages()[0].text;
    EXPECT_EQ(studio->status(), before);
    // The broken file had been opened before its page failed to draw, so the session must not have
    // taken it over in part.
    EXPECT_EQ(studio->session().page_count(), 1) << "the shown document stays whole";
}

// A window lower than its left column's controls (Windows draws its buttons taller than X11, and a
// screen may be 720 high): the column scrolls, and its last button keeps its whole height.
TEST_F(ManualCropWindow, ALowWindowScrollsTheControlsColumnAndSqueezesNoButton)
{
    ManualCropWorkspace* studio = open_studio();
    // The minimum size goes down first, otherwise it could hold the window above the height of 480
    // asked for next and the column would have no reason to scroll.
    tk::call({ "wm", "minsize", studio->window().path(), 600, 400 });
    studio->window().geometry("1080x480");
    pump();
    tk::update();
    for (const char* text : { "📂 Upload Document", "👁 View Final Output" }) {
        tk::Widget button = find_by_text(studio->window(), text);
        ASSERT_FALSE(button.empty()) << text;
        EXPECT_TRUE(button.is_mapped()) << text;
        // A geometry manager short of room gives a widget less than it requested. Equal heights
        // therefore show that the missing space was taken up by scrolling and not by the button.
        EXPECT_EQ(button.height(), button.req_height()) << text;
    }
    int scroll_bars = 0;
    // Only mapped scrollbars are added up, each true condition counting as 1. A bar that exists
    // but is hidden does not change the sum.
    for (const tk::Widget& widget : descendants(studio->window()))
        scroll_bars += widget.widget_class() == "Scrollbar" && widget.is_mapped();
    EXPECT_EQ(scroll_bars, 1) << "the column scrolls to its last buttons";
}

TEST_F(ManualCropWindow, JpegAndPngOpenAsOnePageAndBlankPaperIsNoCrop)
{
    ManualCropWorkspace* studio = open_studio();
    // White paper of 800 × 500 with a blue block over x 50 to 350 and y 50 to 250. The two drags
    // below rely on these numbers: one stays outside the block, the other inside it.
    imaging::Image photo = imaging::new_image(800, 500, imaging::Mode::RGB, { 255, 255, 255 });
    imaging::paste(photo, imaging::new_image(300, 200, imaging::Mode::RGB, { 40, 60, 160 }), 50, 50);
    ASSERT_TRUE(imaging::save_jpeg(photo, (m_dir / "scan.JPEG").string()).ok());
    ASSERT_TRUE(imaging::save_png(photo, (m_dir / "scan.png").string()).ok());
    // The upper-case extension is part of the test: scan.JPEG has to open just like scan.png, at
    // its own pixel size and with no scaling to a page format.
    for (const char* name : { "scan.JPEG", "scan.png" }) {
        load(studio, m_dir / name);
        EXPECT_EQ(studio->status(), "Loaded successfully • 1 page(s) ready.") << name;
        EXPECT_EQ(page_size(studio), (imaging::Size { 800, 500 }));
    }
    // The box begins at x 450 and y 300, beyond the block's right and lower edges, so it holds
    // nothing but white. It is large enough to be a crop, which leaves missing ink as the reason
    // for the refusal.
    drag(studio, { 450, 300, 750, 480 });
    EXPECT_EQ(studio->status(), NO_INK_TEXT);
    EXPECT_FALSE(studio->session().any_crop());
    // These 20 × 20 pixels lie inside the blue block, so there is ink and only the size can be at
    // fault.
    drag(studio, { 60, 60, 80, 80 });
    EXPECT_EQ(studio->status(), "Selection too small. Please select a larger area.");
}

TEST_F(ManualCropWindow, TheViewportResamplesOnlyForANewZoomAndADragKeepsItsPressPointOnThePage)
{
    ManualCropWorkspace* studio = loaded_card_studio();
    // A document opens fitted into the canvas less its margin of 25, whatever the zoom was before.
    auto fitted_zoom = [this, studio] {
        // The smaller of the two ratios lets the whole page fit. With a canvas of 800 × 600 and a
        // page of 2475 × 3500 the width would allow 775 / 2475 = 0.313 and the height 575 / 3500 =
        // 0.164, so the zoom would be 0.164.
        return std::min((studio->canvas_size().width - 25.0) / page_size(studio).width, (studio->canvas_size().height - 25.0) / page_size(studio).height);
    };
    EXPECT_DOUBLE_EQ(studio->zoom(), fitted_zoom());
    const int fitted = studio->resample_count();
    // 400 %: one resample of what the canvas shows, the same picture again for a box redraw.
    for (int i = 0; i < 30; ++i)
        press(studio->window(), "+");
    // Thirty presses are meant to run into the upper end of the zoom, which has to be exactly 4.0
    // and not the nearest step below or above it.
    EXPECT_EQ(studio->zoom(), 4.0);
    EXPECT_EQ(find_by_text(studio->window(), "400%").widget_class(), "Label");
    const int at_400 = studio->resample_count();
    EXPECT_GT(at_400, fitted);
    const auto items = canvas_items(studio->canvas());
    ASSERT_FALSE(items.empty());
    const imaging::Image shown = photo_pixels(items[0].image);
    // At 400 % a page 2475 wide would need a picture of 9900 pixels. A width close to that of the
    // canvas shows that only the visible part was made, with 8 pixels left for rounding at the
    // edges.
    EXPECT_LE(shown.width(), studio->canvas_size().width + 8) << "only what the canvas shows is resampled";
    // The same file is loaded again while the zoom stands at 400 %, so a zoom carried over from
    // the earlier document would show at once.
    load(studio, m_dir / "card.pdf");
    EXPECT_DOUBLE_EQ(studio->zoom(), fitted_zoom()) << "a new document is fitted again";

    press(studio->window(), "FIT");
    const ViewMapping fit = studio->mapping();
    // Canvas position = origin + page position × zoom, so the press lands on page point (300,
    // 2600) wherever the fitted page lies on the canvas.
    mouse(studio->canvas(), "<ButtonPress-1>", fit.origin_x + 300 * fit.zoom, fit.origin_y + 2600 * fit.zoom);
    // The count is read after the press, so that only the ten motion events below can change it.
    // They lead to page point (700, 3000).
    const int before_motion = studio->resample_count();
    for (int step = 1; step <= 10; ++step)
        mouse(studio->canvas(), "<B1-Motion>", fit.origin_x + (300 + 40 * step) * fit.zoom, fit.origin_y + (2600 + 40 * step) * fit.zoom);
    EXPECT_EQ(studio->resample_count(), before_motion) << "a drag moves the band only";
    // A zoom mid-drag: the box still starts where the press was on the page.
    studio->setzoom(fit.zoom * 1.5);
    const ViewMapping zoomed = studio->mapping();
    // The release point is worked out with the mapping after the zoom. The old mapping would name
    // another page point, as the origin and the scale have both changed since the press.
    mouse(studio->canvas(), "<ButtonRelease-1>", zoomed.origin_x + 900 * zoomed.zoom, zoomed.origin_y + 3100 * zoomed.zoom);
    ASSERT_EQ(studio->session().boxes().size(), 1u) << studio->status();
    const imaging::Box box = studio->session().boxes()[0].second;
    // mouse() cuts coordinates to whole canvas pixels, and in a fitted view one of those covers
    // several page pixels, about 6 at a zoom of 0.164. The tolerance of 8 allows for that, yet is
    // far too small to hide a press point moved by the zoom.
    EXPECT_NEAR(box.left, 300, 8);
    EXPECT_NEAR(box.top, 2600, 8);
    EXPECT_NEAR(box.right, 900, 8);
    EXPECT_NEAR(box.bottom, 3100, 8);
    // No events are pumped between the release and this press, so the crop's next step is still
    // waiting when everything is cleared.
    press(studio->window(), "🧹 Clear All");
    pump_for(160);
    EXPECT_TRUE(window_titled(NEXT_STEP_TITLE).empty()) << "Clear All within 100 ms: no next step";
}

TEST_F(ManualCropWindow, ACardGoesFromThreeCropsThroughTheEnhancerAndThePreviewToTheQueueAndTheMultiSheet)
{
    ManualCropWorkspace* studio = loaded_card_studio();
    const imaging::Size page = page_size(studio);
    drag(studio, page_box(card_fixtures::FRONT_AREA, { 0, 0, 1, 1 }, page));
    ASSERT_EQ(studio->session().boxes().size(), 1u);
    // The width is kept for the end of the test, when the studio's window is gone and the queued
    // front has to be compared with the crop it came from.
    const int front_width = studio->session().boxes()[0].second.width();
    answer_next_step("🟩  Extract Back Side");
    EXPECT_EQ(tk::grab_current().path(), studio->window().path()) << "the grab comes back from the next step";
    EXPECT_EQ(studio->mode(), CropMode::Back);
    EXPECT_EQ(studio->status(), "Mode: BACK — Please select the area on the document.");
    drag(studio, page_box(card_fixtures::BACK_AREA, { 0, 0, 1, 1 }, page));
    answer_next_step("🟨  Extract / Enhance Photo");
    EXPECT_EQ(studio->mode(), CropMode::Photo);
    // The photo lies inside the front area. Three boxes afterwards show that an overlapping crop
    // of another mode replaces nothing.
    drag(studio, page_box(card_fixtures::FRONT_AREA, card_fixtures::PHOTO_IN_FRONT, page));
    EXPECT_EQ(studio->session().boxes().size(), 3u);
    save_screenshot(studio->window(), "manual_crop_three_crops_" + screen_name(studio->window()));
    // The dialog is waited for by hand here and not through answer_next_step(), because the test
    // looks at its buttons and answers with a key.
    pump_for(160);
    tk::Toplevel next = window_titled(NEXT_STEP_TITLE);
    ASSERT_FALSE(next.empty());
    save_screenshot(next, "manual_crop_next_step_photo");
    EXPECT_TRUE(find_by_text(next, "🟩  Extract Back Side").empty()) << "the photo stage offers two answers";
    press_key(next, "Escape"); // Escape answers "done": the enhancer follows
    pump_for(200);
    tk::Toplevel enhancer = window_titled(ENHANCER_TITLE);
    ASSERT_FALSE(enhancer.empty());
    pump_for(200);
    press(enhancer, "✨ AUTO ENHANCE");
    save_screenshot(enhancer, "manual_crop_enhancer_" + screen_name(enhancer));
    // crop() returns a pointer into the session, and applying the settings changes the picture
    // there. Without a copy there would be nothing left to compare with.
    const imaging::Image before = studio->session().crop(CropMode::Photo)->copy();
    press(enhancer, "✓ APPLY SETTINGS");
    // Checked straight after the press, before any events are pumped: once they are, the worker's
    // result may close the enhancer and take the button with it.
    EXPECT_EQ(find_by_text(enhancer, "ENCODING...").cget("-state"), "disabled");
    // The encoding time depends on the machine, so the loop looks every 30 ms and stops as soon as
    // the window is gone. After 100 rounds, about 3 seconds, the check below fails.
    for (int i = 0; i < 100 && !window_titled(ENHANCER_TITLE).empty(); ++i)
        pump_for(30);
    ASSERT_TRUE(window_titled(ENHANCER_TITLE).empty()) << "the worker's result closes the enhancer";
    EXPECT_EQ(studio->status(), "Photo Enhanced Successfully");
    const imaging::Image* after = studio->session().crop(CropMode::Photo);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->width(), before.width());
    // The width must stay and the bytes must differ: the enhancer changes the picture's colours,
    // not its size. The crop was fetched anew above, so these are the session's present pixels.
    EXPECT_NE(std::vector<std::uint8_t>(after->data(), after->data() + after->byte_size()),
        std::vector<std::uint8_t>(before.data(), before.data() + before.byte_size()));
    pump_for(160);
    tk::Toplevel preview = window_titled(PREVIEW_TITLE);
    ASSERT_FALSE(preview.empty()) << "the final preview follows the enhanced photo";
    ASSERT_NE(studio->final_window(), nullptr);
    EXPECT_EQ(studio->final_window()->info_text(), "FRONT: Ready\n\nBACK: Ready\n\nPHOTO: Ready");
    EXPECT_EQ(studio->final_window()->queue_button().cget("-state"), "normal");
    EXPECT_LE(find_by_text(preview, "✕ Close").root_y() + find_by_text(preview, "✕ Close").height(), preview.screen_height());
    save_screenshot(preview, "manual_crop_final_preview_" + screen_name(preview));

    dialogs().clear();
    press(preview, "➕ Add to Multi Queue");
    pump();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Success");
    EXPECT_EQ(messages()[0].text, "Document added to Queue.\nTotal in Queue: 1/5");
    EXPECT_TRUE(window_titled(CROP_TITLE).empty()) << "the studio closes after the hand-off";
    EXPECT_FALSE(find_by_text(m_top, "🗂️ PRINT QUEUE: 1/5").empty());
    ASSERT_EQ(m_master->shared_print_queue().size(), 1u);
    // An equal width shows that the crop went into the queue unscaled.
    EXPECT_EQ(m_master->shared_print_queue()[0].front.width(), front_width);

    press(m_top, "🖨️ OPEN MULTI-CARD");
    pump();
    tk::Toplevel sheet = window_titled("Kestrolane - Multi-Card Quick Print");
    ASSERT_FALSE(sheet.empty());
    save_screenshot(sheet, "manual_crop_multi_sheet");
    sheet.destroy();
}

TEST_F(ManualCropWindow, AFullQueueRefusesThePairAndBringsBothWindowsBack)
{
    ManualCropWorkspace* studio = loaded_card_studio();
    crop_front_and_back(studio);
    // The queue is filled from outside after the pair was cropped. Five tiny pictures reach its
    // limit, so the hand-off below is the sixth and must be refused.
    for (int i = 0; i < 5; ++i)
        m_master->shared_print_queue().push_back({ imaging::new_image(10, 10, imaging::Mode::RGB, {}), imaging::new_image(10, 10, imaging::Mode::RGB, {}) });
    // The back cut again, and its next step's review: the preview keeps the grab it took.
    drag(studio, page_box(card_fixtures::BACK_AREA, { 0, 0, 1, 1 }, page_size(studio)));
    answer_next_step("✓  Review Final Output");
    pump();
    tk::Toplevel preview = window_titled(PREVIEW_TITLE);
    ASSERT_FALSE(preview.empty());
    EXPECT_EQ(tk::grab_current().path(), preview.path());
    // The button is pressed while the preview is already open. The studio has to keep the existing
    // window, which the equal paths show.
    press(studio->window(), "👁 View Final Output");
    EXPECT_EQ(studio->final_window()->window().path(), preview.path()) << "never a second preview";
    dialogs().clear();
    press(preview, "➕ Add to Multi Queue");
    pump();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Queue Full");
    EXPECT_EQ(messages()[0].text, "Global Queue Full (5/5).");
    EXPECT_EQ(m_master->shared_print_queue().size(), 5u);
    // A refusal must leave neither window hidden and must give the grab back to the preview,
    // otherwise the user could not go on or close it.
    EXPECT_EQ(studio->window().state(), "normal");
    EXPECT_EQ(preview.state(), "normal");
    EXPECT_EQ(tk::grab_current().path(), preview.path());
    press(preview, "✕ Close");
    pump();
    EXPECT_EQ(studio->final_window(), nullptr);
    EXPECT_EQ(tk::grab_current().path(), studio->window().path()) << "the grab comes back to the studio";
}

// Message boxes that fail to show when their title is `failing`; the others are recorded and acknowledged.
class FailingBoxes final : public tk::Dialogs {
public:
    explicit FailingBoxes(std::string failing) : m_failing(std::move(failing)) {}
    // The failing title throws before anything is recorded, so `shown` lists only boxes that
    // really appeared. Every entry is stored as Info whatever kind was asked for, so tests using
    // this double cannot check the kind.
    bool message(tk::MessageKind, const std::string& title, const std::string& text, const tk::Widget& parent) override
    {
        if (title == m_failing)
            throw std::runtime_error("the message box could not be shown");
        shown.push_back({ DialogCall::Kind::Info, title, text, {}, parent.path() });
        return true;
    }
    // No file means a cancelled dialog. The hand-off under test does not depend on choosing files.
    std::optional<std::string> open_file(const tk::FileDialogOptions&, const tk::Widget&) override { return std::nullopt; }
    std::optional<std::string> save_file(const tk::FileDialogOptions&, const tk::Widget&) override { return std::nullopt; }
    std::vector<DialogCall> shown;

private:
    std::string m_failing;
};

// A hand-off that fails on its way (here the queue's "Success" box cannot be shown) brings both windows
// back and says what failed over the preview, which can then be used again.
TEST_F(ManualCropWindow, AHandOffThatFailsBringsBothWindowsBackAndSaysWhy)
{
    ManualCropWorkspace* studio = loaded_card_studio();
    crop_front_and_back(studio);
    studio->final_preview();
    pump();
    tk::Toplevel preview = window_titled(PREVIEW_TITLE);
    ASSERT_FALSE(preview.empty());
    {
        auto boxes = std::make_unique<FailingBoxes>("Success");
        // The reference is taken before the pointer is moved away. The object stays at its address
        // under its new owner, so the reference is good until the scripted boxes are put back at
        // the end of the block.
        const FailingBoxes& failing = *boxes;
        // The scripted boxes come back however this block is left.
        struct Restore {
            std::unique_ptr<tk::Dialogs> previous;
            // A failed ASSERT returns from the test at once, so putting the boxes back is left to
            // a destructor. Otherwise later tests would run with boxes that throw.
            ~Restore() { tk::set_dialogs(std::move(previous)); }
        } restore { tk::set_dialogs(std::move(boxes)) };
        press(preview, "➕ Add to Multi Queue");
        pump();
        EXPECT_EQ(preview.state(), "normal");
        EXPECT_EQ(studio->window().state(), "normal");
        // The "Success" box threw without being recorded, so the one entry is the error message
        // that followed it.
        ASSERT_EQ(failing.shown.size(), 1u);
        EXPECT_EQ(failing.shown[0].title, "Error");
        EXPECT_EQ(failing.shown[0].text, "The card could not be handed on.\nthe message box could not be shown");
        EXPECT_EQ(failing.shown[0].parent, preview.path());
    }
    ASSERT_NE(studio->final_window(), nullptr);
    EXPECT_EQ(studio->final_window()->window().path(), preview.path());
    // The card entered the queue before its "Success" box was tried, and the failure does not take
    // it out again. Pressing the button once more would therefore queue a second card.
    EXPECT_EQ(m_master->shared_print_queue().size(), 1u) << "what was done before the failure stays done";
    press(preview, "✕ Close");
    pump();
    EXPECT_EQ(studio->final_window(), nullptr);
}

TEST_F(ManualCropWindow, FastSinglePrintOpensTheSingleSheetOnThePair)
{
    ManualCropWorkspace* studio = loaded_card_studio();
    crop_front_and_back(studio);
    tk::Toplevel sheet = single_sheet_from_preview(studio);
    // If no sheet opened, the last dialog's text is printed, since it may name the reason. The
    // check for an empty list keeps back() from being called without messages.
    ASSERT_FALSE(sheet.empty()) << (dialogs().calls().empty() ? "" : dialogs().calls().back().text);
    EXPECT_TRUE(window_titled(CROP_TITLE).empty());
    EXPECT_TRUE(m_master->shared_print_queue().empty()) << "a single print does not queue";
}

TEST_F(ManualCropWindow, WithoutTheCropsItNeedsEachActionAsksForThem)
{
    ManualCropWorkspace* studio = loaded_card_studio();
    dialogs().clear();
    press(studio->window(), "👁 View Final Output");
    // Both presses come before the messages are read, so the order of the list is the order of the
    // presses: the preview's notice first, the enhancer's second. Asking for the enhancer without
    // a photo also switches the mode.
    press(studio->window(), "✨ Photo Enhancer");
    pump();
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0].title, "Notice");
    EXPECT_EQ(messages()[0].text, "Please select at least one area.");
    EXPECT_EQ(messages()[1].text, "Please select the PHOTO area first.");
    EXPECT_EQ(studio->mode(), CropMode::Photo) << "the radio buttons moved to the photo";
    EXPECT_EQ(studio->status(), "Mode: PHOTO — Please select the area on the document.");
    EXPECT_TRUE(window_titled(PREVIEW_TITLE).empty());
    EXPECT_TRUE(window_titled(ENHANCER_TITLE).empty());

    // "✨ Adjust Photo Again" without a photo closes the preview and asks for one.
    crop_front_and_back(studio);
    studio->final_preview();
    pump();
    dialogs().clear();
    press(window_titled(PREVIEW_TITLE), "✨ Adjust Photo Again");
    pump();
    EXPECT_TRUE(window_titled(PREVIEW_TITLE).empty());
    EXPECT_EQ(studio->final_window(), nullptr);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Selection");
    EXPECT_EQ(messages()[0].text, "Select PHOTO on the document and drag over the image area.");
    EXPECT_EQ(studio->mode(), CropMode::Photo);

    // "↩ Clear Selection" in a mode without a crop still says what it cleared.
    press(studio->window(), "↩ Clear Selection");
    EXPECT_EQ(studio->status(), "Cleared PHOTO selection.");
    // Clearing concerns the current mode only, so the front and back crops survive it.
    EXPECT_TRUE(studio->session().has_pair());
}

// "✨ Adjust Photo Again" with a photo: the preview goes and the enhancer opens on the photo; closing
// the enhancer brings no preview back, applying it brings a new one that shows the enhanced photo.
TEST_F(ManualCropWindow, AdjustPhotoAgainClosesThePreviewAndOnlyAnAppliedEnhancerBringsItBack)
{
    ManualCropWorkspace* studio = loaded_card_studio();
    crop_front_and_back(studio);
    studio->set_mode(CropMode::Photo);
    drag(studio, page_box(card_fixtures::FRONT_AREA, card_fixtures::PHOTO_IN_FRONT, page_size(studio)));
    pump_for(160);
    window_titled(NEXT_STEP_TITLE).destroy();
    pump();
    ASSERT_NE(studio->session().crop(CropMode::Photo), nullptr) << studio->status();
    studio->final_preview();
    pump();
    const imaging::Image shown_before = photo_pixels(studio->final_window()->panels()[static_cast<std::size_t>(CropMode::Photo)].cget("-image"));
    // The order matters. Cancel comes first and leaves the photo as it was, so the picture saved
    // above is still the right one to compare with when the second round applies its settings.
    for (const char* leave_by : { "Cancel", "✓ APPLY SETTINGS" }) {
        SCOPED_TRACE(leave_by);
        tk::Toplevel preview = window_titled(PREVIEW_TITLE);
        ASSERT_FALSE(preview.empty());
        press(preview, "✨ Adjust Photo Again");
        pump();
        EXPECT_FALSE(preview.exists()) << "the preview closes before the enhancer opens";
        EXPECT_EQ(studio->final_window(), nullptr);
        pump_for(200);
        tk::Toplevel enhancer = window_titled(ENHANCER_TITLE);
        ASSERT_FALSE(enhancer.empty());
        EXPECT_EQ(tk::grab_current().path(), enhancer.path());
        if (std::string(leave_by) == "Cancel") {
            press(enhancer, "Cancel");
            pump_for(300);
            EXPECT_TRUE(window_titled(PREVIEW_TITLE).empty()) << "no preview after the enhancer closed unapplied";
            // The second round begins with an open preview, and a cancelled enhancer does not
            // bring one, so it is opened here.
            studio->final_preview();
            pump();
            continue;
        }
        // The automatic settings are chosen first so that applying has something to change; the
        // comparison below needs a picture that differs.
        press(enhancer, "✨ AUTO ENHANCE");
        press(enhancer, leave_by);
        for (int i = 0; i < 100 && !window_titled(ENHANCER_TITLE).empty(); ++i)
            pump_for(30);
        pump_for(160);
        ASSERT_NE(studio->final_window(), nullptr) << "a new preview follows the applied enhancer";
        EXPECT_FALSE(window_titled(PREVIEW_TITLE).empty());
        const imaging::Image shown = photo_pixels(studio->final_window()->panels()[static_cast<std::size_t>(CropMode::Photo)].cget("-image"));
        // std::equal reads as many bytes from the second picture as the first one has, so a
        // difference in width must stop the test before it.
        ASSERT_EQ(shown.width(), shown_before.width());
        EXPECT_FALSE(std::equal(shown.data(), shown.data() + shown.byte_size(), shown_before.data())) << "the preview shows the enhanced photo";
    }
}

TEST_F(ManualCropWindow, ClosingWithATimerPendingOrAWindowOpenOverItLeavesNothingBehind)
{
    auto close = [](const tk::Toplevel& window) { tk::call({ tk::call_text({ "wm", "protocol", window.path(), "WM_DELETE_WINDOW" }) }); };
    // Counted before the first studio exists, so that whatever the three studios of this test
    // register has to be gone again at the end.
    const std::size_t callbacks_before = tk::live_callback_count();
    // A crop whose next step is still 100 ms away, and a refit still pending.
    ManualCropWorkspace* studio = loaded_card_studio();
    // No events are pumped after the release, so the next-step timer is certainly still pending
    // when the window closes two lines further on.
    drag(studio, page_box(card_fixtures::FRONT_AREA, { 0, 0, 1, 1 }, page_size(studio)), false);
    studio->afterfit();
    close(studio->window());
    pump_for(200);
    EXPECT_TRUE(window_titled(CROP_TITLE).empty());
    EXPECT_TRUE(window_titled(NEXT_STEP_TITLE).empty()) << "no dialog over a closed studio";

    // The next-step dialog, then the enhancer, each open when the studio goes.
    for (bool with_enhancer : { false, true }) {
        // Each round needs a new studio, as the one before was destroyed; the pointer is set again
        // and the old one is not used any more.
        studio = loaded_card_studio();
        studio->set_mode(CropMode::Photo);
        drag(studio, page_box(card_fixtures::FRONT_AREA, card_fixtures::PHOTO_IN_FRONT, page_size(studio)));
        pump_for(160);
        ASSERT_FALSE(window_titled(NEXT_STEP_TITLE).empty());
        if (with_enhancer) {
            // At the photo stage this answer leads to the enhancer first and not straight to the
            // preview.
            press(window_titled(NEXT_STEP_TITLE), "✓  Review Final Output");
            pump_for(200);
            tk::Toplevel enhancer = window_titled(ENHANCER_TITLE);
            ASSERT_FALSE(enhancer.empty());
            press(enhancer, "✓ APPLY SETTINGS"); // its worker still runs when the studio goes
        }
        dialogs().clear();
        studio->window().destroy(); // as the main window going would
        pump_for(300);
        EXPECT_TRUE(window_titled(NEXT_STEP_TITLE).empty());
        EXPECT_TRUE(window_titled(ENHANCER_TITLE).empty());
        EXPECT_TRUE(window_titled(PREVIEW_TITLE).empty()) << "no preview after the studio went";
        // A worker's result or a timer that arrives after the studio went must be dropped
        // silently, with neither an error box nor a window.
        EXPECT_TRUE(messages().empty());
    }
    pump_for(300);
    // Fewer callbacks than before are accepted, since some that were alive at the start may have
    // ended by themselves. Only a surplus would mean that a studio left one behind.
    EXPECT_LE(tk::live_callback_count(), callbacks_before) << "every callback of the studio went with it";
}

TEST_F(ManualCropWindow, WithoutAHostTheHandOffOnlySaysSoAndOnlyAPhotoLeavesTheOutputsDisabled)
{
    auto* studio = tk::open_window<ManualCropWorkspace>(tk::Widget(m_top), nullptr);
    pump_for(150);
    load(studio, make_card_file(m_dir, "card.pdf", CardFile::Plain));
    studio->set_mode(CropMode::Photo);
    drag(studio, page_box(card_fixtures::FRONT_AREA, card_fixtures::PHOTO_IN_FRONT, page_size(studio)));
    // Re-cropping clears the photo and keeps the mode, so the next drag needs no set_mode() to
    // give a photo again.
    answer_next_step("🔄  Re-crop Photo");
    EXPECT_EQ(studio->status(), "Cleared PHOTO selection.");
    EXPECT_EQ(studio->mode(), CropMode::Photo);
    drag(studio, page_box(card_fixtures::FRONT_AREA, card_fixtures::PHOTO_IN_FRONT, page_size(studio)));
    pump_for(160);
    window_titled(NEXT_STEP_TITLE).destroy();
    pump();
    studio->final_preview();
    pump();
    ASSERT_NE(studio->final_window(), nullptr);
    // A photo alone is enough to open the preview, but printing and queueing need both sides, so
    // the outputs stay disabled until the pair is there.
    EXPECT_EQ(studio->final_window()->info_text(), "FRONT: Pending\n\nBACK: Pending\n\nPHOTO: Ready");
    EXPECT_EQ(studio->final_window()->print_button().cget("-state"), "disabled");
    studio->final_window()->safe_close();
    pump();
    crop_front_and_back(studio);
    studio->final_preview();
    pump();
    // With the pair cropped the buttons work, and with no host each press ends in a notice. The
    // preview has to stay open after the first, because the second round presses a button in it.
    for (const char* button : { "➕ Add to Multi Queue", "🖨 Fast Single Print" }) {
        dialogs().clear();
        press(window_titled(PREVIEW_TITLE), button);
        pump();
        ASSERT_EQ(messages().size(), 1u) << button;
        EXPECT_EQ(messages()[0].title, "Notice");
        EXPECT_EQ(studio->window().state(), "normal");
    }
    EXPECT_EQ(messages()[0].text, "Print features are managed via the Master App.");
    EXPECT_TRUE(m_master->shared_print_queue().empty());
}

bool same_pixels(const imaging::Image& a, const imaging::Image& b)
{
    // Size and mode are compared first. Only when they agree do both pictures hold the same number
    // of bytes, which std::equal needs as it is given the length of the first one alone.
    return a.width() == b.width() && a.height() == b.height() && a.mode() == b.mode()
        && std::equal(a.data(), a.data() + a.byte_size(), b.data());
}

// The page shown by a session that opened `path` plainly, on this thread, then chose page `index`.
std::optional<imaging::Image> plainly_drawn(const std::filesystem::path& path, int index)
{
    PdfPages opened = open_pdf(path.string(), std::nullopt);
    if (!opened.pages)
        return std::nullopt;
    CropSession session;
    // The steps run from left to right and stop at the first failure, so no page is chosen in a
    // session that took no document.
    if (!session.install(path.string(), std::move(opened.pages).value()) || !session.select_page(index))
        return std::nullopt;
    // The source belongs to the session, which ends with this function, so a copy is returned.
    return session.source()->copy();
}

// Opening a document and drawing a chosen page run on a worker while the studio waits busy: a page that
// takes long to draw (about 2.6 MB of drawing from a small file; more would pass the render bound in a sanitized build on a busy machine) leaves the window answering its events
// all the while, and the page shown then is the page as a plain load draws it.
TEST_F(ManualCropWindow, TheWindowAnswersEventsWhileAPageIsOpenedOrDrawn)
{
    ManualCropWorkspace* studio = open_studio();
    ASSERT_NE(studio, nullptr);
    pdf_fixtures::write_file(m_dir / "slow.pdf", pdf_fixtures::inflating_pdf(200'000));
    pdf_fixtures::write_file(m_dir / "slow second.pdf", pdf_fixtures::slow_second_page_pdf(200'000));
    {
        // The probe lives only in this block, so its counts cover the loading and nothing before
        // or after it.
        BusyProbe probe(studio->window());
        load(studio, m_dir / "slow.pdf");
        // At least one event must have been sent while the window was busy. Without this, the
        // comparison of answered with sent would also hold for 0 and 0 and prove nothing.
        EXPECT_GE(probe.sent(), 1) << "the window was held busy and looked at while the document was opened";
        EXPECT_EQ(probe.answered(), probe.sent());
        EXPECT_FALSE(probe.busy());
    }
    ASSERT_TRUE(studio->session().loaded()) << (messages().empty() ? "" : messages().back().text);
    EXPECT_EQ(studio->status(), "Loaded successfully • 1 page(s) ready.");
    std::optional<imaging::Image> expected = plainly_drawn(m_dir / "slow.pdf", 0);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(same_pixels(*studio->session().source(), *expected));

    // Only the second page of this file is slow to draw. It is loaded outside a probe, so that the
    // next block measures the choice of a page alone.
    load(studio, m_dir / "slow second.pdf");
    ASSERT_EQ(studio->session().page_count(), 2);
    {
        BusyProbe probe(studio->window());
        studio->page_selector().set_current(1);
        tk::call({ "event", "generate", studio->page_selector().path(), "<<ComboboxSelected>>" });
        pump();
        EXPECT_GE(probe.sent(), 1) << "the window was held busy and looked at while the page was drawn";
        EXPECT_EQ(probe.answered(), probe.sent());
        EXPECT_FALSE(probe.busy());
    }
    EXPECT_EQ(studio->session().page_index(), 1);
    expected = plainly_drawn(m_dir / "slow second.pdf", 1);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(same_pixels(*studio->session().source(), *expected));
    // The streamed text is evaluated only when the check fails, and then the list has an entry, so
    // back() is never called on an empty one.
    EXPECT_TRUE(messages().empty()) << messages().back().text;
}

} // namespace
