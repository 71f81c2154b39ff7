/*
 * Drives the enhancer window through a live Tk interpreter, as an operator would, and compares
 * what it shows and hands over with direct calls to enhance_face and resize. The fixture opens the
 * window on a known photo, finds sliders by their label text and collects the images passed to the
 * apply callback. Each test opens the studio, keeps its window handle, acts by drag, press or
 * close, pumps events and only then looks. Tests that close the window also check that it left no
 * grab, kept object or preview image behind, each where it applies.
 */
#include "photo_enhancer/face_enhancer_studio.hpp"

#include "face_photo.hpp"
#include "tk/interpreter.hpp"
#include "tk/photo.hpp"
#include "tk_harness.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace testing_support;
using kestrolane::FaceEnhancerStudio;
using kestrolane::FaceSettings;
using imaging::Image;

namespace {

// The order is the grid row order from top to bottom. Tests use one index for the label, the row
// and the expected value, so a new slider has to be inserted at its row.
const char* const SLIDER_LABELS[] = { "Face Light (Shadows)", "Deep Contrast", "Color Pop", "DSLR Sharpness", "Skin Smooth" };

// Shared set-up for the window tests. The photo member stays unchanged as the source for expected
// renderings, and received fills only through the default callback, so a test that passes its own
// callback must do its own counting.
class FaceEnhancerWindow : public TkTest {
protected:
    // Opens the enhancer on a 480 x 540 photo with a callback that records what it receives.
    FaceEnhancerStudio* open(imaging::Size target = { 480, 540 }, FaceEnhancerStudio::ApplyCallback callback = {})
    {
        // An empty callback means the caller wants the recording one. It captures the fixture,
        // which outlives the window's use in the test body, and reports success with a default
        // Status.
        if (!callback)
            callback = [this](Image image) {
                received.push_back(std::move(image));
                return util::Status {};
            };
        // The studio gets a copy, so the tests can still render from the untouched photo
        // afterwards.
        auto studio = FaceEnhancerStudio::open(host(), photo.copy(), target, std::move(callback));
        EXPECT_TRUE(studio.ok()) << (studio.ok() ? "" : studio.message());
        pump();
        // A null return means opening failed, which has already been recorded as a failure;
        // callers assert on it before using the pointer. The tests stop using the pointer once the
        // window is closed.
        return studio.ok() ? *studio : nullptr;
    }

    // The themed scale in the row of a label: the label's grid neighbour.
    static tk::Scale scale_of(const tk::Widget& window, const char* label)
    {
        // Found by label text and grid position, so the tests need no widget names. For "Color
        // Pop" the label reports row 2, and the widget in row 2, column 1 of the same parent is
        // its scale.
        tk::Widget found = find_by_text(window, label);
        EXPECT_FALSE(found.empty()) << label;
        std::string row = tk::call_text({ "dict", "get", tk::call({ "grid", "info", found.path() }), "-row" });
        tk::Word slaves = tk::call({ "grid", "slaves", tk::call_text({ "winfo", "parent", found.path() }), "-row", row, "-column", 1 });
        return tk::Widget(slaves.text()).as<tk::Scale>();
    }

    // What the operator's drag does: the scale moves and runs its command.
    static void drag(const tk::Widget& window, const char* label, double value)
    {
        scale_of(window, label).set(value);
        pump();
    }

    // Exactly twice 240 x 270 on each side, so the reduced preview has whole-number proportions.
    Image photo = make_face_photo(480, 540);
    std::vector<Image> received;
};

TEST_F(FaceEnhancerWindow, OpensModalCentredAndShowsTheInitialRendering)
{
    FaceEnhancerStudio* studio = open();
    ASSERT_NE(studio, nullptr);
    tk::Toplevel window = studio->window();
    // The geometry is readable only after Tk has laid the window out.
    tk::update();
    EXPECT_EQ(window.title(), "PRO Studio - Ultimate DSLR Fix");
    // Centred means half of what is left over: (1366 - 420) / 2 = 473 across and (768 - 680) / 2 =
    // 44 down.
    EXPECT_EQ(window.geometry(), "420x680+473+44"); // the 1366 x 768 test screen
    EXPECT_EQ(tk::call_text({ "wm", "resizable", window.path() }), "0 0");
    // The grab is what makes the window modal: while it is held, the application's other windows
    // get no pointer input.
    EXPECT_EQ(tk::grab_current().path(), window.path());
    EXPECT_EQ(tk::call_text({ "ttk::style", "lookup", "TScale", "-background" }), "#1e1e1e");

    // Opening renders once by itself. Later tests count from this 1.
    EXPECT_EQ(studio->rendering_count(), 1);
    EXPECT_EQ(studio->settings(), kestrolane::FACE_INITIAL_SETTINGS);
    for (int row = 0; row < 5; ++row)
        EXPECT_FALSE(find_by_text(window, SLIDER_LABELS[row]).empty()) << SLIDER_LABELS[row];
    EXPECT_NEAR(scale_of(window, "Color Pop").get(), 1.2, 1e-9);

    // The full-size result is kept; the preview shows a copy reduced to 240 x 270.
    ASSERT_TRUE(studio->current_enhanced_face().has_value());
    EXPECT_TRUE(same_pixels(*studio->current_enhanced_face(), *kestrolane::enhance_face(photo, kestrolane::FACE_INITIAL_SETTINGS)));
    tk::Widget preview;
    // The preview is recognised as the Label that carries an image. Testing the class keeps out
    // buttons, which may carry images of their own.
    for (const tk::Widget& widget : descendants(window))
        if (widget.widget_class() == "Label" && !widget.cget("-image").empty())
            preview = widget;
    ASSERT_FALSE(preview.empty());
    std::string image = preview.cget("-image");
    EXPECT_EQ(tk::call_int({ "image", "width", image }), 240);
    EXPECT_EQ(tk::call_int({ "image", "height", image }), 270);
    save_screenshot(window, "face_enhancer");
}

TEST_F(FaceEnhancerWindow, ApplyHandsBackExactlyTheGivenSizeOnceAndCloses)
{
    // The target deliberately has other proportions than the photo: 480 x 540 scaled to a width of
    // 200 would be 225 high, so a height of 231 shows that the size is taken literally.
    FaceEnhancerStudio* studio = open({ 200, 231 });
    ASSERT_NE(studio, nullptr);
    tk::Toplevel window = studio->window();
    // Computed before the press, because the studio must not be asked for its picture once
    // applying has closed it.
    Image expected = std::move(imaging::resize(*studio->current_enhanced_face(), 200, 231)).value();
    press(window, "✅ APPLY TO CARD");
    pump();
    // Stops the test unless exactly one image arrived, since the lines below index the first one.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].width(), 200);
    EXPECT_EQ(received[0].height(), 231);
    EXPECT_TRUE(same_pixels(received[0], expected)); // the initial values' result, not the untouched photo
    EXPECT_FALSE(window.exists());
    EXPECT_TRUE(tk::grab_current().empty());
    EXPECT_EQ(tk::kept_object_count(), 0u);
    EXPECT_TRUE(dialogs().calls().empty());
}

TEST_F(FaceEnhancerWindow, EachSliderMoveRendersFromTheOriginalAndMovingBackRestoresIt)
{
    FaceEnhancerStudio* studio = open();
    ASSERT_NE(studio, nullptr);
    tk::Toplevel window = studio->window();
    // A copy of its own, because each later rendering replaces the studio's current picture.
    Image first = studio->current_enhanced_face()->copy();

    drag(window, "Face Light (Shadows)", 2.1);
    // One rendering from opening and one from the drag. The next two drags bring the count to 4.
    EXPECT_EQ(studio->rendering_count(), 2);
    EXPECT_NEAR(studio->settings().shadow, 2.1, 1e-9);
    EXPECT_FALSE(same_pixels(*studio->current_enhanced_face(), first));
    drag(window, "Skin Smooth", 0.7);
    drag(window, "DSLR Sharpness", 0.0);
    EXPECT_EQ(studio->rendering_count(), 4);
    FaceSettings moved = studio->settings();
    // A single rendering from the original with the final settings must match the result of three
    // drags, so no drag may build on the picture before it.
    EXPECT_TRUE(same_pixels(*studio->current_enhanced_face(), *kestrolane::enhance_face(photo, moved)));

    // Puts back just the three sliders that were moved; contrast and colour still have their
    // initial values.
    drag(window, "Face Light (Shadows)", 1.0);
    drag(window, "Skin Smooth", 0.0);
    drag(window, "DSLR Sharpness", 1.5);
    EXPECT_EQ(studio->settings(), kestrolane::FACE_INITIAL_SETTINGS);
    EXPECT_TRUE(same_pixels(*studio->current_enhanced_face(), first)); // effects never pile up

    // The close box after all that: the card is left as it was, and the preview's photo is gone.
    std::string preview_photo;
    // The image name has to be read now, since the label goes away with the window.
    for (const tk::Widget& widget : descendants(window))
        if (widget.widget_class() == "Label" && !widget.cget("-image").empty())
            preview_photo = widget.cget("-image");
    // An empty name would also be missing from the image list, and the check at the end would pass
    // without proving anything.
    ASSERT_FALSE(preview_photo.empty());
    // Reads the script bound to the close box and runs it, so the window closes by the same route
    // as a click on that box.
    tk::call({ tk::call_text({ "wm", "protocol", window.path(), "WM_DELETE_WINDOW" }) });
    pump();
    EXPECT_FALSE(window.exists());
    EXPECT_TRUE(received.empty());
    // lsearch answers -1 when the name is not in the list. Tk images are not destroyed along with
    // the widgets that show them, so the photo needs its own release.
    EXPECT_EQ(tk::call_text({ "lsearch", "-exact", tk::call_text({ "image", "names" }), preview_photo }), "-1") << preview_photo;
    EXPECT_EQ(tk::kept_object_count(), 0u);
}

TEST_F(FaceEnhancerWindow, ThePresetMovesTheFiveSlidersAndRendersOnce)
{
    FaceEnhancerStudio* studio = open();
    ASSERT_NE(studio, nullptr);
    tk::Toplevel window = studio->window();
    press(window, "✨ 1-CLICK MAGIC FIX");
    pump();
    // The opening rendering plus one for the preset. If each of the five sliders rendered as it
    // moved, the count would be 6.
    EXPECT_EQ(studio->rendering_count(), 2);
    EXPECT_EQ(studio->settings(), kestrolane::FACE_MAGIC_FIX_SETTINGS);
    // In the order of SLIDER_LABELS: shadow, contrast, colour, sharpness, smoothing.
    const double expected[] = { 1.45, 1.15, 1.3, 2.0, 0.15 };
    for (int row = 0; row < 5; ++row)
        EXPECT_NEAR(scale_of(window, SLIDER_LABELS[row]).get(), expected[row], 1e-9) << SLIDER_LABELS[row];
    EXPECT_TRUE(same_pixels(*studio->current_enhanced_face(), *kestrolane::enhance_face(photo, kestrolane::FACE_MAGIC_FIX_SETTINGS)));
    save_screenshot(window, "face_enhancer_magic_fix");
}

TEST_F(FaceEnhancerWindow, EachSliderReachesTheEndsOfItsSetting)
{
    FaceEnhancerStudio* studio = open();
    ASSERT_NE(studio, nullptr);
    tk::Toplevel window = studio->window();
    // The pointer to member lets one loop read a different setting for each slider.
    struct Case {
        const char* label;
        double FaceSettings::*setting;
        double lowest, highest;
    };
    const Case cases[] = {
        { "Face Light (Shadows)", &FaceSettings::shadow, 0.5, 2.5 },
        { "Deep Contrast", &FaceSettings::contrast, 0.5, 2.0 },
        { "Color Pop", &FaceSettings::color, 0.5, 2.0 },
        { "DSLR Sharpness", &FaceSettings::sharp, 0.0, 3.0 },
        { "Skin Smooth", &FaceSettings::smooth, 0.0, 1.0 },
    };
    // A drag past either end stops at the end: the scale holds its range.
    for (const Case& c : cases) {
        // A value far outside the range must arrive as the limit itself: for "Face Light
        // (Shadows)" 100 becomes 2.5 and -100 becomes 0.5. Reading the studio's settings rather
        // than the scale shows that the limited value also reached the renderer's input.
        drag(window, c.label, 100.0);
        EXPECT_NEAR(studio->settings().*c.setting, c.highest, 1e-9) << c.label;
        drag(window, c.label, -100.0);
        EXPECT_NEAR(studio->settings().*c.setting, c.lowest, 1e-9) << c.label;
    }
}

TEST_F(FaceEnhancerWindow, TheTwoButtonsStandSideBySidePresetFirst)
{
    FaceEnhancerStudio* studio = open();
    ASSERT_NE(studio, nullptr);
    tk::Toplevel window = studio->window();
    // Before the layout has run, winfo does not yet report the final positions and sizes.
    tk::update();
    struct Place {
        int x, y, width, height;
    };
    auto place_of = [&](const char* text) {
        tk::Widget button = find_by_text(window, text);
        EXPECT_FALSE(button.empty()) << text;
        // Positions are taken relative to the screen, so two widgets can be compared whatever
        // their parents are.
        auto get = [&](const char* what) { return tk::call_int({ "winfo", what, button.path() }); };
        return Place { get("rootx"), get("rooty"), get("width"), get("height") };
    };
    Place preset = place_of("✨ 1-CLICK MAGIC FIX");
    Place apply = place_of("✅ APPLY TO CARD");
    // Neither covers the other: the preset's right edge and 2 x 5 px of padding come before Apply.
    EXPECT_EQ(preset.y, apply.y);
    EXPECT_EQ(preset.x + preset.width + 10, apply.x);
}

TEST_F(FaceEnhancerWindow, AFailedHandOverIsShownAndTheEnhancerStaysOpen)
{
    struct Case {
        const char* what;
        imaging::Size target;
        FaceEnhancerStudio::ApplyCallback callback;
        std::string reason;
    };
    // The callbacks below hold this counter by reference. It outlives them all, and each round
    // sets it back to zero.
    int calls = 0;
    std::vector<Case> cases;
    cases.push_back({ "paste-back failed", { 480, 540 }, [&](Image) { ++calls; return util::Status::failure("The photo box lies outside the card."); },
        "The photo box lies outside the card." });
    // The return type is spelled out because the body only throws; it would otherwise be deduced
    // as void and not fit the callback type.
    cases.push_back({ "callback threw", { 480, 540 }, [&](Image) -> util::Status { ++calls; throw std::runtime_error("redraw failed"); },
        "redraw failed" });
    // A size of 0 x 0 makes the resize fail first, so the callback must not run. The reason is
    // left empty and only the fixed start of the message is checked.
    cases.push_back({ "no size to resize to", { 0, 0 }, [&](Image) { ++calls; return util::Status {}; }, "" });
    for (Case& c : cases) {
        // All rounds share one fixture, so the dialogs of the previous round have to go before
        // this one counts its own.
        dialogs().clear();
        calls = 0;
        bool resize_case = c.target.width == 0;
        FaceEnhancerStudio* studio = open(c.target, std::move(c.callback));
        ASSERT_NE(studio, nullptr);
        tk::Toplevel window = studio->window();
        press(window, "✅ APPLY TO CARD");
        pump();
        EXPECT_EQ(calls, resize_case ? 0 : 1) << c.what;
        EXPECT_TRUE(window.exists()) << c.what;
        // The window must still hold the grab after the error dialog, or it would stay open
        // without being modal.
        EXPECT_EQ(tk::grab_current().path(), window.path()) << c.what;
        ASSERT_EQ(dialogs().calls().size(), 1u) << c.what;
        const DialogCall& shown = dialogs().calls()[0];
        EXPECT_EQ(shown.kind, DialogCall::Kind::Error);
        EXPECT_EQ(shown.title, "Error");
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the text begins with this line.
        EXPECT_EQ(shown.text.rfind("Could not apply the photo to the card:\n", 0), 0u) << shown.text;
        if (!c.reason.empty()) {
            EXPECT_NE(shown.text.find(c.reason), std::string::npos) << shown.text;
        }
        EXPECT_EQ(shown.parent, window.path());
        EXPECT_TRUE(studio->current_enhanced_face().has_value()); // the work is still there
        // Closing here gives up the grab, so the next round opens its window from a clean start.
        studio->on_close();
        pump();
        EXPECT_FALSE(window.exists());
    }
    EXPECT_EQ(tk::kept_object_count(), 0u);
}

TEST_F(FaceEnhancerWindow, AWindowThatCannotBeBuiltLeavesNothingBehind)
{
    // A parent path that does not exist makes building fail inside open. The failure must come
    // back as a result with a message, without a grab or a kept object left over.
    auto studio = FaceEnhancerStudio::open(tk::Widget(".no_such_parent"), photo.copy(), { 480, 540 }, [](Image) { return util::Status {}; });
    ASSERT_FALSE(studio.ok());
    EXPECT_FALSE(studio.message().empty());
    pump();
    EXPECT_TRUE(tk::grab_current().empty());
    EXPECT_EQ(tk::kept_object_count(), 0u);
}

TEST_F(FaceEnhancerWindow, TheScaleBackgroundOutlivesTheWindow)
{
    FaceEnhancerStudio* studio = open();
    ASSERT_NE(studio, nullptr);
    studio->on_close();
    pump();
    // ttk styles belong to the interpreter and not to a window, so the colour remains set after
    // the close.
    EXPECT_EQ(tk::call_text({ "ttk::style", "lookup", "TScale", "-background" }), "#1e1e1e");
}

TEST_F(FaceEnhancerWindow, EachControlTakesItsDesignedLookAndPlace)
{
    FaceEnhancerStudio* studio = open();
    ASSERT_NE(studio, nullptr);
    tk::Toplevel window = studio->window();
    expect_look(window, "window", { { "-bg", "#1e1e1e" } });

    // Top to bottom, in packing order: the title, the preview, the sliders and the buttons.
    const std::vector<tk::Widget> rows = packed(window);
    // The lines below index these four rows, so a different number ends the test here.
    ASSERT_EQ(rows.size(), 4u);
    expect_look(rows[0], "title", { { "-text", "✨ PRO Studio Magic Fix" }, { "-font", "14 bold" }, { "-fg", "#38bdf8" }, { "-bg", "#1e1e1e" } },
        { { "-side", "top" }, { "-fill", "none" }, { "-padx", "0" }, { "-pady", "10 5" } });
    expect_look(rows[1], "preview frame",
        { { "-width", "260" }, { "-height", "290" }, { "-bg", "#0f172a" }, { "-relief", "flat" }, { "-bd", "0" }, { "-highlightthickness", "1" },
            { "-highlightbackground", "#334155" }, { "-highlightcolor", "#334155" } },
        { { "-side", "top" }, { "-fill", "none" }, { "-padx", "0" }, { "-pady", "5" } });
    // The frame keeps its size whatever the preview it holds: 260 x 290 on the screen.
    EXPECT_EQ(tk::call_text({ "pack", "propagate", rows[1].path() }), "0");
    EXPECT_EQ(tk::call_int({ "winfo", "width", rows[1].path() }), 260);
    EXPECT_EQ(tk::call_int({ "winfo", "height", rows[1].path() }), 290);
    // Placed by its centre at the middle of the frame, a full 240 x 270 preview leaves about 10
    // pixels on each side of the 260 x 290 frame.
    const std::vector<tk::Widget> in_frame = managed_by("place", rows[1]);
    ASSERT_EQ(in_frame.size(), 1u);
    expect_look(in_frame[0], "preview", { { "-bg", "#0f172a" }, { "-text", "" } }, { { "-relx", "0.5" }, { "-rely", "0.5" }, { "-anchor", "center" } });
    expect_look(rows[2], "slider frame", { { "-bg", "#1e1e1e" } }, { { "-side", "top" }, { "-fill", "x" }, { "-padx", "25" }, { "-pady", "5" } });
    expect_look(rows[3], "button frame", { { "-bg", "#1e1e1e" } }, { { "-side", "top" }, { "-fill", "none" }, { "-padx", "0" }, { "-pady", "12" } });

    // The row index also checks the order, since each label text must stand in its own grid row.
    for (int row = 0; row < 5; ++row) {
        expect_look(grid_cell(rows[2], row, 0), SLIDER_LABELS[row],
            { { "-text", SLIDER_LABELS[row] }, { "-font", "9 bold" }, { "-fg", "#cbd5e1" }, { "-bg", "#1e1e1e" } },
            { { "-row", std::to_string(row) }, { "-column", "0" }, { "-sticky", "w" }, { "-padx", "0" }, { "-pady", "3" } });
        tk::Widget scale = grid_cell(rows[2], row, 1);
        EXPECT_EQ(scale.widget_class(), "TScale") << SLIDER_LABELS[row];
        expect_look(scale, std::string(SLIDER_LABELS[row]) + " scale", { { "-orient", "horizontal" }, { "-length", "220" } },
            { { "-row", std::to_string(row) }, { "-column", "1" }, { "-sticky", "" }, { "-padx", "10" }, { "-pady", "3" } });
    }

    struct ButtonLook {
        const char* text;
        const char* bg;
        const char* fg;
        const char* width;
        const char* column;
    };
    // Numbers are kept as text because expect_look compares option values as strings; only the
    // column is converted, to find the cell.
    for (const ButtonLook& b : { ButtonLook { "✨ 1-CLICK MAGIC FIX", "#f59e0b", "#0f172a", "18", "0" },
             ButtonLook { "✅ APPLY TO CARD", "#10b981", "white", "16", "1" } }) {
        tk::Widget button = grid_cell(rows[3], 0, std::stoi(b.column));
        testing_support::OptionValues look { { "-text", b.text }, { "-font", "10 bold" }, { "-bg", b.bg }, { "-fg", b.fg }, { "-relief", "flat" },
            { "-pady", "6" }, { "-cursor", "hand2" } };
        // Where the pictograph is drawn into an image (Windows), Tk reads the width in pixels, and
        // the tk tests hold it to the text's own; in characters otherwise.
        if (button.cget("-image").empty())
            look.push_back({ "-width", b.width });
        // The padding of 5 on each side of both buttons adds up to the 10-pixel gap that the
        // side-by-side test measures.
        expect_look(button, b.text, look, { { "-row", "0" }, { "-column", b.column }, { "-padx", "5" }, { "-pady", "0" } });
    }
}

} // namespace
