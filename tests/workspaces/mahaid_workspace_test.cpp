// The MahaID workspace under Xvfb with MahaID-like PDFs of the test's own: one page holding both
// cards, two or three pages, a blank page and an AES-256 lock made by qpdf; the real "🔒 Security
// Check", the photo fix through a stand-in enhancer, the queue and print actions, and the road from
// the main window's "🪪 MahaID Print" to the queue and the single A4 sheet.
#include "main_window_fixture.hpp"

#include "workspaces/id_card_images.hpp"
#include "workspaces/mahaid_module.hpp"

#include <stdexcept>

using namespace workspace_testing;
using card_fixtures::PageArea;
using card_fixtures::Rgb;
using kestrolane::CardServices;
using kestrolane::MahaIDWorkspace;
using DialogKind = testing_support::DialogCall::Kind;

namespace {

// Where the cards lie on an A4 page, as fractions (top measured from the top).
constexpr PageArea UPPER_CARD { 0.10, 0.10, 0.90, 0.40 };
// Same width and height as the upper card, starting 0.05 of the page below its bottom edge, so
// white paper separates the two and each can be cut out by itself.
constexpr PageArea LOWER_CARD { 0.10, 0.45, 0.90, 0.75 };

// A MahaID card: a pale blue card (dark enough to count as ink, as the real ones are), the owner's
// photo where the workspace looks for it, lines of text and a blue strip along the front's bottom;
// the back a dark square and a bar in the owner's colour.
void add_front(pdf_fixtures::Page& page, const PageArea& area, const Rgb& person)
{
    // Takes its rectangle in fractions of the card, not of the page, so the same drawing works
    // wherever the card lies. The pale background has to be pushed first, because the fills after
    // it lie on top.
    auto add = [&](const PageArea& inner, const Rgb& colour) { page.fills.push_back(card_fixtures::fill_in(area, inner, colour)); };
    add({ 0, 0, 1, 1 }, { 0.88, 0.92, 0.97 });
    add(card_fixtures::PHOTO_IN_FRONT, person);
    for (double row : { 0.30, 0.40, 0.50, 0.60 })
        add({ 0.40, row, 0.90, row + 0.04 }, { 0.05, 0.05, 0.05 });
    add(card_fixtures::BLUE_STRIP_IN_FRONT, { 0.10, 0.30, 0.80 });
}

// The back has no photo. Its owner is told only by the coloured bar at the upper right, which is
// why the bar takes the person's colour and the square stays dark for everyone.
void add_back(pdf_fixtures::Page& page, const PageArea& area, const Rgb& person)
{
    auto add = [&](const PageArea& inner, const Rgb& colour) { page.fills.push_back(card_fixtures::fill_in(area, inner, colour)); };
    add({ 0, 0, 1, 1 }, { 0.88, 0.92, 0.97 });
    add({ 0.10, 0.20, 0.35, 0.80 }, { 0.05, 0.05, 0.05 });
    add({ 0.45, 0.10, 0.95, 0.18 }, person);
}

// A page without fills, which is white paper until a card is added; left as it is, it serves as
// the blank page.
pdf_fixtures::Page a4_page()
{
    pdf_fixtures::Page page;
    page.media_box = { 0, 0, card_fixtures::A4_W, card_fixtures::A4_H };
    return page;
}

// With two pages the front is on the first and the back on the second, both in the upper position.
// Three pages add a further sheet with another person's cards, and one page holds the front above
// the back.
enum class Shape { TwoPages, ThreePages, OnePage, Blank };

std::string mahaid_pdf(Shape shape, const Rgb& person = card_fixtures::PERSON_A)
{
    // Every page starts as a copy of the same empty A4 page: three for ThreePages, one for OnePage
    // and Blank, two for what remains, which is TwoPages.
    std::vector<pdf_fixtures::Page> pages(shape == Shape::ThreePages ? 3 : shape == Shape::OnePage || shape == Shape::Blank ? 1 : 2, a4_page());
    switch (shape) {
    // The third page carries PERSON_B whatever `person` is, so a side wrongly taken from it shows
    // the wrong colour. The fall through then fills the first two pages exactly as for TwoPages.
    case Shape::ThreePages:
        add_front(pages[2], UPPER_CARD, card_fixtures::PERSON_B);
        add_back(pages[2], LOWER_CARD, card_fixtures::PERSON_B);
        [[fallthrough]];
    case Shape::TwoPages:
        add_front(pages[0], UPPER_CARD, person);
        add_back(pages[1], UPPER_CARD, person);
        break;
    case Shape::OnePage:
        add_front(pages[0], UPPER_CARD, person);
        add_back(pages[0], LOWER_CARD, person);
        break;
    case Shape::Blank:
        break;
    }
    return pdf_fixtures::build_pdf(pages);
}

std::filesystem::path write_pdf(const pdf_fixtures::TempDir& dir, const std::string& name, const std::string& bytes)
{
    std::filesystem::path path = dir / name;
    pdf_fixtures::write_file(path, bytes);
    return path;
}

// The document of `shape` locked with AES-256 by qpdf.
std::filesystem::path locked_pdf(const pdf_fixtures::TempDir& dir, const std::string& name, Shape shape)
{
    // The unlocked document has to be on disk before it can be encrypted, so it is written beside
    // the result under a "plain-" name. Callers get only the locked path.
    std::filesystem::path plain = write_pdf(dir, "plain-" + name, mahaid_pdf(shape));
    std::filesystem::path path = dir / name;
    pdf_fixtures::encrypt(plain, path, pdf_fixtures::Cipher::Aes256, PASSWORD, "owner-secret");
    return path;
}

// A4 at scale 4: 2382 x 3368 pixels.
constexpr double PAGE_W_PX = card_fixtures::A4_W * 4;
constexpr double PAGE_H_PX = card_fixtures::A4_H * 4;

// The size of a card of `area` cut tight to its ink, less 4 px at every edge (a pixel or two of
// anti-aliased edge either way).
void expect_tight(const imaging::Image& side, const PageArea& area)
{
    // For a card 0.80 of the page wide and 0.30 high this expects about 0.80 x 2382 - 8 = 1898 by
    // 0.30 x 3368 - 8 = 1002 pixels, give or take 3. The 8 is the 4 px lost at both opposite
    // edges.
    EXPECT_NEAR(side.width(), (area.right - area.left) * PAGE_W_PX - 8, 3);
    EXPECT_NEAR(side.height(), (area.bottom - area.top) * PAGE_H_PX - 8, 3);
}

// A stand-in face enhancer: keeps what it was given and answers later, as the real one does.
struct RecordingEnhancer {
    int opened = 0;
    imaging::Size target;
    // Starts as a mode the workspace is not expected to send, so a later check for RGB passes only
    // if a face really arrived.
    imaging::Mode mode = imaging::Mode::L;
    // Kept after the enhancer call has returned, so a test decides when the photo comes back, what
    // it is, and whether it comes back twice.
    CardServices::ApplyFace apply;
    CardServices services()
    {
        CardServices s;
        // The lambda holds a pointer to this struct, so the struct must stay where it is and
        // outlive any call the workspace makes through these services.
        s.face_enhancer = [this](const tk::Widget&, const imaging::Image& face, imaging::Size size, CardServices::ApplyFace callback) {
            ++opened;
            mode = face.mode();
            target = size;
            apply = std::move(callback);
        };
        return s;
    }
};

bool near_colour(imaging::Color c, imaging::Color expected, int tolerance = 6)
{
    // The tolerance applies to each channel by itself. The channel values are promoted to int
    // before the subtraction, so a darker value gives a negative number and does not wrap round.
    return std::abs(c.r - expected.r) <= tolerance && std::abs(c.g - expected.g) <= tolerance && std::abs(c.b - expected.b) <= tolerance;
}

constexpr imaging::Color WHITE { 255, 255, 255 };
// The preview canvas's own background, #1e293b, in decimal: 0x1e = 30, 0x29 = 41, 0x3b = 59.
// Rounded preview corners must blend into it.
constexpr imaging::Color CANVAS { 30, 41, 59 };

// Each test gets its own directory, queue and refresh counter. The queue and counter carry on when
// a test opens a second workspace, while the frame is replaced.
class MahaIdWorkspaceTest : public TkTest {
protected:
    MahaIDWorkspace& open(CardServices services = {})
    {
        // A test may open several workspaces in turn. The earlier frame goes first, so that
        // buttons are looked up in one workspace only; a reference from an earlier call must not
        // be used after this.
        if (!m_frame.empty() && m_frame.exists())
            m_frame.destroy();
        m_frame = tk::Frame(host(), { { "-bg", "#0f172a" }, { "-width", 900 }, { "-height", 620 } });
        m_frame.pack({ { "-fill", "both" }, { "-expand", 1 } });
        auto* workspace = tk::open_window<MahaIDWorkspace>(m_frame, host().as<tk::Toplevel>(), queue, [this] { ++refreshes; }, std::move(services));
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and this method
        // has to return a reference.
        EXPECT_NE(workspace, nullptr);
        pump();
        // Anything recorded while opening is dropped, so the counts in the tests begin with their
        // own actions.
        dialogs().clear();
        return *workspace;
    }
    std::filesystem::path file(const std::string& name, const std::string& bytes) { return write_pdf(m_dir, name, bytes); }
    void upload(const MahaIDWorkspace& workspace, const std::filesystem::path& path)
    {
        // The answer must be waiting before the button is pressed, because the file dialog is
        // asked for during the press.
        dialogs().answer_file(path.string());
        press(workspace.window(), "📥 Upload PDF Document");
        pump();
    }
    // Built afresh at each call, so it shows the message boxes up to that moment; tests clear the
    // dialogs before a step whose messages they want to count alone.
    std::vector<DialogCall> messages() { return message_boxes(dialogs().calls()); }

    pdf_fixtures::TempDir m_dir;
    tk::Frame m_frame;
    kestrolane::PrintQueue queue;
    int refreshes = 0;
};

TEST_F(MahaIdWorkspaceTest, AFreshWorkspaceShowsItsColumnAndTwoEmptyPreviews)
{
    // The window gets its size before the workspace is built, because the widths checked below are
    // those after layout and need room for the column and both canvases.
    tk::call({ "wm", "geometry", host().path(), "900x640" });
    MahaIDWorkspace& workspace = open();
    const tk::Widget& top = workspace.window();
    tk::Widget title = find_by_text(top, "👨\u200d🎓 Document Production Module");
    ASSERT_FALSE(title.empty());
    EXPECT_EQ(title.cget("-fg"), "#38bdf8");
    // The buttons are enabled even before a document is loaded; pressing one too early is answered
    // in words and not by a greyed button.
    for (const char* text : { "📥 Upload PDF Document", "✨ HD Photo / Color Fix", "➕ Add to Print Queue", "🖨️ Quick Print (A4)",
             "🖼️ 4x6 Photo Print" }) {
        tk::Widget button = find_by_text(top, text);
        ASSERT_FALSE(button.empty()) << text;
        EXPECT_EQ(button.cget("-state"), "normal") << text;
    }
    EXPECT_FALSE(find_by_text(top, "No file loaded").empty());
    // The column has no text to be found by, so it is reached as the parent of the upload button.
    tk::Widget column(tk::call_text({ "winfo", "parent", find_by_text(top, "📥 Upload PDF Document").path() }));
    EXPECT_EQ(tk::call_int({ "winfo", "width", column.path() }), 220);
    for (const tk::Canvas* canvas : { &workspace.front_canvas(), &workspace.back_canvas() }) {
        EXPECT_EQ(tk::call_int({ "winfo", "width", canvas->path() }), 354) << "350 px and a 2-px ring";
        // As with the width, a ring of 2 px on both edges is added to the preview: 220 + 2 x 2 =
        // 224.
        EXPECT_EQ(tk::call_int({ "winfo", "height", canvas->path() }), 224);
        EXPECT_EQ(canvas->cget("-bg"), "#1e293b");
        EXPECT_TRUE(canvas->find_all().empty());
    }
    EXPECT_TRUE(queue.empty());
}

TEST_F(MahaIdWorkspaceTest, EachShapeOfDocumentGivesATightRoundedFrontAndBack)
{
    struct Case {
        Shape shape;
        const PageArea* front;
        const PageArea* back;
    };
    const Case cases[] = {
        { Shape::TwoPages, &UPPER_CARD, &UPPER_CARD },
        { Shape::ThreePages, &UPPER_CARD, &UPPER_CARD },
        { Shape::OnePage, &UPPER_CARD, &LOWER_CARD },
        // A blank page is no card: the damaged-file tests refuse it.
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        // A new workspace for each document, so neither a side nor a canvas item can be left over
        // from the case before.
        MahaIDWorkspace& workspace = open();
        upload(workspace, file("maha" + std::to_string(index++) + ".pdf", mahaid_pdf(c.shape)));
        // A document without a lock must go straight through, with no password asked.
        EXPECT_TRUE(security_dialog().empty());
        EXPECT_TRUE(messages().empty()) << messages().front().text;
        const imaging::Image* front = workspace.img_front_raw();
        const imaging::Image* back = workspace.img_back_raw();
        ASSERT_NE(front, nullptr);
        ASSERT_NE(back, nullptr);
        expect_tight(*front, *c.front);
        expect_tight(*back, *c.back);
        EXPECT_TRUE(shows_person(*front, card_fixtures::PERSON_A));
        EXPECT_TRUE(back_shows_person(*back, card_fixtures::PERSON_A)) << "a third page is never the back";
        // The card images themselves carry white corners.
        for (const imaging::Image* side : { front, back }) {
            // The card's own colour is pale blue right up to its edges, so white here comes from
            // the rounding and not from the drawing.
            EXPECT_EQ(*imaging::read_pixel(*side, 0, 0), WHITE);
            EXPECT_EQ(*imaging::read_pixel(*side, side->width() - 1, side->height() - 1), WHITE);
        }
        // The middle must still be card; without this an all-white picture would pass the corner
        // checks.
        EXPECT_NE(colour_at(*front, 0.5, 0.5), WHITE);
        // The previews: 350 x 220, their corners in the canvas colour.
        for (const tk::Canvas* canvas : { &workspace.front_canvas(), &workspace.back_canvas() }) {
            auto items = canvas_items(*canvas);
            // One upload into a fresh workspace leaves exactly one picture on each canvas; each
            // later redraw adds another on top.
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(tk::call_int({ "image", "width", items[0].image }), 350);
            EXPECT_EQ(tk::call_int({ "image", "height", items[0].image }), 220);
            // Tk answers with the pixel's channels as numbers separated by spaces, which the
            // stream splits into r, g and b.
            std::istringstream rgb(tk::call_text({ items[0].image, "get", 0, 0 }));
            int r = 0, g = 0, b = 0;
            rgb >> r >> g >> b;
            EXPECT_TRUE(near_colour({ std::uint8_t(r), std::uint8_t(g), std::uint8_t(b) }, CANVAS)) << r << " " << g << " " << b;
        }
        // Tk names the toplevel itself here when no widget inside it has held the focus, so this
        // shows that loading a card moved the focus to no button.
        EXPECT_EQ(tk::call_text({ "focus", "-lastfor", host().path() }), host().path());
    }
}

TEST_F(MahaIdWorkspaceTest, AProtectedOnePageCardOpensWithItsPasswordOnly)
{
    MahaIDWorkspace& workspace = open();
    const std::string name = "MahaID_Card_1234567890_RAVI_KUMA.pdf";
    // The name must be longer than the 25 characters the label keeps, or the check of the
    // shortened text at the end would prove nothing. Here 11 characters are cut off.
    ASSERT_EQ(name.size(), 36u);
    upload(workspace, locked_pdf(m_dir, name, Shape::OnePage));
    // The empty password is sent with the Return key, the other wrong one without it, so both ways
    // of confirming are tried. After each the dialog is still there with its entry emptied, ready
    // for the next attempt, and no card has been loaded.
    for (const char* wrong : { "", "ravi1990" }) {
        unlock_with(wrong, /*with_return_key=*/std::string(wrong).empty());
        tk::Toplevel dialog = security_dialog();
        ASSERT_FALSE(dialog.empty()) << wrong;
        EXPECT_FALSE(find_by_text(dialog, "❌ Incorrect Password").empty());
        EXPECT_EQ(password_entry(dialog).get(), "");
        EXPECT_EQ(workspace.img_front_raw(), nullptr);
    }
    unlock_with(PASSWORD, /*with_return_key=*/true);
    EXPECT_TRUE(security_dialog().empty());
    EXPECT_TRUE(messages().empty());
    ASSERT_NE(workspace.img_front_raw(), nullptr);
    expect_tight(*workspace.img_front_raw(), UPPER_CARD);
    expect_tight(*workspace.img_back_raw(), LOWER_CARD);
    EXPECT_TRUE(shows_person(*workspace.img_front_raw(), card_fixtures::PERSON_A));
    EXPECT_EQ(workspace.file_label().cget("-text"), name.substr(0, 25));
    save_screenshot(host(), "mahaid_workspace_loaded");
}

TEST_F(MahaIdWorkspaceTest, PhotoFixResizesThePhotoIntoItsBoxOnceAndTheQueueKeepsCopies)
{
    RecordingEnhancer enhancer;
    MahaIDWorkspace& workspace = open(enhancer.services());
    upload(workspace, file("maha.pdf", mahaid_pdf(Shape::TwoPages)));
    ASSERT_NE(workspace.img_front_raw(), nullptr);
    // Queued before the photo is fixed, so that the end of the test can tell a copied pair from
    // one that shares its pixels with the workspace.
    press(workspace.window(), "➕ Add to Print Queue");
    ASSERT_EQ(queue.size(), 1u);
    // A copy, because the pointer leads to the workspace's current front, which the fix is about
    // to change.
    imaging::Image before = workspace.img_front_raw()->copy();

    press(workspace.window(), "✨ HD Photo / Color Fix");
    ASSERT_EQ(enhancer.opened, 1);
    // The box is remembered from the moment the enhancer opens until a photo has been put into it,
    // since the answer comes later.
    ASSERT_TRUE(workspace.face_crop_box());
    const imaging::Box box = *workspace.face_crop_box();
    EXPECT_EQ(box, kestrolane::fixed_photo_box({ before.width(), before.height() }, *kestrolane::MAHAID_WORKSPACE.fixed_photo_box));
    EXPECT_EQ(enhancer.target, (imaging::Size { box.width(), box.height() }));
    EXPECT_EQ(enhancer.mode, imaging::Mode::RGB);

    // A photo of another size is resized into the box; nothing outside it changes.
    enhancer.apply(imaging::new_image(box.width() + 7, box.height() - 3, imaging::Mode::RGB, { 0, 0, 255, 255 }));
    // The photo was 7 px wider and 3 px lower than the box. A difference that covers the box
    // exactly means it was resized to reach all four edges and spilled over none.
    auto changed = imaging::bounding_box(*imaging::difference(before, *workspace.img_front_raw()));
    ASSERT_TRUE(changed);
    EXPECT_EQ(*changed, box);
    EXPECT_TRUE(near_colour(*imaging::read_pixel(*workspace.img_front_raw(), box.left, box.top), { 0, 0, 255 }));
    EXPECT_FALSE(workspace.face_crop_box());
    EXPECT_EQ(workspace.extracted_face(), nullptr);
    EXPECT_EQ(canvas_items(workspace.front_canvas()).size(), 2u) << "the new picture is drawn over the old";

    // The box served one application: a second call finds none.
    imaging::Image fixed = workspace.img_front_raw()->copy();
    // Red this time, so a second application would show against the blue; the empty difference
    // proves that the front was not touched.
    enhancer.apply(imaging::new_image(box.width(), box.height(), imaging::Mode::RGB, { 255, 0, 0, 255 }));
    EXPECT_EQ(imaging::bounding_box(*imaging::difference(fixed, *workspace.img_front_raw())), std::nullopt);
    // The one message is from the queue button pressed earlier: neither the successful fix nor the
    // ignored second call says anything.
    EXPECT_TRUE(messages().size() == 1 && messages()[0].text == "Document added to Queue! (1/5)");

    // The pair queued before the fix kept its photo; both sides went with their white corners.
    EXPECT_TRUE(shows_person(queue[0].front, card_fixtures::PERSON_A));
    EXPECT_EQ(*imaging::read_pixel(queue[0].back, 0, 0), WHITE);

    // Three copies pushed directly bring the queue from 1 to 4. The first press below then fills
    // the fifth and last place, and the second is refused.
    for (int i = 0; i < 3; ++i)
        queue.push_back(queue[0].copy());
    dialogs().clear();
    press(workspace.window(), "➕ Add to Print Queue");
    press(workspace.window(), "➕ Add to Print Queue");
    ASSERT_EQ(queue.size(), 5u);
    // Only a successful add through the button refreshes: the first pair and the fifth. The copies
    // pushed by the test and the refused press do not count.
    EXPECT_EQ(refreshes, 2);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0].text, "Document added to Queue! (5/5)");
    EXPECT_EQ(messages()[1].title, "Queue Full");
    EXPECT_EQ(messages()[1].text, "Global Queue Full (5/5).");
    EXPECT_FALSE(shows_person(queue[4].front, card_fixtures::PERSON_A)) << "the fixed photo went with the later pair";
}

TEST_F(MahaIdWorkspaceTest, EachFailureIsReportedInItsOwnWords)
{
    MahaIDWorkspace& workspace = open();
    // Pressed before the others and expected to stay silent, so the three messages counted below
    // belong to the three buttons of the loop, in their order.
    press(workspace.window(), "🖨️ Quick Print (A4)");
    for (const char* button : { "🖼️ 4x6 Photo Print", "➕ Add to Print Queue", "✨ HD Photo / Color Fix" })
        press(workspace.window(), button);
    ASSERT_EQ(messages().size(), 3u) << "without a card the quick print does nothing";
    EXPECT_EQ(messages()[0].text, "Please Upload PDF first!");
    EXPECT_EQ(messages()[1].text, "Upload PDF first!");
    EXPECT_EQ(messages()[2].text, "Please Upload PDF first!");
    for (const DialogCall& call : messages()) {
        EXPECT_EQ(call.kind, DialogKind::Warning);
        EXPECT_EQ(call.title, "Wait");
    }

    // Without the print studio and the enhancer.
    upload(workspace, file("maha.pdf", mahaid_pdf(Shape::OnePage)));
    ASSERT_NE(workspace.img_front_raw(), nullptr);
    dialogs().clear();
    // This workspace was opened with empty services, so each button finds its card but not the
    // module it needs, and says so.
    for (const char* button : { "✨ HD Photo / Color Fix", "🖨️ Quick Print (A4)", "🖼️ 4x6 Photo Print" })
        press(workspace.window(), button);
    ASSERT_EQ(messages().size(), 3u);
    EXPECT_EQ(messages()[0].title, "Error");
    EXPECT_EQ(messages()[0].text, "photo_enhancer module is missing in the folder!");
    for (int i : { 1, 2 }) {
        EXPECT_EQ(messages()[i].title, "Module Missing");
        EXPECT_EQ(messages()[i].text, "Print Studio module is not loaded.");
    }

    // An enhancer that cannot open.
    CardServices failing;
    // The exception is thrown while the button press is being handled; the workspace has to turn
    // it into a message box and not let it out to the test.
    failing.face_enhancer = [](const tk::Widget&, const imaging::Image&, imaging::Size, CardServices::ApplyFace) {
        throw std::runtime_error("no display for the enhancer");
    };
    MahaIDWorkspace& second = open(std::move(failing));
    upload(second, file("maha2.pdf", mahaid_pdf(Shape::TwoPages)));
    dialogs().clear();
    press(second.window(), "✨ HD Photo / Color Fix");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Photo Error");
    EXPECT_EQ(messages()[0].text, "Photo extraction failed:\nno display for the enhancer");

    // A page too large to render: the card shown before stays.
    dialogs().clear();
    pdf_fixtures::Page huge;
    // At scale 4 this page would be 57600 x 57600 pixels, over 3.3 thousand million.
    huge.media_box = { 0, 0, 14400, 14400 };
    upload(second, file("huge.pdf", pdf_fixtures::build_pdf({ huge })));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Error");
    // Only the beginning is fixed; the reason after it is whatever the rendering reports.
    EXPECT_TRUE(messages()[0].text.starts_with("PDF Extraction failed:\n")) << messages()[0].text;
    ASSERT_NE(second.img_front_raw(), nullptr);
    EXPECT_TRUE(shows_person(*second.img_front_raw(), card_fixtures::PERSON_A));

    // A photo handed back that cannot be fitted into the box is told; the front stays as it was and
    // the box waits for a photo that fits.
    RecordingEnhancer enhancer;
    MahaIDWorkspace& third = open(enhancer.services());
    upload(third, file("maha3.pdf", mahaid_pdf(Shape::OnePage)));
    ASSERT_NE(third.img_front_raw(), nullptr);
    // Taken before the enhancer opens, so that the comparison below covers the whole exchange.
    const imaging::Image front = third.img_front_raw()->copy();
    press(third.window(), "✨ HD Photo / Color Fix");
    ASSERT_EQ(enhancer.opened, 1);
    dialogs().clear();
    enhancer.apply(imaging::Image {});
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, DialogKind::Error);
    EXPECT_EQ(messages()[0].title, "Enhancement Error");
    EXPECT_EQ(messages()[0].text, "Enhanced photo could not be applied:\nAn empty image cannot be resized.");
    EXPECT_EQ(imaging::bounding_box(*imaging::difference(front, *third.img_front_raw())), std::nullopt);
    // Unlike after a successful fix, the box is still set, so the same callback can be given
    // another photo.
    EXPECT_TRUE(third.face_crop_box());
}

TEST_F(MahaIdWorkspaceTest, ABlankPageOfTwoIsNamedAndTheCardShownBeforeStays)
{
    MahaIDWorkspace& workspace = open();
    upload(workspace, file("first.pdf", mahaid_pdf(Shape::OnePage)));
    ASSERT_NE(workspace.img_front_raw(), nullptr);
    const int shown_width = workspace.img_front_raw()->width();
    struct Case {
        int blank_page; // 1 or 2
        const char* text;
    };
    const Case cases[] = {
        { 1, "PDF Extraction failed:\nNo card was found on page 1. The file may be damaged or not fully downloaded." },
        { 2, "PDF Extraction failed:\nNo card was found on page 2. The file may be damaged or not fully downloaded." },
    };
    // In the second case page 1 holds a good front, yet it must not be shown: a new card replaces
    // the old one only when both sides were found.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blank_page);
        std::vector<pdf_fixtures::Page> pages(2, a4_page());
        // The page that is not blank belongs to PERSON_B, while the card already loaded belongs to
        // PERSON_A.
        if (c.blank_page != 1)
            add_front(pages[0], UPPER_CARD, card_fixtures::PERSON_B);
        if (c.blank_page != 2)
            add_back(pages[1], UPPER_CARD, card_fixtures::PERSON_B);
        dialogs().clear();
        upload(workspace, file("blank" + std::to_string(c.blank_page) + ".pdf", pdf_fixtures::build_pdf(pages)));
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].title, "Error");
        EXPECT_EQ(messages()[0].text, c.text);
        ASSERT_NE(workspace.img_front_raw(), nullptr);
        EXPECT_EQ(workspace.img_front_raw()->width(), shown_width);
        // A front taken from the refused file would have the same width, being drawn in the same
        // place, so it is the owner's colour that tells the two apart.
        EXPECT_TRUE(shows_person(*workspace.img_front_raw(), card_fixtures::PERSON_A));
    }
}

// The road through the real main window: its sidebar button, the module's own services, the counter.
using MahaIdRoad = MainWindowTest;

TEST_F(MahaIdRoad, FromTheSidebarThroughThePasswordToTheQueueAndTheA4Sheet)
{
    press(m_top, "🪪 MahaID Print");
    pump();
    ASSERT_FALSE(find_by_text(m_master->workspace(), "👨\u200d🎓 Document Production Module").empty()) << "the MahaID workspace did not open";

    // The answer is queued ahead of the press here too. This name has 15 characters, within the
    // label's limit, so it is later found whole.
    dialogs().answer_file(locked_pdf(m_dir, "MahaID_RAVI.pdf", Shape::TwoPages).string());
    press(m_master->workspace(), "📥 Upload PDF Document");
    pump();
    unlock_with(PASSWORD);
    ASSERT_TRUE(security_dialog().empty());
    EXPECT_FALSE(find_by_text(m_master->workspace(), "MahaID_RAVI.pdf").empty());
    save_screenshot(m_top, "mahaid_road_workspace");

    dialogs().clear();
    press(m_master->workspace(), "➕ Add to Print Queue");
    EXPECT_FALSE(find_by_text(m_top, "🗂️ PRINT QUEUE: 1/5").empty());
    // A reference to the main window's own queue, not a copy; the workspace adds to this same
    // queue.
    const kestrolane::PrintQueue& shared = m_master->shared_print_queue();
    ASSERT_EQ(shared.size(), 1u);
    expect_tight(shared[0].front, UPPER_CARD);
    EXPECT_EQ(*imaging::read_pixel(shared[0].front, 0, 0), WHITE);
    EXPECT_TRUE(shows_person(shared[0].front, card_fixtures::PERSON_A));

    // The single A4 sheet receives the rounded card; its colour test finds the blue strip.
    press(m_master->workspace(), "🖨️ Quick Print (A4)");
    pump();
    tk::Toplevel sheet = window_titled("Kestrolane - Single Quick Print");
    // If the sheet did not open, the last dialog's text is printed, as it most likely gives the
    // reason.
    ASSERT_FALSE(sheet.empty()) << (dialogs().calls().empty() ? "" : dialogs().calls().back().text);
    EXPECT_FALSE(find_by_text(sheet, "✨ Detected: Curved").empty());
    press(sheet, "Close Quick Print");
    pump();
    EXPECT_TRUE(window_titled("Kestrolane - Single Quick Print").empty());

    // Pressed again: a fresh workspace, while the queue keeps its pair.
    press(m_top, "🪪 MahaID Print");
    pump();
    EXPECT_FALSE(find_by_text(m_master->workspace(), "No file loaded").empty());
    EXPECT_TRUE(find_by_text(m_master->workspace(), "MahaID_RAVI.pdf").empty());
    // The queue belongs to the main window and not to the workspace, so replacing the workspace
    // clears the loaded file but leaves the pair waiting for print.
    EXPECT_EQ(m_master->shared_print_queue().size(), 1u);
}

} // namespace
