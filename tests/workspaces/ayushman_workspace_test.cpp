// The Ayushman workspace under Xvfb with PM-JAY PDFs of the test's own, an A4 document page and a
// wide card page: its layout with the output buttons held back until a card is cut, the protected
// upload through the real "🔒 Security Check", the boxes chosen by the page's shape, the refusals,
// the photo fix through a stand-in enhancer, and the queue and the sheets through the real main window.
#include "main_window_fixture.hpp"

#include "workspaces/ayushman_card_boxes.hpp"
#include "workspaces/ayushman_module.hpp"
#include "workspaces/id_card_images.hpp"

using namespace workspace_testing;
using kestrolane::AyushmanWorkspace;
using kestrolane::CardServices;
using DialogKind = testing_support::DialogCall::Kind;

namespace {

using card_fixtures::PageArea;
using card_fixtures::Rgb;

// A page's size in points. The ratio width / height picks the set of boxes, and the tests see the
// page rendered at scale 10, so 595 x 842 points become 5950 x 8420 pixels.
struct PageShape {
    double width, height; // points
};
// The ratio is about 0.71, well under 1.65, so this page takes AYUSHMAN_PAGE_BOXES, which cut both
// sides from a band across the top.
constexpr PageShape A4_PORTRAIT { 595, 842 };
// The limit itself counts as wide, so this shape checks the edge of the rule as well as the wide
// boxes. It renders to 3300 x 2000 pixels.
constexpr PageShape WIDE { 330, 200 }; // exactly 1.65
// Rendered to 900 x 500 pixels, the front comes out 325 x 260 and passes the 300 x 150 minimum,
// but the back is 293 wide. The refusal must therefore name the back.
constexpr PageShape TOO_SMALL { 90, 50 }; // wide, but its back is too narrow at scale 10

// Off-white on purpose: 0.93 is about 237 of 255, so a pixel of the card can be told from pure
// white, which the square corner check relies on.
constexpr Rgb CARD { 0.93, 0.93, 0.93 };
constexpr Rgb TEXT { 0.05, 0.05, 0.05 };
// Fractions of the front side, not of the page. They match the workspace's own fixed photo box, so
// the photo fix lands exactly on the patch painted here. If one changes, the other must follow.
constexpr PageArea PHOTO { 0.028, 0.285, 0.19, 0.655 };

// The two types hold the same four fractions; this lets the workspace's boxes be handed to the PDF
// drawing helpers.
PageArea area_of(const kestrolane::FractionBox& box) { return { box.left, box.top, box.right, box.bottom }; }

// A card printed exactly where the workspace cuts it for a page of this shape.
std::string pmjay_pdf(const PageShape& shape, const Rgb& person)
{
    using card_fixtures::fill_in;
    // The boxes come from the same function the workspace uses, so the printed card follows any
    // change to them. The tests that expect exact pixel sizes are what pin the numbers down.
    const kestrolane::AyushmanBoxes& boxes = kestrolane::ayushman_boxes_for(shape.width, shape.height);
    const PageArea front = area_of(boxes.front);
    const PageArea back = area_of(boxes.back);
    pdf_fixtures::Page page;
    page.media_box = { 0, 0, shape.width, shape.height };
    // The card's ground goes in before the photo and the text, which have to lie on top of it.
    // Inner areas are fractions of the side, so { 0, 0, 1, 1 } fills it whole.
    page.fills.push_back(fill_in(front, { 0, 0, 1, 1 }, CARD, shape.width, shape.height));
    page.fills.push_back(fill_in(front, PHOTO, person, shape.width, shape.height));
    // Three bars stand for lines of text. They start at 0.30 of the width, clear of the photo,
    // which ends at 0.19, so a sample just right of the photo still finds plain card.
    for (double row : { 0.35, 0.45, 0.55 })
        page.fills.push_back(fill_in(front, { 0.30, row, 0.90, row + 0.04 }, TEXT, shape.width, shape.height));
    page.fills.push_back(fill_in(back, { 0, 0, 1, 1 }, CARD, shape.width, shape.height));
    // A strip in the person's colour marks the back too, so a test can tell whose back was cut.
    // Its middle is at 0.5 across and 0.14 down, halfway between 0.10 and 0.18.
    page.fills.push_back(fill_in(back, { 0.10, 0.10, 0.90, 0.18 }, person, shape.width, shape.height));
    return pdf_fixtures::build_pdf({ page });
}

// Writes the card into the test's folder and returns its path. Tests that load several cards give
// them different person colours, so a card left over from an earlier upload can be recognised.
std::filesystem::path pmjay_file(const pdf_fixtures::TempDir& dir, const std::string& name, const PageShape& shape,
    bool encrypted, const Rgb& person = card_fixtures::PERSON_A)
{
    return write_card_pdf(dir, name, pmjay_pdf(shape, person), encrypted);
}

// The buttons that need a cut card. They are enabled and disabled together; the photo fix is left
// out because it stays enabled and answers with a warning when there is no card.
const char* const OUTPUTS[] = { "➕ Add to Queue", "🖨️ Quick Print (Single A4 Page)", "🖼️ 4x6 Photo Print" };

// Runs the workspace alone in a plain frame, with its own queue and a counter in place of the main
// window. A test calls open() once, then upload(), and reads the result from the workspace's
// accessors, its widgets and the recorded dialogs.
class AyushmanWorkspaceTest : public TkTest {
protected:
    // With no argument the services are empty, which is how the tests get the "Module Missing"
    // answers. The events are pumped before returning, so that widget sizes can be read straight
    // away.
    AyushmanWorkspace& open(CardServices services = {})
    {
        m_frame = tk::Frame(host(), { { "-bg", "#0f172a" }, { "-width", 900 }, { "-height", 640 } });
        m_frame.pack({ { "-fill", "both" }, { "-expand", 1 } });
        auto* workspace = tk::open_window<AyushmanWorkspace>(m_frame, host().as<tk::Toplevel>(), queue, [this] { ++refreshes; }, std::move(services));
        EXPECT_NE(workspace, nullptr);
        pump();
        return *workspace;
    }
    void upload(const AyushmanWorkspace& workspace, const std::filesystem::path& path)
    {
        // The answer has to be waiting before the press, because the press is what asks for the
        // file. With a protected PDF this returns while the security dialog is still open, and the
        // caller goes on from there.
        dialogs().answer_file(path.string());
        press(workspace.window(), "Upload PDF Document");
        pump();
    }
    void expect_outputs(const AyushmanWorkspace& workspace, const char* state)
    {
        for (const char* text : OUTPUTS)
            EXPECT_EQ(find_by_text(workspace.window(), text).cget("-state"), state) << text;
    }
    void expect_empty_previews(const AyushmanWorkspace& workspace)
    {
        EXPECT_TRUE(workspace.front_canvas().find_all().empty());
        EXPECT_TRUE(workspace.back_canvas().find_all().empty());
    }
    // Keeps the message boxes and leaves out the file choosers, which are recorded in the same
    // list. An upload without trouble therefore gives an empty list here, although a file was
    // asked for.
    std::vector<DialogCall> messages() { return message_boxes(dialogs().calls()); }

    pdf_fixtures::TempDir m_dir;
    tk::Frame m_frame;
    // The workspace adds to this very object, so a test can count the cards here after pressing
    // the queue button.
    kestrolane::PrintQueue queue;
    // Goes up by one each time the workspace calls the refresh callback given to it in open().
    int refreshes = 0;
};

TEST_F(AyushmanWorkspaceTest, ItOpensWithItsOutputButtonsDisabled)
{
    AyushmanWorkspace& workspace = open();
    const tk::Widget& top = workspace.window();
    tk::Widget title = find_by_text(top, "🏥 Ayushman Card (PM-JAY)");
    ASSERT_FALSE(title.empty());
    EXPECT_EQ(title.cget("-fg"), "#be185d");
    EXPECT_EQ(workspace.file_label().cget("-text"), "No file loaded");
    EXPECT_EQ(workspace.file_label().cget("-fg"), "#94a3b8");
    expect_outputs(workspace, "disabled");
    tk::Widget photo_fix = find_by_text(top, "✨ HD Photo / Color Fix");
    EXPECT_EQ(photo_fix.cget("-state"), "normal");
    EXPECT_EQ(photo_fix.cget("-cursor"), "hand2");
    // The width is asked of the laid out widget, not of its options, so this holds only if the
    // column keeps its 250 pixels against the size its contents would like.
    std::string column = tk::call_text({ "winfo", "parent", workspace.file_label().path() });
    EXPECT_EQ(tk::call_int({ "winfo", "width", column }), 250);
    for (const tk::Canvas* canvas : { &workspace.front_canvas(), &workspace.back_canvas() }) {
        EXPECT_EQ(canvas->cget("-width"), "360");
        EXPECT_EQ(canvas->cget("-height"), "225");
        EXPECT_EQ(canvas->cget("-highlightthickness"), "0");
    }
    // Disabled buttons do nothing; Return on the photo fix is not bound; a click on it warns.
    dialogs().clear();
    // Nothing has been uploaded, so a press that got through would have to show itself as a
    // message box. The later check for an empty list covers these presses and the Return key
    // together.
    for (const char* text : OUTPUTS)
        press(top, text);
    press_return(photo_fix);
    pump();
    EXPECT_TRUE(messages().empty());
    press(top, "✨ HD Photo / Color Fix");
    pump();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Wait");
    EXPECT_EQ(messages()[0].text, "Please Upload PDF first!");
}

TEST_F(AyushmanWorkspaceTest, AProtectedA4PageIsUnlockedAndCutAcrossItsTop)
{
    AyushmanWorkspace& workspace = open();
    std::filesystem::path path = pmjay_file(m_dir, "PMJAY_card_of_RAVI_KUMAR_SHARMA_1990.pdf", A4_PORTRAIT, true);
    // Empties the record so that the first call in it is the file chooser of this upload, whose
    // title is checked next.
    dialogs().clear();
    upload(workspace, path);
    ASSERT_FALSE(dialogs().calls().empty());
    EXPECT_EQ(dialogs().calls()[0].file_options.title, "Select PM-JAY PDF");
    // The name is shown, cut to 25 characters, as soon as the file is chosen.
    EXPECT_EQ(workspace.file_label().cget("-text"), "PMJAY_card_of_RAVI_KUMAR_");
    EXPECT_EQ(workspace.file_label().cget("-fg"), "#38bdf8");
    tk::Toplevel dialog = security_dialog();
    ASSERT_FALSE(dialog.empty());
    EXPECT_FALSE(find_by_text(dialog, "Enter password to process the PDF locally").empty());
    EXPECT_EQ(find_by_text(dialog, "Unlock Document").cget("-bg"), "#8b5cf6");
    // 380 x 230, centred on the 1366 x 768 test screen; its heading 15 px from the top.
    EXPECT_EQ(tk::call_text({ "wm", "geometry", dialog.path() }), "380x230+493+269");
    tk::Widget heading = find_by_text(dialog, "Protected Document");
    ASSERT_FALSE(heading.empty());
    EXPECT_EQ(tk::call_text({ "dict", "get", tk::call_text({ "pack", "info", heading.path() }), "-pady" }), "15 5");
    // Two rounds, because a refused password must leave the dialog open and usable: the second
    // wrong try and then the right one go into the same prompt.
    for (int attempt = 0; attempt < 2; ++attempt) {
        unlock_document_with("RAVI1991");
        ASSERT_FALSE(security_dialog().empty());
        EXPECT_FALSE(find_by_text(security_dialog(), "❌ Incorrect Password").empty());
    }
    unlock_document_with(PASSWORD);
    EXPECT_TRUE(security_dialog().empty());
    EXPECT_TRUE(messages().empty()) << messages().front().text;

    // Checked with ASSERT because the next lines dereference the pointers; without a card the test
    // has to stop here.
    ASSERT_NE(workspace.img_front_raw(), nullptr);
    const imaging::Image& front = *workspace.img_front_raw();
    const imaging::Image& back = *workspace.img_back_raw();
    // The A4 page is 5950 x 8420 pixels. The front runs from 267 to 2451 across and 50 to 1414
    // down, which gives 2184 x 1364; the back runs from 2510 to 5497, which gives 2987.
    EXPECT_EQ(front.width(), 2184);
    EXPECT_EQ(front.height(), 1364);
    EXPECT_EQ(back.width(), 2987);
    EXPECT_EQ(back.height(), 1364);
    // The size alone would not show a cut that is shifted. Finding the person's colour in the
    // middle of the photo and of the back's strip shows that each side was taken from its own
    // place.
    EXPECT_TRUE(looks_like(colour_in_middle(front, PHOTO), card_fixtures::PERSON_A));
    EXPECT_TRUE(looks_like(colour_at(back, 0.5, 0.14), card_fixtures::PERSON_A));
    // The sides keep their square corners: the corner shows the card's off-white, where a rounded
    // PVC corner would be pure white.
    for (const imaging::Image* side : { &front, &back })
        EXPECT_NE(*imaging::read_pixel(*side, 0, 0), (imaging::Color { 255, 255, 255, 255 }));
    expect_outputs(workspace, "normal");
    EXPECT_EQ(workspace.file_label().cget("-text"), "PMJAY_card_of_RAVI_KUMAR_");
    EXPECT_EQ(workspace.file_label().cget("-fg"), "#38bdf8");
    for (const tk::Canvas* canvas : { &workspace.front_canvas(), &workspace.back_canvas() }) {
        auto items = canvas_items(*canvas);
        ASSERT_EQ(items.size(), 1u);
        // The single image is placed by its centre: half of 360 is 180, and half of 225 is 112 in
        // whole pixels.
        EXPECT_EQ(items[0].coords, (std::vector<double> { 180, 112 }));
        EXPECT_EQ(tk::call_int({ "image", "width", items[0].image }), 360);
        EXPECT_EQ(tk::call_int({ "image", "height", items[0].image }), 225);
        // The image covers the whole canvas, margins included. Its corner lies outside the shrunk
        // card, which starts at (6, 4) for the front and (4, 32) for the back, so it shows the
        // canvas colour #0f172a.
        EXPECT_EQ(tk::call_text({ items[0].image, "get", 0, 0 }), "15 23 42");
    }
    save_screenshot(host(), "ayushman_workspace_a4");
}

TEST_F(AyushmanWorkspaceTest, AWidePageUsesTheWideBoxes)
{
    AyushmanWorkspace& workspace = open();
    upload(workspace, pmjay_file(m_dir, "wide.pdf", WIDE, false, card_fixtures::PERSON_B));
    EXPECT_TRUE(messages().empty()) << messages().front().text;
    ASSERT_NE(workspace.img_front_raw(), nullptr);
    const imaging::Image& front = *workspace.img_front_raw();
    // 3300 x 2000 pixels: front from 405 to 1597, back from 1801 to 2877, both from 624 to 1664.
    EXPECT_EQ(front.width(), 1192);
    EXPECT_EQ(front.height(), 1040);
    EXPECT_EQ(workspace.img_back_raw()->width(), 1076);
    EXPECT_EQ(workspace.img_back_raw()->height(), 1040);
    EXPECT_TRUE(looks_like(colour_in_middle(front, PHOTO), card_fixtures::PERSON_B));
    // One percent in from the corner is about pixel (11, 10), which lies on the bare card, away
    // from the photo and the text.
    EXPECT_TRUE(looks_like(colour_at(front, 0.01, 0.01), CARD)) << "the cut starts on the card, not on the paper";
    expect_outputs(workspace, "normal");
}

TEST_F(AyushmanWorkspaceTest, AFailedCutDropsTheCardAndSaysSo)
{
    constexpr const char* PREFIX = "Failed to process PM-JAY PDF.\n\nError: ";
    pdf_fixtures::write_file(m_dir / "empty.pdf", pdf_fixtures::build_pdf({}));
    struct Case {
        std::filesystem::path file;
        // Null where the text comes from elsewhere; then just the workspace's own opening words
        // are compared.
        const char* error; // the error's own text, when the case knows it
    };
    const Case cases[] = {
        { pmjay_file(m_dir, "small.pdf", TOO_SMALL, false), kestrolane::AYUSHMAN_BACK_TOO_SMALL },
        { m_dir / "empty.pdf", "The selected PDF contains no page." },
        // No password could open a file that is no PDF: it is refused rather than asked about.
        { make_card_file(m_dir, "letter.pdf", CardFile::NotPdf), nullptr },
        { make_card_file(m_dir, "huge.pdf", CardFile::HugePage), nullptr }, // far too large to render
    };
    AyushmanWorkspace& workspace = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        // Each round starts from a card that was cut properly. Without it the checks for null
        // sides and empty previews would pass even if a failure left the old card in place.
        upload(workspace, pmjay_file(m_dir, "good.pdf", WIDE, false));
        ASSERT_NE(workspace.img_front_raw(), nullptr);
        // Drops the messages of the round before, so that exactly one error box can be expected
        // from this upload.
        dialogs().clear();
        upload(workspace, c.file);
        EXPECT_TRUE(security_dialog().empty());
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].kind, DialogKind::Error);
        EXPECT_EQ(messages()[0].title, "Processing Error");
        if (c.error)
            EXPECT_EQ(messages()[0].text, std::string(PREFIX) + c.error);
        else
            EXPECT_TRUE(messages()[0].text.starts_with(PREFIX)) << messages()[0].text;
        // After a failure the sides, the label, the previews and the buttons must all agree that
        // there is no card; a button left enabled would offer prints of nothing.
        EXPECT_EQ(workspace.img_front_raw(), nullptr);
        EXPECT_EQ(workspace.img_back_raw(), nullptr);
        EXPECT_EQ(workspace.file_label().cget("-text"), "Processing Failed");
        EXPECT_EQ(workspace.file_label().cget("-fg"), "#ef4444");
        expect_empty_previews(workspace);
        expect_outputs(workspace, "disabled");
    }
}

TEST_F(AyushmanWorkspaceTest, ChoosingAFileClearsTheCardButCancellingKeepsIt)
{
    AyushmanWorkspace& workspace = open();
    upload(workspace, pmjay_file(m_dir, "first.pdf", WIDE, false));
    ASSERT_NE(workspace.img_front_raw(), nullptr);
    // Cancelling the file chooser has to end the upload before anything is cleared, so the sides,
    // the preview, the buttons and the old name are all checked afterwards.
    dialogs().answer_cancel();
    press(workspace.window(), "Upload PDF Document");
    pump();
    ASSERT_NE(workspace.img_front_raw(), nullptr);
    EXPECT_EQ(canvas_items(workspace.front_canvas()).size(), 1u);
    expect_outputs(workspace, "normal");
    EXPECT_EQ(workspace.file_label().cget("-text"), "first.pdf");

    // A protected file whose dialog is closed unopened leaves no card at all.
    upload(workspace, pmjay_file(m_dir, "second_locked.pdf", WIDE, true));
    // At this point the new file has been chosen but not opened. The first card is not brought
    // back when the dialog goes away.
    ASSERT_FALSE(security_dialog().empty());
    security_dialog().destroy();
    pump();
    EXPECT_EQ(workspace.img_front_raw(), nullptr);
    expect_empty_previews(workspace);
    expect_outputs(workspace, "disabled");
    // Closing the dialog is not treated as a failure: the label keeps the chosen name in its blue,
    // and does not turn to the red "Processing Failed".
    EXPECT_EQ(workspace.file_label().cget("-text"), "second_locked.pdf");
    EXPECT_EQ(workspace.file_label().cget("-fg"), "#38bdf8");
}

TEST_F(AyushmanWorkspaceTest, ThePhotoFixPastesAtTheFixedBoxAndRedraws)
{
    CardServices::ApplyFace apply;
    imaging::Size asked {};
    CardServices services;
    // The enhancer keeps the callback instead of calling it, so the test can look at the requested
    // size and the old preview first, and then deliver the photo itself.
    services.face_enhancer = [&](const tk::Widget&, const imaging::Image&, imaging::Size target, CardServices::ApplyFace callback) {
        asked = target;
        apply = std::move(callback);
    };
    AyushmanWorkspace& workspace = open(std::move(services));
    upload(workspace, pmjay_file(m_dir, "card.pdf", WIDE, false));
    ASSERT_NE(workspace.img_front_raw(), nullptr);
    press(workspace.window(), "✨ HD Photo / Color Fix");
    pump();
    ASSERT_TRUE(apply);
    // A reference, not a copy: the pixels read through it after apply() show the new photo because
    // the workspace changes the image it already holds.
    const imaging::Image& front = *workspace.img_front_raw();
    // For the 1192 x 1040 front the fractions are cut down to whole pixels: 0.028 x 1192 = 33.4
    // gives 33, and the box is 33, 296, 226, 681. The enhancer is thus asked for 193 x 385.
    const imaging::Box box = kestrolane::fixed_photo_box({ front.width(), front.height() }, *kestrolane::AYUSHMAN_WORKSPACE.fixed_photo_box);
    EXPECT_EQ(workspace.face_crop_box(), box);
    EXPECT_EQ(asked, (imaging::Size { box.width(), box.height() }));
    std::string before = canvas_items(workspace.front_canvas())[0].image;
    apply(imaging::new_image(box.width(), box.height(), imaging::Mode::RGB, { 0, 200, 0 }));
    pump();
    // The right and bottom edges of a box lie just outside it, so its last pixel is at right - 1
    // and bottom - 1. Checking both corners shows that the photo fills the box.
    EXPECT_EQ(*imaging::read_pixel(front, box.left, box.top), (imaging::Color { 0, 200, 0 }));
    EXPECT_EQ(*imaging::read_pixel(front, box.right - 1, box.bottom - 1), (imaging::Color { 0, 200, 0 }));
    // Three pixels past the box is x = 229, still left of the text that starts near 357, so the
    // paste must have left plain card there.
    EXPECT_TRUE(looks_like(*imaging::read_pixel(front, box.right + 3, box.top), CARD));
    // The preview shows the new photo: green at the photo's place on the letterboxed front.
    auto items = canvas_items(workspace.front_canvas());
    ASSERT_EQ(items.size(), 1u);
    // The image name on the canvas stays the same while its pixels change, so the preview is
    // redrawn in place and no second item is piled on the first.
    EXPECT_EQ(items[0].image, before);
    // The 1192 x 1040 front previews at 249 x 217 from (55, 4); the photo's middle is near (82, 106).
    std::string pixel = tk::call_text({ items[0].image, "get", 82, 106 });
    // Tk gives a pixel as "red green blue". The pasted green has no red at all, while the card's
    // off-white would begin with a number near 237.
    EXPECT_EQ(pixel.substr(0, 2), "0 ") << pixel;
    expect_outputs(workspace, "normal");
    EXPECT_TRUE(messages().empty());
}

TEST_F(AyushmanWorkspaceTest, MissingServicesAreReportedOnlyByTheActionsThatNeedThem)
{
    // No services are passed. The upload and the queue button must work all the same, and each of
    // the other actions must report its own missing module.
    AyushmanWorkspace& workspace = open();
    upload(workspace, pmjay_file(m_dir, "card.pdf", WIDE, false));
    dialogs().clear();
    press(workspace.window(), "✨ HD Photo / Color Fix");
    press(workspace.window(), "🖨️ Quick Print (Single A4 Page)");
    press(workspace.window(), "🖼️ 4x6 Photo Print");
    press(workspace.window(), "➕ Add to Queue");
    pump();
    // The list is in the order of the presses, so the queue's success also shows that the three
    // errors before it did not lose the card.
    expect_messages(messages(), {
        { DialogKind::Error, "Module Missing", "photo_enhancer module is missing in the application folder." },
        { DialogKind::Error, "Module Missing", "Print Studio module is not loaded." },
        { DialogKind::Error, "Module Missing", "Print Studio module is not loaded." },
        { DialogKind::Info, "Added to Queue", "Card successfully added to Global Print Queue!" },
    });
    EXPECT_EQ(queue.size(), 1u);
    // One call in the whole test: neither the upload nor the refused actions touch the queue, so
    // they have no reason to ask for a refresh.
    EXPECT_EQ(refreshes, 1);
}

// Through the real main window: its sidebar button, its queue and its counter, and the real sheets.
class AyushmanRoad : public MainWindowTest {
protected:
    void upload(const std::filesystem::path& path)
    {
        // The workspace is looked up through the main window on every call, because a press of the
        // sidebar button replaces it and a widget kept from before would be stale.
        dialogs().answer_file(path.string());
        press(m_master->workspace(), "Upload PDF Document");
        pump();
    }
};

TEST_F(AyushmanRoad, EachCardIsQueuedOnceAndEmptiesTheWorkspace)
{
    press(m_top, "🏥 Ayushman Card");
    pump();
    ASSERT_FALSE(find_by_text(m_master->workspace(), "🏥 Ayushman Card (PM-JAY)").empty()) << "the Ayushman workspace did not open";
    upload(pmjay_file(m_dir, "locked.pdf", A4_PORTRAIT, true));
    unlock_document_with(PASSWORD);
    ASSERT_TRUE(security_dialog().empty());
    save_screenshot(m_top, "ayushman_road");

    // The single sheets get copies of the one card and leave the queue alone.
    open_and_close_single_sheets(m_master->workspace());
    // Printing a single sheet is no way into the queue: the shared queue has to be as empty as it
    // was before the sheets were opened.
    EXPECT_TRUE(m_master->shared_print_queue().empty());

    // Three pairs already waiting: this card makes four, one more makes five.
    kestrolane::PrintQueue& queue = m_master->shared_print_queue();
    // These pairs go straight into the queue, past the workspace. The counter can read 4/5 after
    // one press only if it is taken from the queue's size.
    for (int i = 0; i < 3; ++i)
        queue.push_back({ imaging::new_image(20, 10, imaging::Mode::RGB, {}), imaging::new_image(20, 10, imaging::Mode::RGB, {}) });
    dialogs().clear();
    press(m_master->workspace(), "➕ Add to Queue");
    pump();
    EXPECT_FALSE(find_by_text(m_top, "🗂️ PRINT QUEUE: 4/5").empty());
    ASSERT_EQ(dialogs().calls().size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].title, "Added to Queue");
    ASSERT_EQ(queue.size(), 4u);
    // The new card goes to the end, after the three fillers, at index 3. Its width is that of the
    // full cut, 2184 pixels, and not of the 360 pixel preview.
    EXPECT_EQ(queue[3].front.width(), 2184);
    EXPECT_TRUE(looks_like(colour_in_middle(queue[3].front, PHOTO), card_fixtures::PERSON_A));
    // Adding a card empties the workspace, so one card cannot be queued twice by pressing again.
    // The label returns to its opening text and colour.
    tk::Widget label = find_by_text(m_master->workspace(), "No file loaded");
    ASSERT_FALSE(label.empty());
    EXPECT_EQ(label.cget("-fg"), "#94a3b8");
    for (const char* text : OUTPUTS)
        EXPECT_EQ(find_by_text(m_master->workspace(), text).cget("-state"), "disabled") << text;
    dialogs().clear();
    // The photo fix is still enabled, so its warning is the proof that the card itself is gone and
    // not just the previews.
    press(m_master->workspace(), "✨ HD Photo / Color Fix");
    pump();
    ASSERT_EQ(dialogs().calls().size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].text, "Please Upload PDF first!");

    // This card has the second person's colour, so that the last place in the queue can be told
    // from the card that is refused after it.
    upload(pmjay_file(m_dir, "wide.pdf", WIDE, false, card_fixtures::PERSON_B));
    press(m_master->workspace(), "➕ Add to Queue");
    pump();
    EXPECT_FALSE(find_by_text(m_top, "🗂️ PRINT QUEUE: 5/5").empty());
    upload(pmjay_file(m_dir, "wide2.pdf", WIDE, false));
    dialogs().clear();
    press(m_master->workspace(), "➕ Add to Queue");
    pump();
    ASSERT_EQ(dialogs().calls().size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].title, "Queue Full");
    EXPECT_EQ(dialogs().calls()[0].text, "The print queue is full (Max 5).");
    EXPECT_EQ(queue.size(), 5u);
    // A refusal must not cost the user the card: the buttons stay enabled and the file name stays,
    // unlike after a successful add.
    EXPECT_EQ(find_by_text(m_master->workspace(), "➕ Add to Queue").cget("-state"), "normal") << "the card is still held";
    EXPECT_FALSE(find_by_text(m_master->workspace(), "wide2.pdf").empty());
    // The refused card carries the first person's colour, so finding the second here shows that it
    // did not overwrite the last place.
    EXPECT_TRUE(looks_like(colour_in_middle(queue[4].front, PHOTO), card_fixtures::PERSON_B));

    // A new press of the sidebar button gives an empty workspace.
    press(m_top, "🏥 Ayushman Card");
    pump();
    // The card refused by the full queue was still held until now. The new workspace does not take
    // it over, so the upload has to be done again.
    EXPECT_FALSE(find_by_text(m_master->workspace(), "No file loaded").empty());
    EXPECT_EQ(find_by_text(m_master->workspace(), "➕ Add to Queue").cget("-state"), "disabled");
}

} // namespace
