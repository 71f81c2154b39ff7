// The PAN card and Voter ID workspaces under Xvfb with card PDFs of the test's own: their layout,
// the protected upload through the real "🔒 Security Check", the tightened (and, for PAN, rounded)
// sides and their previews, the photo fix through a stand-in enhancer, and the queue and the print
// sheets through the real main window.
#include "main_window_fixture.hpp"

#include "workspaces/id_card_images.hpp"
#include "workspaces/pan_module.hpp"
#include "workspaces/voter_module.hpp"

#include <stdexcept>

using namespace workspace_testing;
using kestrolane::CardServices;
using kestrolane::CardWorkspace;
using kestrolane::CardWorkspaceSpec;
using DialogKind = testing_support::DialogCall::Kind;

namespace {

using card_fixtures::PageArea;
using card_fixtures::Rgb;

// Where each workspace's card lies on its A4 page, inside the areas the workspace cuts, and where the
// photo lies inside the card.
struct IdCardLayout {
    // The address of the spec also tells the twins apart: open() compares it with
    // PAN_CARD_WORKSPACE to choose the workspace class, so a layout has to point at the shared
    // constant itself and not at a copy of it.
    const CardWorkspaceSpec* spec;
    // Left, top, right, bottom as fractions: front and back of the page, photo of the front card.
    // PAN's front is 0.36 of the page wide, so its photo, from 0.06 to 0.20 of the card, runs from
    // about 0.152 to 0.202 of the page.
    PageArea front, back, photo;
};
const IdCardLayout PAN { &kestrolane::PAN_CARD_WORKSPACE, { 0.13, 0.79, 0.49, 0.93 }, { 0.53, 0.79, 0.89, 0.93 }, { 0.06, 0.30, 0.20, 0.50 } };
// The Voter sides differ in width, 0.39 against 0.41 of the page. At render scale 4 that is some
// 47 pixels, far beyond the 3 pixels the size check allows, so swapped sides would fail there.
// PAN's sides are equal in size, and a swap shows by the photo missing from the front.
const IdCardLayout VOTER { &kestrolane::VOTER_WORKSPACE, { 0.07, 0.13, 0.46, 0.28 }, { 0.54, 0.13, 0.95, 0.28 }, { 0.08, 0.42, 0.26, 0.85 } };

constexpr Rgb CARD { 0.85, 0.85, 0.85 }; // grey 217: ink to both workspaces, so the card is its own ink box
constexpr Rgb TEXT { 0.05, 0.05, 0.05 };

// Draws a one-page A4 document with both sides of the card. The person's colour fills the photo on
// the front and a band on the back, so a test can tell from one pixel whose card it is looking at.
std::string id_card_pdf(const IdCardLayout& layout, const Rgb& person)
{
    using card_fixtures::fill_in;
    pdf_fixtures::Page page;
    page.media_box = { 0, 0, card_fixtures::A4_W, card_fixtures::A4_H };
    // The grey card goes down before its photo and text, since later fills paint over earlier
    // ones; in the other order the card would cover them.
    page.fills.push_back(fill_in(layout.front, { 0, 0, 1, 1 }, CARD));
    page.fills.push_back(fill_in(layout.front, layout.photo, person));
    // Three dark bars stand for printed lines. They start at 0.45 of the card's width, to the
    // right of both layouts' photos, which end at 0.20 and 0.26, so the middle of the photo keeps
    // the person's colour.
    for (double row : { 0.35, 0.45, 0.55 })
        page.fills.push_back(fill_in(layout.front, { 0.45, row, 0.90, row + 0.04 }, TEXT));
    page.fills.push_back(fill_in(layout.back, { 0, 0, 1, 1 }, CARD));
    page.fills.push_back(fill_in(layout.back, { 0.45, 0.10, 0.95, 0.18 }, person));
    return pdf_fixtures::build_pdf({ page });
}

// Writes the card under the given name and returns that path. With encrypted set, the returned
// file opens with PASSWORD; the default person is PERSON_A, and a test that must tell two cards
// apart passes another.
std::filesystem::path id_card_file(const pdf_fixtures::TempDir& dir, const std::string& name, const IdCardLayout& layout,
    bool encrypted, const Rgb& person = card_fixtures::PERSON_A)
{
    std::filesystem::path path = dir / name;
    if (!encrypted) {
        pdf_fixtures::write_file(path, id_card_pdf(layout, person));
        return path;
    }
    // Encryption reads one file and writes another, so the open version is written first under a
    // "plain-" name and stays in the temporary folder beside the protected one. Tests get only the
    // protected path back.
    std::filesystem::path plain = dir / ("plain-" + name);
    pdf_fixtures::write_file(plain, id_card_pdf(layout, person));
    // The owner password is made different from PASSWORD, so the two passwords of the file cannot
    // be mistaken for each other.
    pdf_fixtures::encrypt(plain, path, pdf_fixtures::Cipher::Aes256, PASSWORD, "owner-" + std::string(PASSWORD));
    return path;
}

// The side's size expected at render scale 4: the printed card less 2 pixels each side (give or take
// the anti-aliased rim).
imaging::Size expected_side(const PageArea& area)
{
    // The fraction is turned into points, then into pixels at scale 4, cut to a whole number, and
    // 4 is taken off for the two trimmed rims. PAN's front on a page about 595 points wide: 0.36 *
    // 595 * 4 = 856, less 4 is 852.
    return { static_cast<int>((area.right - area.left) * card_fixtures::A4_W * 4) - 4,
        static_cast<int>((area.bottom - area.top) * card_fixtures::A4_H * 4) - 4 };
}

// Compares a pixel of 0 to 255 with a colour of 0 to 1, channel by channel, leaving room for
// rendering and scaling.
bool near(const imaging::Color& c, const Rgb& expected)
{
    // The limit has to stay below the gap between card and paper. CARD is 216.75, so 187 to 246
    // pass, while white at 255 is 38.25 away and fails; a limit of 40 would let untrimmed paper
    // pass as card.
    auto close = [](int value, double wanted) { return std::abs(value - wanted * 255) < 30; };
    return close(c.r, expected.r) && close(c.g, expected.g) && close(c.b, expected.b);
}

// Samples the centre of an area given in fractions of the card. PAN's photo gives (0.13, 0.40),
// far enough from the photo's edges that the few pixels trimmed off the side do not matter.
imaging::Color middle_of(const imaging::Image& side, const PageArea& inner)
{
    return colour_at(side, (inner.left + inner.right) / 2, (inner.top + inner.bottom) / 2);
}

// Types into the dialog's entry and presses "Unlock Document".
void unlock_document(const std::string& password)
{
    // A failed ASSERT leaves only this helper, not the test that called it, so callers check for
    // themselves afterwards that the dialog has gone.
    tk::Toplevel dialog = security_dialog();
    ASSERT_FALSE(dialog.empty()) << "no Security Check dialog on the screen";
    type_into(password_entry(dialog), password);
    press(dialog, "Unlock Document");
    pump();
}

// Opens a workspace by itself in a frame, without the main window, so a test decides which
// services it gets and can watch the queue and the refresh callback directly.
class IdCardWorkspaceTest : public TkTest {
protected:
    // Builds the workspace inside a new frame and lets Tk settle before handing it out. The
    // fixture keeps one frame at a time, so a test that loops over both cards calls
    // close_workspace() before it opens the next.
    template <class W>
    W& open(CardServices services = {})
    {
        m_frame = tk::Frame(host(), { { "-bg", "#0f172a" }, { "-width", 900 }, { "-height", 640 } });
        m_frame.pack({ { "-fill", "both" }, { "-expand", 1 } });
        // The refresh callback only counts its calls, which lets a test show that a refused action
        // did not ask for a refresh. Services left at their default are empty, as the test for
        // missing services needs.
        W* workspace = tk::open_window<W>(m_frame, host().as<tk::Toplevel>(), queue, [this] { ++refreshes; }, std::move(services));
        EXPECT_NE(workspace, nullptr);
        pump();
        return *workspace;
    }
    CardWorkspace& open(const IdCardLayout& layout, CardServices services = {})
    {
        // Anything that is not PAN's spec opens the Voter workspace, so a third layout would need
        // a branch of its own here.
        if (layout.spec == &kestrolane::PAN_CARD_WORKSPACE)
            return open<kestrolane::PanCardWorkspace>(std::move(services));
        return open<kestrolane::VoterWorkspace>(std::move(services));
    }
    void close_workspace()
    {
        m_frame.destroy();
        pump();
    }
    // For a protected file this returns with the Security Check still on the screen; the caller
    // has to unlock it before it looks at the sides.
    void upload(const CardWorkspace& workspace, const std::filesystem::path& path)
    {
        // The answer must be waiting before the button is pressed, because the press is what asks
        // for a file.
        dialogs().answer_file(path.string());
        press(workspace.window(), "Upload PDF Document");
        pump();
    }
    // Leaves out the file dialogs, so an upload made between two actions does not add to the count
    // of messages.
    std::vector<DialogCall> messages() { return message_boxes(dialogs().calls()); }

    pdf_fixtures::TempDir m_dir;
    tk::Frame m_frame;
    kestrolane::PrintQueue queue;
    int refreshes = 0;
};

TEST_F(IdCardWorkspaceTest, BothTwinsShowTheirLayoutAndDifferOnlyInTheirTitle)
{
    struct Case {
        const IdCardLayout* layout;
        const char* title;
        const char* title_fg;
    };
    for (const Case& c : { Case { &PAN, "💳 PAN Card", "#f97316" }, Case { &VOTER, "🗳️ Election ID Card", "#a855f7" } }) {
        SCOPED_TRACE(c.title);
        CardWorkspace& workspace = open(*c.layout);
        const tk::Widget& top = workspace.window();
        tk::Widget title = find_by_text(top, c.title);
        ASSERT_FALSE(title.empty());
        // The title's colour is checked along with its words, since these two are what the test
        // expects to differ between the workspaces.
        EXPECT_EQ(title.cget("-fg"), c.title_fg);
        for (const char* text : { "Upload PDF Document", "No file loaded", "✨ HD Photo / Color Fix", "➕ Add to Queue",
                 "🖨️ Quick Print (Single A4 Page)", "🖼️ 4x6 Photo Print", "Front Preview (Front Preview)", "Back Preview (Back Preview)" })
            EXPECT_FALSE(find_by_text(top, text).empty()) << text;
        EXPECT_EQ(find_by_text(top, "✨ HD Photo / Color Fix").cget("-cursor"), "hand2");
        // An empty cursor means that the button sets none of its own and shows the one it
        // inherits.
        EXPECT_EQ(find_by_text(top, "➕ Add to Queue").cget("-cursor"), "");
        // The packed children decide the column's width, not its requested 250 px: it is as wide as
        // its widest child with that child's side margins (fonts differ between systems).
        std::string column = tk::call_text({ "winfo", "parent", find_by_text(top, "No file loaded").path() });
        int widest = 0;
        for (const tk::Widget& child : tk::Widget(column).children()) {
            // Tk gives -padx as one number or as a pair. Taking the first and the last element
            // serves both: "10" gives 10 + 10 = 20, and "15 5" gives 15 + 5 = 20.
            std::string padx = tk::call_text({ "dict", "get", tk::call_text({ "pack", "info", child.path() }), "-padx" });
            int margins = tk::call_int({ "lindex", padx, 0 }) + tk::call_int({ "lindex", padx, "end" });
            widest = std::max(widest, tk::call_int({ "winfo", "reqwidth", child.path() }) + margins);
        }
        EXPECT_EQ(tk::call_int({ "winfo", "width", column }), widest);
        for (const tk::Canvas* canvas : { &workspace.front_canvas(), &workspace.back_canvas() }) {
            EXPECT_EQ(canvas->cget("-width"), "360");
            EXPECT_EQ(canvas->cget("-height"), "225");
            EXPECT_EQ(canvas->cget("-bg"), "#0f172a");
            EXPECT_EQ(canvas->cget("-highlightthickness"), "0");
            // Nothing is drawn before the first upload, so the item counted after an upload in the
            // later tests is the preview itself.
            EXPECT_TRUE(canvas->find_all().empty());
        }
        // Return on the photo-fix button does what a click does; on the queue button, nothing.
        dialogs().clear();
        // With no document loaded, a queue button that did react would show its "Upload PDF
        // first!" warning, so an empty message list shows that Return did nothing.
        press_return(find_by_text(top, "➕ Add to Queue"));
        pump();
        EXPECT_TRUE(messages().empty());
        press_return(find_by_text(top, "✨ HD Photo / Color Fix"));
        pump();
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].title, "Wait");
        EXPECT_EQ(messages()[0].text, "Please Upload PDF first!");
        close_workspace();
    }
}

TEST_F(IdCardWorkspaceTest, AProtectedCardIsUnlockedTightenedAndPreviewed)
{
    struct Case {
        const IdCardLayout* layout;
        const char* hint;
        const char* unlock_bg;
        bool rounded;
    };
    const Case cases[] = {
        { &PAN, "(Enter associated password/DOB e.g., 15081990)", "#f97316", true },
        { &VOTER, "(Enter Password if locked)", "#8b5cf6", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout->spec->card_type);
        CardWorkspace& workspace = open(*c.layout);
        dialogs().clear();
        // The part of the name after the card type is already 28 characters long, so the name is
        // sure to exceed the 25 characters that the file label is expected to show.
        std::filesystem::path path = id_card_file(m_dir, std::string(c.layout->spec->card_type) + "_card_of_RAVI_KUMAR_1990.pdf", *c.layout, true);
        upload(workspace, path);
        tk::Toplevel dialog = security_dialog();
        ASSERT_FALSE(dialog.empty());
        EXPECT_FALSE(find_by_text(dialog, c.hint).empty());
        EXPECT_EQ(find_by_text(dialog, "Unlock Document").cget("-bg"), c.unlock_bg);
        // Centred on the 1366 x 768 test screen, under its heading.
        EXPECT_EQ(tk::call_text({ "wm", "geometry", dialog.path() }), "380x230+493+269");
        tk::Widget heading = find_by_text(dialog, "Protected Document");
        ASSERT_FALSE(heading.empty());
        EXPECT_EQ(tk::call_text({ "dict", "get", tk::call_text({ "pack", "info", heading.path() }), "-pady" }), "15 5");
        // A wrong password first, sent with the Return key: the dialog has to stay open and say
        // so, and the right password is then typed into that same dialog with the button. Both
        // ways of submitting are covered in one run.
        unlock_with("RAVI1991", /*with_return_key=*/true);
        ASSERT_FALSE(security_dialog().empty());
        EXPECT_FALSE(find_by_text(security_dialog(), "❌ Incorrect Password").empty());
        unlock_document(PASSWORD);
        EXPECT_TRUE(security_dialog().empty());
        // The wrong attempt is reported inside the dialog and not by a message box, so the list is
        // still empty after the unlocking.
        EXPECT_TRUE(messages().empty()) << messages().front().text;

        ASSERT_NE(workspace.img_front_raw(), nullptr);
        const imaging::Image& front = *workspace.img_front_raw();
        const imaging::Image& back = *workspace.img_back_raw();
        for (auto [side, area] : { std::pair { &front, c.layout->front }, { &back, c.layout->back } }) {
            imaging::Size expected = expected_side(area);
            // Three pixels either way absorb the whole-number cut in expected_side() and the soft
            // rim of the rendered card.
            EXPECT_NEAR(side->width(), expected.width, 3);
            EXPECT_NEAR(side->height(), expected.height, 3);
            EXPECT_EQ(side->mode(), imaging::Mode::RGB);
            // The corner: white where PAN rounds it, the card itself where the Voter ID keeps it square.
            imaging::Color corner = *imaging::read_pixel(*side, 0, 0);
            if (c.rounded)
                EXPECT_EQ(corner, (imaging::Color { 255, 255, 255 }));
            else
                EXPECT_TRUE(near(corner, CARD)) << int(corner.r);
            // The middle of the top row lies clear of any rounded corner, so it has to be card for
            // both workspaces. White here would mean that the trimming had stopped short of the
            // card.
            EXPECT_TRUE(near(*imaging::read_pixel(*side, side->width() / 2, 0), CARD)) << "the top edge is card, not paper";
        }
        EXPECT_TRUE(near(middle_of(front, c.layout->photo), card_fixtures::PERSON_A));
        EXPECT_EQ(workspace.file_label().cget("-text"), path.filename().string().substr(0, 25));

        for (const tk::Canvas* canvas : { &workspace.front_canvas(), &workspace.back_canvas() }) {
            auto items = canvas_items(*canvas);
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(tk::call_int({ "image", "width", items[0].image }), 360);
            // Reads the picture as Tk holds it: "15 23 42" is #0f172a in decimal, the background
            // set on the canvases.
            EXPECT_EQ(tk::call_int({ "image", "height", items[0].image }), 225);
            // The preview's corner is the canvas colour either way: rounded off, or the letterbox border.
            EXPECT_EQ(tk::call_text({ items[0].image, "get", 0, 0 }), "15 23 42");
            // PAN's picture is placed at the canvas origin, the Voter's at its middle: 360 / 2 =
            // 180, and 225 / 2 = 112.5 cut to 112.
            if (c.rounded)
                EXPECT_EQ(items[0].coords, (std::vector<double> { 0, 0 }));
            else
                EXPECT_EQ(items[0].coords, (std::vector<double> { 180, 112 }));
        }
        save_screenshot(host(), std::string("id_card_workspace_") + c.layout->spec->card_type);
        close_workspace();
    }
}

TEST_F(IdCardWorkspaceTest, AFileThatOpensButCannotBeCutKeepsTheEarlierCard)
{
    CardWorkspace& workspace = open<kestrolane::PanCardWorkspace>();
    upload(workspace, id_card_file(m_dir, "first.pdf", PAN, false));
    ASSERT_NE(workspace.img_front_raw(), nullptr);
    // The width is copied out as a number, because a second upload that went through would replace
    // the picture behind the pointer.
    int width = workspace.img_front_raw()->width();
    // Cleared after the good upload, so the one message counted below can only come from the
    // second file.
    dialogs().clear();
    upload(workspace, make_card_file(m_dir, "huge.pdf", CardFile::HugePage));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Error");
    EXPECT_TRUE(messages()[0].text.starts_with("Extraction failed:\n")) << messages()[0].text;
    EXPECT_EQ(workspace.img_front_raw()->width(), width);
    EXPECT_EQ(workspace.file_label().cget("-text"), "first.pdf");
}

// Follows one photo from the front side to the enhancer and back: the cut-out is handed over with
// a target size, the answer is pasted into the same box, and the box is then given up.
TEST_F(IdCardWorkspaceTest, ThePhotoFixPastesOnceAtTheFixedBox)
{
    for (const IdCardLayout* layout : { &PAN, &VOTER }) {
        SCOPED_TRACE(layout->spec->card_type);
        imaging::Size asked {};
        imaging::Size handed {};
        CardServices::ApplyFace apply;
        CardServices services;
        services.face_enhancer = [&](const tk::Widget&, const imaging::Image& face, imaging::Size target, CardServices::ApplyFace callback) {
            handed = { face.width(), face.height() };
            asked = target;
            apply = std::move(callback);
        };
        CardWorkspace& workspace = open(*layout, std::move(services));
        upload(workspace, id_card_file(m_dir, "card.pdf", *layout, false));
        ASSERT_NE(workspace.img_front_raw(), nullptr);
        press(workspace.window(), "✨ HD Photo / Color Fix");
        pump();
        ASSERT_TRUE(apply);
        // The pixel checks below go on reading through this reference after apply(), so they rely
        // on the paste changing this picture in place.
        const imaging::Image& front = *workspace.img_front_raw();
        // The expected box is worked out from the trimmed side's own size, so a change in trimming
        // moves the expectation along with it.
        imaging::Box box = kestrolane::fixed_photo_box({ front.width(), front.height() }, *layout->spec->fixed_photo_box);
        EXPECT_EQ(workspace.face_crop_box(), box);
        EXPECT_EQ(asked, (imaging::Size { box.width(), box.height() }));
        // The cut-out and the target have the same size, so the enhancer's photo fits the box it
        // was taken from.
        EXPECT_EQ(handed, asked);

        // A grey photo of another size is made RGB and the box's size before it goes in.
        imaging::Color edge_before = *imaging::read_pixel(front, box.right + 5, box.top);
        // Half the width and a third of the height: pasted as it came, it would leave the lower
        // right of the box uncovered, which the check at the last pixel would catch.
        apply(imaging::new_image(box.width() / 2, box.height() / 3, imaging::Mode::L, { 60, 60, 60 }));
        pump();
        EXPECT_EQ(*imaging::read_pixel(front, box.left, box.top), (imaging::Color { 60, 60, 60 }));
        // The right and bottom of a box lie just outside it, so its last pixel is at right - 1 and
        // bottom - 1.
        EXPECT_EQ(*imaging::read_pixel(front, box.right - 1, box.bottom - 1), (imaging::Color { 60, 60, 60 }));
        EXPECT_EQ(*imaging::read_pixel(front, box.right + 5, box.top), edge_before);
        EXPECT_FALSE(workspace.face_crop_box());
        EXPECT_EQ(workspace.extracted_face(), nullptr);
        // An upload leaves one item on the canvas. After the paste PAN has two, the new preview on
        // top of the earlier one, while the Voter ID again has one.
        EXPECT_EQ(canvas_items(workspace.front_canvas()).size(), layout == &PAN ? 2u : 1u) << "the preview was drawn again";
        // The box served that one photo: a second one changes nothing.
        apply(imaging::new_image(box.width(), box.height(), imaging::Mode::RGB, { 200, 0, 0 }));
        EXPECT_EQ(*imaging::read_pixel(front, box.left, box.top), (imaging::Color { 60, 60, 60 }));
        EXPECT_TRUE(messages().empty());
        close_workspace();
    }
}

// The exception has to be caught by the workspace and turned into one error box that ends with the
// exception's own words; it must not leave the button's callback.
TEST_F(IdCardWorkspaceTest, AnEnhancerThatFailsToOpenIsReported)
{
    for (const IdCardLayout* layout : { &PAN, &VOTER }) {
        SCOPED_TRACE(layout->spec->card_type);
        CardServices services;
        services.face_enhancer = [](const tk::Widget&, const imaging::Image&, imaging::Size, CardServices::ApplyFace) {
            throw std::runtime_error("the enhancer's window broke");
        };
        CardWorkspace& workspace = open(*layout, std::move(services));
        upload(workspace, id_card_file(m_dir, "card.pdf", *layout, false));
        ASSERT_NE(workspace.img_front_raw(), nullptr);
        dialogs().clear();
        press(workspace.window(), "✨ HD Photo / Color Fix");
        pump();
        auto seen = messages();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].kind, DialogKind::Error);
        EXPECT_EQ(seen[0].title, "Photo Error");
        EXPECT_EQ(seen[0].text, "Photo extraction failed:\nthe enhancer's window broke");
        close_workspace();
    }
}

TEST_F(IdCardWorkspaceTest, MissingServicesAreReportedByTheirActions)
{
    CardWorkspace& workspace = open<kestrolane::VoterWorkspace>();
    dialogs().clear();
    // Three presses with no document, then an upload, then two presses with one. The same buttons
    // therefore meet first the missing document and afterwards the missing service.
    press(workspace.window(), "🖨️ Quick Print (Single A4 Page)");
    press(workspace.window(), "🖼️ 4x6 Photo Print");
    press(workspace.window(), "➕ Add to Queue");
    upload(workspace, id_card_file(m_dir, "voter.pdf", VOTER, false));
    press(workspace.window(), "✨ HD Photo / Color Fix");
    press(workspace.window(), "🖨️ Quick Print (Single A4 Page)");
    pump();
    struct Expected {
        DialogKind kind;
        const char* title;
        const char* text;
    };
    const Expected expected[] = {
        // The quick print of an empty workspace does nothing at all.
        { DialogKind::Warning, "Wait", "Please Upload PDF first!" },
        { DialogKind::Warning, "Wait", "Upload PDF first!" },
        { DialogKind::Error, "Module Missing", "photo_enhancer module is missing in the application folder." },
        { DialogKind::Error, "Module Missing", "Print Studio module is not loaded." },
    };
    auto seen = messages();
    // Has to be fatal: with more messages than expected, the loop below would read past the end of
    // the array.
    ASSERT_EQ(seen.size(), std::size(expected));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].kind, expected[i].kind) << i;
        EXPECT_EQ(seen[i].title, expected[i].title) << i;
        EXPECT_EQ(seen[i].text, expected[i].text) << i;
    }
    // The refused press of the queue button must leave no trace: no entry, and no call for the
    // counter to be redrawn.
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(refreshes, 0);
}

// Through the real main window: its sidebar buttons, its queue and its counter, and the real sheets.
class IdCardRoad : public MainWindowTest {
protected:
    void add_to_queue()
    {
        // The workspace is asked for anew at each press, since the sidebar replaces it; a
        // reference kept from the PAN part would be out of date in the Voter part.
        press(m_master->workspace(), "➕ Add to Queue");
        pump();
    }
};

TEST_F(IdCardRoad, PanAndVoterCardsShareTheOneQueueUntilItIsFull)
{
    press(m_top, "💳 PAN Print");
    pump();
    ASSERT_FALSE(find_by_text(m_master->workspace(), "💳 PAN Card").empty()) << "the PAN workspace did not open";
    dialogs().answer_file(id_card_file(m_dir, "pan.pdf", PAN, true).string());
    press(m_master->workspace(), "Upload PDF Document");
    pump();
    unlock_document(PASSWORD);
    ASSERT_TRUE(security_dialog().empty());
    save_screenshot(m_top, "id_card_road_pan");
    // Drops the file dialog of the upload, so that the first entry in the unfiltered list of calls
    // is the queue's message.
    dialogs().clear();
    add_to_queue();
    EXPECT_FALSE(find_by_text(m_top, "🗂️ PRINT QUEUE: 1/5").empty());
    ASSERT_EQ(dialogs().calls().size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].text, "Document added to Queue! (1/5)");
    // The queued pair carries the rounded white corners in its own pixels.
    ASSERT_EQ(m_master->shared_print_queue().size(), 1u);
    EXPECT_EQ(*imaging::read_pixel(m_master->shared_print_queue()[0].front, 0, 0), (imaging::Color { 255, 255, 255 }));

    press(m_top, "🗳️ Voter Print");
    pump();
    EXPECT_TRUE(find_by_text(m_master->workspace(), "💳 PAN Card").empty());
    ASSERT_FALSE(find_by_text(m_master->workspace(), "🗳️ Election ID Card").empty());
    // The count outlives the change of workspace, because the queue belongs to the main window and
    // both cards add to it.
    EXPECT_FALSE(find_by_text(m_top, "🗂️ PRINT QUEUE: 1/5").empty());
    // An open file this time, so no unlocking step follows; PERSON_B lets the Voter pair be told
    // from the PAN pair in the queue.
    dialogs().answer_file(id_card_file(m_dir, "voter.pdf", VOTER, false, card_fixtures::PERSON_B).string());
    press(m_master->workspace(), "Upload PDF Document");
    pump();
    save_screenshot(m_top, "id_card_road_voter");

    // The single sheets get the one card and leave the queue alone.
    for (auto [button, title] : { std::pair { "🖨️ Quick Print (Single A4 Page)", "Kestrolane - Single Quick Print" },
             { "🖼️ 4x6 Photo Print", "Kestrolane - 4x6 Photo Paper Print" } }) {
        press(m_master->workspace(), button);
        pump();
        tk::Toplevel sheet = window_titled(title);
        ASSERT_FALSE(sheet.empty()) << title;
        // Each sheet takes the input grab when it opens. Destroying it gives the grab back before
        // the next button of the workspace is pressed.
        EXPECT_EQ(tk::grab_current().path(), sheet.path());
        sheet.destroy();
        pump();
    }
    EXPECT_EQ(m_master->shared_print_queue().size(), 1u);

    dialogs().clear();
    // One place is taken by the PAN card, so four of the five presses succeed, 2/5 up to 5/5, and
    // the fifth is refused. That is why entry 3 holds the last success and entry 4 the "Queue
    // Full" message.
    for (int i = 0; i < 5; ++i)
        add_to_queue();
    EXPECT_FALSE(find_by_text(m_top, "🗂️ PRINT QUEUE: 5/5").empty());
    ASSERT_EQ(dialogs().calls().size(), 5u);
    EXPECT_EQ(dialogs().calls()[3].text, "Document added to Queue! (5/5)");
    EXPECT_EQ(dialogs().calls()[4].title, "Queue Full");
    EXPECT_EQ(dialogs().calls()[4].text, "Global Queue Full (5/5).");
    // The refused card was not added, and the fatal check also makes the access to entry 1 below
    // valid.
    ASSERT_EQ(m_master->shared_print_queue().size(), 5u);
    // Entry 0 is still the PAN pair, so entry 1 is the first Voter pair: new cards go to the end.
    const imaging::Image& voter_front = m_master->shared_print_queue()[1].front;
    EXPECT_TRUE(near(*imaging::read_pixel(voter_front, 0, 0), CARD)) << "a Voter ID pair keeps square corners";
    EXPECT_TRUE(near(middle_of(voter_front, VOTER.photo), card_fixtures::PERSON_B));
}

} // namespace
