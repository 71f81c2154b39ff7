// The card workspaces in a window of the test's own: layout, opening every kind of file, the real
// password dialog, extraction, the photo fix through a stand-in enhancer, and the queue and print
// actions with their messages.
#include "workspace_fixture.hpp"

#include "awkward_file_names.hpp"

#include "print_studio/card_strip.hpp"
#include "workspaces/bal_aadhaar_module.hpp"
#include "workspaces/security_check_dialog.hpp"
#include "workspaces/uid_module.hpp"

#include <tuple>

using namespace workspace_testing;
using kestrolane::CardServices;
using kestrolane::CardWorkspace;
using DialogKind = testing_support::DialogCall::Kind;

namespace {

// Each test opens a workspace in a frame kept here, feeds it files through scripted dialog
// answers, and reads the outcome from the widgets, the recorded dialog calls, the queue and the
// refresh count. The queue handed to the workspace is this member, so a test can both fill it
// beforehand and see what a button added.
class CardWorkspaceTest : public TkTest {
protected:
    // Packs a new frame into the host and builds the workspace W inside it. The frame handle is
    // overwritten on each call, so a test that opens several workspaces destroys the frame and
    // pumps before the next one, and must not use the returned reference after that.
    template <class W = kestrolane::UIDWorkspace>
    W& open(CardServices services = {})
    {
        m_frame = tk::Frame(host(), { { "-bg", "#0f172a" }, { "-width", 900 }, { "-height", 620 } });
        m_frame.pack({ { "-fill", "both" }, { "-expand", 1 } });
        // The callback counts into the fixture, so the count runs on over all workspaces opened in
        // one test.
        W* workspace = tk::open_window<W>(m_frame, host().as<tk::Toplevel>(), queue, [this] { ++refreshes; }, std::move(services));
        EXPECT_NE(workspace, nullptr);
        pump();
        return *workspace;
    }
    // Chooses `path` in the file dialog of the upload button.
    void upload(const CardWorkspace& workspace, const std::filesystem::path& path)
    {
        // The answer has to be in place before the button is pressed, because the press opens the
        // file dialog and takes it. The button is found by the text in the workspace's own spec,
        // as the two workspaces word it differently.
        dialogs().answer_file(util::utf8_of(path));
        press(workspace.window(), workspace.spec().upload_text);
        pump();
    }
    // Makes a file of the given kind in the test's folder and returns its path. The name matters
    // beyond the disk: the workspace shows it in its file label once a card is loaded.
    std::filesystem::path file(const std::string& name, CardFile kind, const card_fixtures::Rgb& person = card_fixtures::PERSON_A)
    {
        return make_card_file(m_dir, name, kind, person);
    }
    // Leaves out the calls that choose a file, so an upload does not count as a message and a test
    // can expect an exact number. Earlier messages stay in the list until the test clears the
    // recorded calls.
    std::vector<DialogCall> messages()
    {
        std::vector<DialogCall> found;
        for (const DialogCall& call : dialogs().calls())
            if (call.kind != DialogKind::OpenFile && call.kind != DialogKind::SaveFile)
                found.push_back(call);
        return found;
    }

    pdf_fixtures::TempDir m_dir;
    tk::Frame m_frame;
    kestrolane::PrintQueue queue;
    // Goes up when a pair is added to the queue through the workspace; a refused pair and a pair
    // the test pushes itself leave it alone.
    int refreshes = 0;
};

// Walks the widgets in packing order and by grid cell, so a control that has moved fails as surely
// as one with a wrong colour. Option values are compared as the text Tk reports, which is why a
// pair of gaps reads "2 0".
TEST_F(CardWorkspaceTest, BothWorkspacesShowTheirLayoutWithEmptyPreviews)
{
    struct Case {
        const kestrolane::CardWorkspaceSpec* spec;
        const char* title;
        const char* title_fg;
        const char* upload;
        const char* quick_print;
    };
    // The texts and colours are written out here and not read from the spec, so that a changed
    // spec fails the test instead of agreeing with itself.
    const Case cases[] = {
        { &kestrolane::UID_WORKSPACE, "🪪 A Card", "#f8fafc", "📥 Upload PDF", "🖨️ Quick Print (Single A4 Page)" },
        { &kestrolane::BAL_AADHAAR_WORKSPACE, "👦 B A Card", "#38bdf8", "📥 Upload PDF Document", "🖨️ Quick Print (A4)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The two arms give references to different classes; casting one to the common base lets
        // the other convert to it, and the conditional then has a single type.
        CardWorkspace& workspace = c.spec == &kestrolane::UID_WORKSPACE ? static_cast<CardWorkspace&>(open<kestrolane::UIDWorkspace>())
                                                                         : open<kestrolane::BalAadhaarWorkspace>();
        // The title bar over the content, each 5 px in from the sides.
        const std::vector<tk::Widget> bands = packed(workspace.window());
        // Stops the test on a wrong count, since the indexing that follows would otherwise read
        // past the end of the vector. The same guard stands before each indexed list below.
        ASSERT_EQ(bands.size(), 2u);
        const tk::Widget &bar = bands[0], &content = bands[1];
        expect_look(bar, "title bar", { { "-bg", "#1e293b" }, { "-height", "30" } },
            { { "-side", "top" }, { "-fill", "x" }, { "-padx", "5" }, { "-pady", "2 0" } });
        const std::vector<tk::Widget> in_bar = packed(bar);
        ASSERT_EQ(in_bar.size(), 1u);
        expect_look(in_bar[0], "title", { { "-text", c.title }, { "-font", "12 bold" }, { "-bg", "#1e293b" }, { "-fg", c.title_fg } },
            { { "-side", "left" }, { "-padx", "10" } });
        expect_look(content, "content", { { "-bg", "#0f172a" } }, { { "-fill", "both" }, { "-expand", "1" }, { "-padx", "5" }, { "-pady", "2" } });
        // All the room the column leaves goes to the previews, all the height to the one row.
        EXPECT_EQ(tk::call_text({ "grid", "columnconfigure", content.path(), 0, "-weight" }), "0");
        EXPECT_EQ(tk::call_text({ "grid", "columnconfigure", content.path(), 1, "-weight" }), "1");
        EXPECT_EQ(tk::call_text({ "grid", "rowconfigure", content.path(), 0, "-weight" }), "1");
        // Tk answers with columns first and rows second: two columns, one row.
        EXPECT_EQ(tk::call_text({ "grid", "size", content.path() }), "2 1");

        // The control column: the upload button, the file label and the four actions, top to bottom.
        const tk::Widget column = grid_cell(content, 0, 0);
        expect_look(column, "column", { { "-bg", "#1e293b" }, { "-width", "220" } },
            { { "-row", "0" }, { "-column", "0" }, { "-sticky", "ns" }, { "-padx", "0 5" } });
        EXPECT_EQ(tk::call_text({ "grid", "propagate", column.path() }), "0");
        const std::vector<tk::Widget> controls = packed(column);
        ASSERT_EQ(controls.size(), 6u);
        expect_look(controls[1], "file label", { { "-text", "No file loaded" }, { "-font", "8 normal" }, { "-bg", "#1e293b" }, { "-fg", "#94a3b8" } },
            { { "-fill", "x" }, { "-padx", "0" }, { "-pady", "0 5" } });
        // The index is the place in packing order. Place 1 is the file label, checked above, so
        // the buttons take 0 and 2 to 5. A gap of two numbers is the space above and the space
        // below.
        struct Control {
            std::size_t index;
            const char* text;
            const char* bg;
            const char* font;
            const char* pady;
        };
        const Control buttons[] = {
            { 0, c.upload, "#10b981", "10 bold", "10 2" },
            { 2, "✨ HD Photo / Color Fix", "#f59e0b", "9 bold", "4" },
            { 3, "➕ Add to Print Queue", "#2563eb", "9 bold", "4" },
            { 4, c.quick_print, "#8b5cf6", "9 bold", "4" },
            { 5, "🖼️ 4x6 Photo Print", "#d946ef", "9 bold", "4" },
        };
        for (const Control& b : buttons)
            expect_look(controls[b.index], b.text,
                { { "-text", b.text }, { "-bg", b.bg }, { "-fg", "white" }, { "-font", b.font }, { "-relief", "flat" }, { "-pady", "6" },
                    { "-cursor", "hand2" }, { "-state", "normal" } },
                { { "-fill", "x" }, { "-padx", "10" }, { "-pady", b.pady } });

        // The previews, each under its heading, keep their own size and are centred.
        const tk::Widget previews = grid_cell(content, 0, 1);
        expect_look(previews, "preview area", { { "-bg", "#0f172a" } }, { { "-row", "0" }, { "-column", "1" }, { "-sticky", "nesw" } });
        const std::vector<tk::Widget> shown = packed(previews);
        ASSERT_EQ(shown.size(), 4u);
        const OptionValues canvas_look { { "-bg", "#1e293b" }, { "-width", "350" }, { "-height", "220" }, { "-highlightthickness", "2" },
            { "-highlightbackground", "#334155" } };
        const OptionValues centred_at_its_size { { "-fill", "none" }, { "-expand", "0" }, { "-anchor", "center" } };
        // Copies the shared centring options and adds the vertical gap, the one placement value in
        // which the headings and the canvases differ.
        auto placed = [&](const char* pady) {
            OptionValues values = centred_at_its_size;
            values.emplace_back("-pady", pady);
            return values;
        };
        // Headings stand at places 0 and 2, each with its canvas right after it at 1 and 3.
        for (auto [index, text, pady] : { std::tuple { 0, "Front HD Preview", "2 0" }, std::tuple { 2, "Back HD Preview", "5 0" } })
            expect_look(shown[static_cast<std::size_t>(index)], text, { { "-text", text }, { "-font", "10 bold" }, { "-bg", "#0f172a" }, { "-fg", "#e2e8f0" } },
                placed(pady));
        // A Tk path names one widget, so equal paths show that the accessors return the very
        // canvases packed under the front and the back heading, not swapped.
        EXPECT_EQ(shown[1].path(), workspace.front_canvas().path());
        EXPECT_EQ(shown[3].path(), workspace.back_canvas().path());
        for (const tk::Canvas* canvas : { &workspace.front_canvas(), &workspace.back_canvas() }) {
            expect_look(*canvas, "preview", canvas_look, placed("2"));
            EXPECT_TRUE(canvas->find_all().empty());
        }
        EXPECT_EQ(workspace.img_front_raw(), nullptr);
        EXPECT_FALSE(workspace.uploaded_file());
        // The next round opens the other workspace in a new frame, so this one has to go while its
        // handle is still held.
        m_frame.destroy();
        pump();
    }
    // Opening and closing both workspaces must neither queue a card nor ask for a refresh.
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(refreshes, 0);
}

TEST_F(CardWorkspaceTest, ReturnOnAFocusedButtonDoesWhatAClickDoes)
{
    CardWorkspace& workspace = open();
    // With no card loaded, each button that says so on a click says it on Return too.
    const std::pair<const char*, const char*> cases[] = {
        { "➕ Add to Print Queue", "Upload PDF first!" },
        { "🖼️ 4x6 Photo Print", "Please Upload PDF first!" },
    };
    for (auto [text, warning] : cases) {
        SCOPED_TRACE(text);
        // Forgets the previous button's warning, so that the count of one below also shows that
        // Return ran the command once and not twice.
        dialogs().clear();
        tk::Widget button = find_by_text(workspace.window(), text);
        ASSERT_FALSE(button.empty());
        press_return(button);
        pump();
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].title, "Wait");
        EXPECT_EQ(messages()[0].text, warning);
    }
}

TEST_F(CardWorkspaceTest, EachKindOfFileTakesItsOwnRoad)
{
    // The two flags describe the state right after the upload, before any password is typed. Where
    // both are false the file is not locked but unusable, and exactly one error is expected.
    struct Case {
        CardFile kind;
        bool asks_password;
        bool extracted;
    };
    const Case cases[] = {
        { CardFile::Plain, false, true },
        { CardFile::Aes256, true, false },
        { CardFile::Rc4, true, false },
        { CardFile::Damaged, false, false },
        { CardFile::NotPdf, false, false },
        { CardFile::Missing, false, false },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        // A fresh workspace for each kind: a card left from an earlier round would make the check
        // for an empty front meaningless.
        CardWorkspace& workspace = open();
        dialogs().clear();
        // The number in the file name is the one the trace printed for this round, because it is
        // raised only here: the Rc4 case is round 2 and its file is card2.pdf.
        upload(workspace, file("card" + std::to_string(index++) + ".pdf", c.kind));
        tk::Toplevel dialog = security_dialog();
        EXPECT_EQ(!dialog.empty(), c.asks_password);
        EXPECT_EQ(workspace.img_front_raw() != nullptr, c.extracted);
        if (!c.asks_password && !c.extracted) {
            // Not a lock: said so plainly, instead of asking for a password that cannot help.
            ASSERT_EQ(messages().size(), 1u);
            EXPECT_EQ(messages()[0].kind, DialogKind::Error);
            EXPECT_EQ(messages()[0].title, "Error");
            EXPECT_TRUE(messages()[0].text.starts_with("Failed to open document:\n")) << messages()[0].text;
            // Some reason must follow the heading. Its wording is left open, as only its presence
            // matters here.
            EXPECT_GT(messages()[0].text.size(), std::string("Failed to open document:\n").size());
            EXPECT_EQ(workspace.file_label().cget("-text"), "No file loaded");
        } else {
            EXPECT_TRUE(messages().empty());
        }
        if (!dialog.empty()) {
            // The dialog holds Tk's grab, so the workspace behind it takes no clicks until the
            // password is settled.
            EXPECT_EQ(tk::grab_current().path(), dialog.path());
            // Asks which widget in the dialog's window last had the focus. This has an answer even
            // when the window manager has not made the dialog the active window, so the check does
            // not depend on that.
            EXPECT_EQ(tk::call_text({ "focus", "-lastfor", dialog.path() }), password_entry(dialog).path());
            EXPECT_EQ(password_entry(dialog).cget("-show"), "*");
            // From here a locked file must end where a plain one did, with a front image,
            // whichever of the two ciphers locked it.
            unlock_with(PASSWORD);
            EXPECT_TRUE(security_dialog().empty());
            EXPECT_NE(workspace.img_front_raw(), nullptr);
        }
        m_frame.destroy();
        pump();
    }
}

TEST_F(CardWorkspaceTest, WrongPasswordsKeepTheDialogUntilTheRightOneOpensTheCard)
{
    CardWorkspace& workspace = open();
    std::filesystem::path path = file("EAadhaar_0000111122223333_RAVI_KUMAR.pdf", CardFile::Aes256);
    upload(workspace, path);
    for (const char* wrong : { "", "ravi1990", "RAVI1990 ", "WRONG" }) {
        // The empty try goes in with the Return key and the others without it, so both ways of
        // submitting meet a wrong password.
        unlock_with(wrong, /*with_return_key=*/std::string(wrong).empty());
        // Looked up afresh after each try: the dialog must still be there, with its error line
        // shown and its entry emptied for the next attempt.
        tk::Toplevel dialog = security_dialog();
        ASSERT_FALSE(dialog.empty()) << wrong;
        EXPECT_FALSE(find_by_text(dialog, "❌ Incorrect Password").empty());
        EXPECT_EQ(password_entry(dialog).get(), "");
        EXPECT_EQ(workspace.img_front_raw(), nullptr);
    }
    // The handle is taken while the dialog is open, since it is needed after the dialog has gone
    // to show that the entry went with it.
    tk::Entry entry = password_entry(security_dialog());
    {
        type_into(entry, PASSWORD);
        // Must be in place before Return is pressed, because that press destroys the entry, and
        // its text can no longer be asked for afterwards.
        EntryAtDestroy watch(entry, host());
        press_return(entry);
        pump();
        // An empty list would mean the destruction was never noticed; the next line would then
        // read an element that is not there.
        ASSERT_FALSE(watch.seen.empty());
        EXPECT_EQ(watch.seen.front(), "") << "the password must not outlive the dialog in its entry";
    }
    EXPECT_TRUE(security_dialog().empty());
    EXPECT_FALSE(entry.exists());
    EXPECT_TRUE(messages().empty());

    ASSERT_NE(workspace.img_front_raw(), nullptr);
    // Exact sizes tie down the render scale and the cut together: a change in either moves these
    // numbers. The back is cut to its own ink, so it may be wider than the front.
    EXPECT_EQ(workspace.img_front_raw()->width(), 941);
    EXPECT_EQ(workspace.img_front_raw()->height(), 674);
    EXPECT_EQ(workspace.img_back_raw()->width(), 977);
    EXPECT_EQ(workspace.img_back_raw()->height(), 674);
    EXPECT_TRUE(shows_person(*workspace.img_front_raw(), card_fixtures::PERSON_A));
    // The blue strip along the bottom makes the sheets give the card its rounded look.
    EXPECT_EQ(kestrolane::detect_card_shape(*workspace.img_front_raw(), kestrolane::SheetMode::Single, "national_id"),
        kestrolane::CornerLook::Curve);
    // The label holds the first 25 characters of the file name: "EAadhaar_" is 9 and the digits
    // are 16, so the cut falls just before "_RAVI_KUMAR.pdf". The full path is still kept, as the
    // next line checks.
    EXPECT_EQ(workspace.file_label().cget("-text"), "EAadhaar_0000111122223333");
    EXPECT_EQ(*workspace.uploaded_file(), path);
    for (const tk::Canvas* canvas : { &workspace.front_canvas(), &workspace.back_canvas() }) {
        auto items = canvas_items(*canvas);
        // One picture, placed at the origin and exactly as large as the 350 x 220 canvas, although
        // the front itself is 941 x 674. The stored side keeps its full size; only the preview is
        // scaled.
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].type, "image");
        EXPECT_EQ(items[0].coords, (std::vector<double> { 0, 0 }));
        EXPECT_EQ(tk::call_int({ "image", "width", items[0].image }), 350);
        EXPECT_EQ(tk::call_int({ "image", "height", items[0].image }), 220);
    }
    // With the dialog closed, the host's focus is back on the window itself and not on one of the
    // widgets in it.
    EXPECT_EQ(tk::call_text({ "focus", "-lastfor", host().path() }), host().path());
    save_screenshot(host(), "uid_workspace_loaded");
}

// Loads one person's card, then tries two files of another person that come to nothing by
// different routes: a dialog closed without a password, and a page that cannot be rendered.
// Different people are used so that a side mixed in from the second file would show.
TEST_F(CardWorkspaceTest, AnAbandonedOrFailedNewFileLeavesTheShownCardWhole)
{
    CardWorkspace& workspace = open();
    upload(workspace, file("ravi.pdf", CardFile::Plain, card_fixtures::PERSON_A));
    ASSERT_NE(workspace.img_front_raw(), nullptr);
    const std::string label = workspace.file_label().cget("-text");

    // The password dialog for another person's card, closed by its close box.
    upload(workspace, file("sita.pdf", CardFile::Aes256, card_fixtures::PERSON_B));
    tk::Toplevel dialog = security_dialog();
    ASSERT_FALSE(dialog.empty());
    tk::Entry entry = password_entry(dialog);
    // Something has to be in the entry, or finding it empty at its destruction would prove
    // nothing.
    entry.insert("0", "half-typed");
    {
        EntryAtDestroy watch(entry, host());
        // What the window manager's close box runs.
        tk::call({ tk::call_text({ "wm", "protocol", dialog.path(), "WM_DELETE_WINDOW" }) });
        pump();
        ASSERT_FALSE(watch.seen.empty());
        EXPECT_EQ(watch.seen.front(), "");
    }
    EXPECT_TRUE(security_dialog().empty());

    // A new file that opens but cannot be rendered.
    upload(workspace, file("huge.pdf", CardFile::HugePage, card_fixtures::PERSON_B));
    // Exactly one message covers both attempts: closing the password dialog is a choice and
    // reports nothing, the failed rendering reports once.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Error");
    // The heading says "extract" where an unreadable file gets "open": this document was opened,
    // and the failure came later.
    EXPECT_TRUE(messages()[0].text.starts_with("Failed to extract document:\n")) << messages()[0].text;

    // Label, previews, stored sides and what the queue receives all still belong to the first card.
    EXPECT_EQ(workspace.file_label().cget("-text"), label);
    EXPECT_EQ(workspace.uploaded_file()->filename(), "ravi.pdf");
    // Still one item on each canvas, so the failed file neither cleared the preview nor drew over
    // it.
    EXPECT_EQ(canvas_items(workspace.front_canvas()).size(), 1u);
    EXPECT_EQ(canvas_items(workspace.back_canvas()).size(), 1u);
    dialogs().clear();
    press(workspace.window(), "➕ Add to Print Queue");
    // The queue is filled from the stored sides, not from the preview, so this shows that the
    // images behind the picture are also still the first person's.
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_TRUE(shows_person(queue[0].front, card_fixtures::PERSON_A));
    EXPECT_TRUE(back_shows_person(queue[0].back, card_fixtures::PERSON_A));
}

// The document is opened once, when its file is chosen, and the password is tried on it: a file removed
// while the dialog waits still gives the card it was opened as, and is not looked for again.
TEST_F(CardWorkspaceTest, AFileThatVanishesBeforeItsPasswordIsTypedGivesTheCardItWasOpenedAs)
{
    CardWorkspace& workspace = open();
    std::filesystem::path path = file("gone.pdf", CardFile::Aes256);
    upload(workspace, path);
    ASSERT_FALSE(security_dialog().empty());
    std::error_code ignored; // a system that keeps an open file from being removed leaves it
    std::filesystem::remove(path, ignored);
    unlock_with(PASSWORD);
    EXPECT_TRUE(security_dialog().empty());
    // The text after the check is evaluated only when the check fails, so the first message is
    // never asked for from an empty list.
    EXPECT_TRUE(messages().empty()) << messages().front().text;
    ASSERT_NE(workspace.img_front_raw(), nullptr);
    EXPECT_TRUE(shows_person(*workspace.img_front_raw(), card_fixtures::PERSON_A));
}

TEST_F(CardWorkspaceTest, CancellingTheFileDialogChangesNothing)
{
    CardWorkspace& workspace = open();
    upload(workspace, file("a.pdf", CardFile::Plain));
    const imaging::Image* front = workspace.img_front_raw();
    // Replaces the file answer for the next dialog, so the press below gets no path at all.
    dialogs().answer_cancel();
    press(workspace.window(), "📥 Upload PDF");
    pump();
    // Compares where the stored front lives, not its pixels; the label and the missing dialogs
    // below complete the picture of a press without effect.
    EXPECT_EQ(workspace.img_front_raw(), front);
    EXPECT_EQ(workspace.file_label().cget("-text"), "a.pdf");
    EXPECT_TRUE(security_dialog().empty());
    EXPECT_TRUE(messages().empty());
}

TEST_F(CardWorkspaceTest, TheChildWorkspaceRendersAtSixAndSharpensBothSides)
{
    auto& child = open<kestrolane::BalAadhaarWorkspace>();
    upload(child, file("child.pdf", CardFile::Plain));
    ASSERT_NE(child.img_front_raw(), nullptr);
    // 595.2756 x 841.8898 pt at scale 6: 3572 x 5052 px.
    EXPECT_EQ(child.img_front_raw()->width(), 1447);
    EXPECT_EQ(child.img_front_raw()->height(), 1026);
    EXPECT_EQ(child.img_back_raw()->width(), 1465);
    EXPECT_TRUE(shows_person(*child.img_front_raw(), card_fixtures::PERSON_A));
    // Contrast 1.08 pushes the dark ink of the back further from the card's mean.
    imaging::Color ink = colour_at(*child.img_back_raw(), 0.2, 0.5);
    // The limit is 12.75, so the red level may be 12 at most.
    EXPECT_LT(ink.r, 0.05 * 255);
}

// A stand-in face enhancer: keeps what it was given and answers later, as the real one does.
struct RecordingEnhancer {
    int opened = 0;
    imaging::Size target;
    imaging::Image face;
    // The callback is kept instead of being run, so each test decides when the answer arrives, and
    // may load another card before it does.
    CardServices::ApplyFace apply;
    // The function it returns writes into this object, so the object has to exist whenever the
    // photo button is pressed. The print services are left unset.
    CardServices services()
    {
        CardServices s;
        s.face_enhancer = [this](const tk::Widget&, const imaging::Image& given, imaging::Size size, CardServices::ApplyFace callback) {
            ++opened;
            // The image comes by reference from the workspace, which may replace its card later,
            // so the pixels are copied.
            face = given.copy();
            target = size;
            apply = std::move(callback);
        };
        return s;
    }
};

TEST_F(CardWorkspaceTest, PhotoFixPastesTheEnhancedPhotoIntoThePhotoBoxOnly)
{
    RecordingEnhancer enhancer;
    CardWorkspace& workspace = open(enhancer.services());
    // Pressed before any upload: the workspace must warn and must not open the enhancer with
    // nothing to enhance.
    press(workspace.window(), "✨ HD Photo / Color Fix");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "Please Upload PDF first!");
    EXPECT_EQ(enhancer.opened, 0);

    upload(workspace, file("a.pdf", CardFile::Plain));
    // Queued before the photo is changed, so that the end of the test can tell whether the queue
    // shares pixels with the shown card.
    press(workspace.window(), "➕ Add to Print Queue");
    imaging::Image before = workspace.img_front_raw()->copy();
    press(workspace.window(), "✨ HD Photo / Color Fix");
    ASSERT_EQ(enhancer.opened, 1);
    ASSERT_TRUE(workspace.face_crop_box());
    imaging::Box box = *workspace.face_crop_box();
    // The enhancer is asked for a picture of exactly the box's size, so that its answer can be
    // pasted without scaling.
    EXPECT_EQ(enhancer.target, (imaging::Size { box.width(), box.height() }));
    // The photo drawn at 0.08..0.24 x 0.28..0.62 of the front, found with its 2-px margin.
    const auto& photo = card_fixtures::PHOTO_IN_FRONT;
    // Each edge may be 2 px off. For a front 941 px wide, the left edge is expected at 0.08 x 941
    // - 2 = 73.28, so 72 to 75 passes, and the right at 0.24 x 941 + 2 = 227.84, so 226 to 229.
    EXPECT_NEAR(box.left, photo.left * before.width() - 2, 2);
    EXPECT_NEAR(box.right, photo.right * before.width() + 2, 2);
    EXPECT_NEAR(box.top, photo.top * before.height() - 2, 2);
    EXPECT_NEAR(box.bottom, photo.bottom * before.height() + 2, 2);

    // A photo of the wrong size changes nothing.
    enhancer.apply(imaging::new_image(box.width() + 1, box.height(), imaging::Mode::RGB, { 0, 0, 255, 255 }));
    // The difference of two equal images is zero everywhere and has no bounding box. One pixel too
    // many in width is enough for the answer to be refused whole, without scaling or cropping.
    EXPECT_EQ(imaging::bounding_box(*imaging::difference(before, *workspace.img_front_raw())), std::nullopt);

    enhancer.apply(imaging::new_image(box.width(), box.height(), imaging::Mode::RGB, { 0, 0, 255, 255 }));
    auto changed = imaging::bounding_box(*imaging::difference(before, *workspace.img_front_raw()));
    ASSERT_TRUE(changed);
    // The box around all changed pixels equals the photo box, so the paste reached each of its
    // four edges and nothing outside it changed.
    EXPECT_EQ(*changed, box);
    EXPECT_EQ(canvas_items(workspace.front_canvas()).size(), 2u) << "the new picture is drawn over the old";
    // The queued pair was a copy: it keeps the old photo.
    EXPECT_TRUE(shows_person(queue[0].front, card_fixtures::PERSON_A));
}

TEST_F(CardWorkspaceTest, AFixedPhotoIsNeverPastedIntoTheNextCard)
{
    RecordingEnhancer enhancer;
    CardWorkspace& workspace = open(enhancer.services());
    upload(workspace, file("a.pdf", CardFile::Plain, card_fixtures::PERSON_A));
    press(workspace.window(), "✨ HD Photo / Color Fix");
    ASSERT_EQ(enhancer.opened, 1);
    // The second card is loaded while the enhancer for the first is still unanswered.
    upload(workspace, file("b.pdf", CardFile::Plain, card_fixtures::PERSON_B));
    imaging::Image b_front = workspace.img_front_raw()->copy();
    imaging::Box box = *workspace.face_crop_box();
    // Hands back the very picture cut from the first card, so its size is right for that card's
    // box. A check of the size alone could let it through; the callback has to know that its card
    // has been replaced.
    enhancer.apply(std::move(enhancer.face));
    EXPECT_EQ(imaging::bounding_box(*imaging::difference(b_front, *workspace.img_front_raw())), std::nullopt) << box.left;
    EXPECT_TRUE(shows_person(*workspace.img_front_raw(), card_fixtures::PERSON_B));
}

TEST_F(CardWorkspaceTest, MissingServicesAreReportedOnlyWhenUsed)
{
    CardWorkspace& workspace = open(CardServices {});
    press(workspace.window(), "🖨️ Quick Print (Single A4 Page)");
    EXPECT_TRUE(messages().empty()) << "no card: the quick print does nothing";
    // The 4x6 button looks for a card before it looks for its service: both are missing here, and
    // the message is about the card.
    press(workspace.window(), "🖼️ 4x6 Photo Print");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, DialogKind::Warning);
    EXPECT_EQ(messages()[0].text, "Please Upload PDF first!");

    upload(workspace, file("a.pdf", CardFile::Plain));
    // Starts the list afresh, so that the messages below stand in the order of the presses: the
    // enhancer first, then the two print buttons.
    dialogs().clear();
    press(workspace.window(), "✨ HD Photo / Color Fix");
    press(workspace.window(), "🖨️ Quick Print (Single A4 Page)");
    press(workspace.window(), "🖼️ 4x6 Photo Print");
    ASSERT_EQ(messages().size(), 3u);
    EXPECT_EQ(messages()[0].title, "Error");
    EXPECT_EQ(messages()[0].text, "photo_enhancer module is missing in the folder!");
    EXPECT_TRUE(workspace.face_crop_box()) << "the photo box is stored before the enhancer is looked for";
    EXPECT_NE(workspace.extracted_face(), nullptr);
    for (int i : { 1, 2 }) {
        EXPECT_EQ(messages()[i].title, "Module Missing");
        EXPECT_EQ(messages()[i].text, "Print Studio module is not loaded.");
    }
}

TEST_F(CardWorkspaceTest, AnEnhancerThatCannotOpenIsReportedByTheAadhaarWorkspaceAloneAndTheFrontStays)
{
    for (bool child : { false, true }) {
        SCOPED_TRACE(child ? "child" : "Aadhaar");
        CardServices services;
        // Throws from inside the button's command, so the workspace itself has to catch it. The
        // Aadhaar workspace shows the exception's text after its own heading, the child workspace
        // stays silent, and both behaviours are held here.
        services.face_enhancer = [](const tk::Widget&, const imaging::Image&, imaging::Size, CardServices::ApplyFace) {
            throw std::runtime_error("no window for it");
        };
        CardWorkspace& workspace = child ? static_cast<CardWorkspace&>(open<kestrolane::BalAadhaarWorkspace>(services))
                                         : open<kestrolane::UIDWorkspace>(services);
        upload(workspace, file("a.pdf", CardFile::Plain));
        ASSERT_NE(workspace.img_front_raw(), nullptr);
        const imaging::Image before = workspace.img_front_raw()->copy();
        dialogs().clear();
        press(workspace.window(), "✨ HD Photo / Color Fix");
        if (child) {
            EXPECT_TRUE(messages().empty()) << messages()[0].text;
        } else {
            ASSERT_EQ(messages().size(), 1u);
            EXPECT_EQ(messages()[0].kind, DialogKind::Error);
            EXPECT_EQ(messages()[0].title, "Error");
            EXPECT_EQ(messages()[0].text, "Could not launch Enhancer:\nno window for it");
        }
        // Compares the raw bytes over the length of the copy taken before the press, so a single
        // changed channel value in the front would fail.
        EXPECT_EQ(std::vector<std::uint8_t>(workspace.img_front_raw()->data(), workspace.img_front_raw()->data() + before.byte_size()),
            std::vector<std::uint8_t>(before.data(), before.data() + before.byte_size()));
        m_frame.destroy();
        pump();
    }
}

TEST_F(CardWorkspaceTest, TheQueueTakesCopiesUpToFivePairs)
{
    CardWorkspace& workspace = open();
    upload(workspace, file("a.pdf", CardFile::Plain));
    ASSERT_NE(workspace.img_front_raw(), nullptr);
    // Pushed straight into the queue and not through the button, so the refresh count is still
    // zero and the next press adds the fifth and last pair.
    for (int i = 0; i < 4; ++i)
        queue.push_back({ workspace.img_front_raw()->copy(), workspace.img_back_raw()->copy() });
    dialogs().clear();
    press(workspace.window(), "➕ Add to Print Queue");
    ASSERT_EQ(queue.size(), 5u);
    EXPECT_EQ(refreshes, 1);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, DialogKind::Info);
    EXPECT_EQ(messages()[0].title, "Success");
    // The count in the message is taken after the addition: four pairs before the press, "5/5"
    // after it.
    EXPECT_EQ(messages()[0].text, "Document added to Queue! (5/5)");
    // Different pixel storage: a photo fixed later in the workspace cannot reach a pair that is
    // already queued.
    EXPECT_NE(queue[4].front.data(), workspace.img_front_raw()->data());

    // A sixth pair is refused with a message of its own, and since nothing changed there is no
    // refresh either.
    press(workspace.window(), "➕ Add to Print Queue");
    EXPECT_EQ(queue.size(), 5u);
    EXPECT_EQ(refreshes, 1);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1].title, "Queue Full");
    EXPECT_EQ(messages()[1].text, "Global Queue Full (5/5).");
}

TEST_F(CardWorkspaceTest, PrintActionsHandTheCardAndItsTypeToTheSheets)
{
    // One record for each call, in the order the services were called. The pair is only lent to a
    // service, so the width is noted and not the image.
    struct Handed {
        std::string sheet, card_type;
        int front_w = 0;
    };
    std::vector<Handed> handed;
    CardServices services;
    services.a4_single = [&](const tk::Widget&, const kestrolane::CardPair& pair, const std::string& type) {
        handed.push_back({ "a4", type, pair.front.width() });
    };
    services.photo_4x6 = [&](const tk::Widget&, const kestrolane::CardPair& pair, const std::string& type) {
        handed.push_back({ "4x6", type, pair.front.width() });
    };
    auto& child = open<kestrolane::BalAadhaarWorkspace>(services);
    upload(child, file("a.pdf", CardFile::Plain));
    press(child.window(), "🖨️ Quick Print (A4)");
    press(child.window(), "🖼️ 4x6 Photo Print");
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].sheet, "a4");
    EXPECT_EQ(handed[0].card_type, "child_id");
    EXPECT_EQ(handed[1].sheet, "4x6");
    // The sheet gets the stored side at full size, not the 350 px wide preview.
    EXPECT_EQ(handed[1].front_w, child.img_front_raw()->width());
}

TEST_F(CardWorkspaceTest, SpareCropBoxHelperReadsTheFileBesideTheProgram)
{
    auto& workspace = open<kestrolane::UIDWorkspace>();
    EXPECT_EQ(workspace.coords_file().filename(), "crop_coordinates.json");
    // Beside the program, whatever the current folder: here the test program is that program.
    const std::filesystem::path folder = workspace.coords_file().parent_path();
    EXPECT_TRUE(folder.is_absolute()) << folder;
    bool beside_this_program = false;
    // With an error code the listing of an unreadable folder is simply empty, so the test fails on
    // its own check and prints the folder instead of ending in an exception.
    std::error_code ignored;
    // The name is compared without its extension, so the program is recognised with or without
    // ".exe".
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        beside_this_program = beside_this_program || entry.path().stem() == "workspaces_tests";
    EXPECT_TRUE(beside_this_program) << folder;
    // No particular boxes are expected: the helper must give what reading the same file directly
    // gives, whatever that file holds.
    EXPECT_EQ(workspace.get_crop_box(), kestrolane::read_crop_boxes(workspace.coords_file()));
}

// The password prompt alone, over the test's window, with a stand-in for the workspace's check.
class SecurityCheckDialogTest : public TkTest {
protected:
    using Dialog = kestrolane::SecurityCheckDialog;
    // Opens the prompt over the host with a callback that only takes notes. It never closes the
    // dialog, so the test has to destroy the window itself.
    Dialog& open_dialog(const kestrolane::SecurityCheckStyle& style = {})
    {
        Dialog* dialog = tk::open_window<Dialog>(host(), [this](Dialog& from, const std::string& password) {
            tried.push_back(password);
            asked = &from;
        }, style);
        EXPECT_NE(dialog, nullptr);
        pump();
        return *dialog;
    }
    std::vector<std::string> tried;
    Dialog* asked = nullptr;
};

// Every colour, font and gap of the prompt, in the Aadhaar workspaces' plain style and in a style
// with a hint line, a taller window and a heading nearer the top.
TEST_F(SecurityCheckDialogTest, LooksAsDesignedInEachStyle)
{
    struct Case {
        const char* what;
        kestrolane::SecurityCheckStyle style;
        // Width and height, then the offsets that centre them: (1366 - 380) / 2 = 493 and (768 -
        // 220) / 2 = 274. The window that is 10 px taller starts 5 px higher, at 269.
        const char* geometry; // centred on the 1366 x 768 test screen
        const char* heading_pady;
        const char* unlock_text;
        const char* unlock_bg;
    };
    const Case cases[] = {
        { "plain", {}, "380x220+493+274", "20 5", "Unlock", "#10b981" },
        { "with a hint",
            { .height = 230, .heading_pady_top = 15, .hint = "(Enter Password if locked)", .unlock_text = "Unlock Document", .unlock_bg = "#8b5cf6" },
            "380x230+493+269", "15 5", "Unlock Document", "#8b5cf6" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tk::Toplevel window = open_dialog(c.style).window();
        // The expected offsets hold on a screen of this size alone, so another size stops the test
        // here instead of looking like a misplaced window.
        ASSERT_EQ(window.screen_width(), 1366);
        ASSERT_EQ(window.screen_height(), 768);
        EXPECT_EQ(tk::call_text({ "wm", "title", window.path() }), "🔒 Security Check");
        EXPECT_EQ(tk::call_text({ "wm", "geometry", window.path() }), c.geometry);
        EXPECT_EQ(window.cget("-bg"), "#1e293b");
        EXPECT_EQ(tk::grab_current().path(), window.path());
        const std::vector<tk::Widget> rows = packed(window);
        // The hint is optional: a null pointer gives no row at all, not an empty one. The running
        // row number below therefore moves past it only when it exists, and the later checks serve
        // both styles.
        ASSERT_EQ(rows.size(), c.style.hint ? 5u : 4u);
        std::size_t row = 0;
        expect_look(rows[row++], "heading", { { "-text", "Protected Document" }, { "-font", "13 bold" }, { "-fg", "white" }, { "-bg", "#1e293b" } },
            { { "-side", "top" }, { "-fill", "none" }, { "-padx", "0" }, { "-pady", c.heading_pady } });
        if (c.style.hint)
            expect_look(rows[row++], "hint", { { "-text", c.style.hint }, { "-font", "9 normal" }, { "-fg", "#94a3b8" }, { "-bg", "#1e293b" } },
                { { "-side", "top" }, { "-fill", "none" }, { "-padx", "0" }, { "-pady", "0" } });
        expect_look(rows[row++], "entry", { { "-show", "*" }, { "-font", "14 normal" }, { "-justify", "center" } },
            { { "-side", "top" }, { "-fill", "x" }, { "-padx", "50" }, { "-pady", "15" } });
        // The row number has already moved on, so the entry is one back. "TEntry" is the class of
        // Tk's themed entry, as against "Entry" for the classic one.
        EXPECT_EQ(rows[row - 1].widget_class(), "TEntry");
        // The error line is packed from the start with no text, so it counts as a row before any
        // password has been refused.
        expect_look(rows[row++], "error line", { { "-text", "" }, { "-font", "9 bold" }, { "-fg", "#ef4444" }, { "-bg", "#1e293b" } },
            { { "-side", "top" }, { "-fill", "none" }, { "-padx", "0" }, { "-pady", "0" } });
        expect_look(rows[row++], "unlock",
            { { "-text", c.unlock_text }, { "-font", "10 bold" }, { "-fg", "white" }, { "-bg", c.unlock_bg }, { "-relief", "flat" } },
            { { "-side", "top" }, { "-fill", "none" }, { "-ipadx", "20" }, { "-ipady", "5" }, { "-padx", "0" }, { "-pady", "0" } });
        // Each prompt holds the grab, so this one is closed before the next style is opened.
        window.destroy();
        pump();
    }
}

} // namespace

// Runs the whole road from file dialog to extracted card, in both workspaces, with names that Tcl
// could take for commands or variables. The name passes through the dialog's answer, the stored
// path and the label, and has to come out of each unchanged apart from the label's cut.
TEST_F(CardWorkspaceTest, AwkwardFileNamesOpenExactlyThatFileWithNothingInThemEvaluated)
{
    // The label's first 25 characters of the name, counted in code points.
    auto first_25 = [](const std::string& name) {
        std::size_t end = 0;
        // Each turn of the outer loop takes one whole code point: the inner loop steps over its
        // first byte, then over the bytes that follow it, which have 10 as their top two bits. For
        // the two bytes C3 A9 the end moves from 0 to 2 and the count by one, so the cut never
        // falls inside a character.
        for (int count = 0; end < name.size() && count < 25; ++count)
            do
                ++end;
            while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80);
        return name.substr(0, end);
    };
    for (const kestrolane::CardWorkspaceSpec* spec : { &kestrolane::UID_WORKSPACE, &kestrolane::BAL_AADHAAR_WORKSPACE }) {
        for (const AwkwardName& name : awkward_names()) {
            SCOPED_TRACE(std::string(spec->upload_text) + ", " + name.label);
            // From here on the adapted name is used for both the file and the expected label; the
            // listed name serves only to find the adapted one and to label the trace.
            const AwkwardName file_name = on_this_system(name);
            std::filesystem::path path = awkward_path(m_dir.path(), file_name, ".pdf");
            std::filesystem::path plain = m_dir / "plain.pdf";
            pdf_fixtures::write_file(plain, card_fixtures::card_pdf(card_fixtures::PERSON_A));
            pdf_fixtures::encrypt(plain, path, pdf_fixtures::Cipher::Aes256, PASSWORD, "owner");
            // The unlocked copy goes before the upload, so it cannot be picked up in place of the
            // file with the awkward name.
            std::filesystem::remove(plain);
            // A name the file system would not take stops the test here, and is not mistaken for a
            // failure of the workspace.
            ASSERT_TRUE(std::filesystem::exists(path));

            CardWorkspace& workspace = spec == &kestrolane::UID_WORKSPACE ? static_cast<CardWorkspace&>(open())
                                                                           : open<kestrolane::BalAadhaarWorkspace>();
            dialogs().clear();
            upload(workspace, path);
            unlock_with(PASSWORD);
            EXPECT_TRUE(security_dialog().empty());
            // Tcl would have failed "[exec calc]" with a message, and put the home folder for "$env(HOME)".
            EXPECT_TRUE(messages().empty()) << messages().front().text;
            ASSERT_TRUE(workspace.uploaded_file());
            EXPECT_EQ(*workspace.uploaded_file(), path);
            // The label is expected as the plain characters of the name, brackets and dollar signs
            // included, cut at 25 code points and not at 25 bytes.
            EXPECT_EQ(workspace.file_label().cget("-text"), first_25(file_name.stem + ".pdf"));
            ASSERT_NE(workspace.img_front_raw(), nullptr);
            EXPECT_TRUE(shows_person(*workspace.img_front_raw(), card_fixtures::PERSON_A));
            m_frame.destroy();
            pump();
        }
    }
}
