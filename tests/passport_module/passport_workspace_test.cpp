// The passport workspace as the operator meets it: an empty start, photos chosen through the open
// dialog, the controls that rebuild the sheet, the custom frame, the preview, and the launcher's
// button that opens it.
#include "passport_fixture.hpp"

#include "main/workspace_tools.hpp"

#include <algorithm>

using namespace kestrolane;
using namespace passport_testing;

namespace {

// Counts the corners that hold a framed photo. Two black pixels on the diagonal, at the corner and
// one further in, stand for the 2 px frame; a pixel 10 to the right and 200 down must not be
// white, so an empty frame does not count. The photo has to be higher than 200 px for that last
// point to fall inside it.
std::size_t sheet_photos(const imaging::Image& sheet, const std::vector<SheetPoint>& corners)
{
    std::size_t framed = 0;
    for (const SheetPoint& p : corners)
        framed += near(at(sheet, p.x, p.y), BLACK) && near(at(sheet, p.x + 1, p.y + 1), BLACK) && !near(at(sheet, p.x + 10, p.y + 200), WHITE);
    return framed;
}

// Gives the top left corner of each framed photo of a preset layout. The frame adds 2 px on both
// sides, hence the 4: a photo of 413 x 531 takes 417 x 535. The layout is dereferenced unchecked
// and gets no custom values, so the index must be that of a layout with its own sizes, 0 to 3 in
// these tests.
std::vector<SheetPoint> corners_of(int layout_index)
{
    auto layout = passport_layout(PASSPORT_LAYOUTS[layout_index], "", "", "");
    return photo_positions(*layout, { layout->photo.width + 4, layout->photo.height + 4 });
}

} // namespace

// Walks through the workspace before a photo is there: the state it opens in, the controls that
// would rebuild a sheet, and an open dialog left without an answer.
TEST_F(PassportTest, ItStartsEmptyAndNothingBeforeAPhotoBuildsASheet)
{
    PassportWorkspace& w = open();
    EXPECT_TRUE(find_by_text(w.window(), "📸 Smart Passport Photo Studio"));
    EXPECT_TRUE(find_by_text(w.window(), "Auto-Crop • Smart Layout • Custom Size • AI Enhance"));
    // The panel keeps its designed width although the controls packed into it would ask for
    // another.
    EXPECT_EQ(w.left_panel().width(), 360);
    EXPECT_EQ(w.enhance_btn().cget("-state"), "disabled");
    EXPECT_EQ(w.print_btn().cget("-state"), "disabled");
    EXPECT_EQ(w.layout_cb().get(), PASSPORT_INITIAL_LAYOUT);
    EXPECT_FALSE(w.custom_frame().is_mapped());
    EXPECT_TRUE(canvas_items(w.canvas()).empty());
    // The upload and enhance buttons are padded by their packing: each is its plain size (the
    // button's own padding kept) and twice the padding taller.
    struct Padded {
        tk::Widget button;
        int ipady;
    };
    for (const Padded& padded : { Padded { find_by_text(w.window(), "📁 Upload Original Photo"), 5 }, Padded { w.enhance_btn(), 3 } }) {
        // The twin takes text, font and relief from the real button, so the two differ in the
        // packing alone. It is not packed itself and has no real height yet, which is why its
        // requested height is read.
        tk::Button plain(host(), { { "-text", padded.button.cget("-text") }, { "-font", padded.button.cget("-font") }, { "-relief", "flat" } });
        // Tk adds -ipady above and below, so the upload button is 10 px taller than its twin and
        // the enhance button 6 px.
        EXPECT_EQ(padded.button.height(), plain.req_height() + 2 * padded.ipady) << padded.button.cget("-text");
        plain.destroy();
    }

    // Every control that rebuilds, before a photo: no message, no sheet, no preview.
    press(w.window(), "Apply Custom Grid");
    pick_layout(3);
    // Resizing the window resizes the canvas, which must not draw a preview while there is no
    // sheet.
    tk::call({ "wm", "geometry", host().path(), "1000x700" });
    pump();
    EXPECT_TRUE(dialogs().calls().empty());
    EXPECT_EQ(w.final_sheet_img(), nullptr);
    EXPECT_TRUE(canvas_items(w.canvas()).empty());

    // A cancelled open dialog changes nothing.
    press(w.window(), "📁 Upload Original Photo");
    pump();
    // The list of calls was empty just above, so this one call is the open dialog.
    ASSERT_EQ(dialogs().calls().size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].kind, DialogCall::Kind::OpenFile);
    ASSERT_EQ(dialogs().calls()[0].file_options.file_types.size(), 1u);
    EXPECT_EQ(dialogs().calls()[0].file_options.file_types[0].label, "Image Files");
    EXPECT_EQ(dialogs().calls()[0].file_options.file_types[0].patterns, (std::vector<std::string> { "*.jpg", "*.jpeg", "*.png", "*.webp" }));
    EXPECT_EQ(w.original_image(), nullptr);
    EXPECT_EQ(w.print_btn().cget("-state"), "disabled");
    // Nothing done so far may have asked the launcher to redraw its queue.
    EXPECT_EQ(queue_redraws, 0);
}

// The widget tree as designed: fonts, colours, borders and padding of every control, and the grid
// cells of the custom frame.
TEST_F(PassportTest, EachControlTakesItsDesignedLookAndPlace)
{
    PassportWorkspace& w = open();
    pick_layout(4); // shows the custom frame
    // Tk itself is asked for the parent, which reaches the frames that the workspace has no
    // accessor for.
    auto parent = [](const tk::Widget& widget) { return tk::Widget(tk::call_text({ "winfo", "parent", widget.path() })); };
    auto by_text = [&](std::string_view text) { return find_by_text(w.window(), text); };
    const tk::Widget title = by_text("📸 Smart Passport Photo Studio");
    // From here the unnamed frames are found through a child that is known: the header through its
    // title, the body through the left panel, the preview frame through the canvas and the right
    // panel through that. Putting another frame in between would shift these lookups.
    const tk::Widget header = parent(title);
    const tk::Widget body = parent(w.left_panel());
    const tk::Widget preview_bg = parent(w.canvas());
    const tk::Widget right_panel = parent(preview_bg);
    const tk::Widget btn_frame = parent(w.print_btn());
    // The scales have no accessor either and are collected by their Tk class. The count is
    // asserted because a third scale would make the checks below ambiguous.
    std::vector<tk::Widget> scales;
    for (const tk::Widget& widget : descendants(w.left_panel()))
        if (widget.widget_class() == "Scale")
            scales.push_back(widget);
    ASSERT_EQ(scales.size(), 2u);

    // The first list holds options of the widget itself, the second the options it was packed or
    // gridded with.
    expect_look(header, "header", { { "-bg", "#1e293b" }, { "-pady", "15" } }, { { "-side", "top" }, { "-fill", "x" } });
    expect_look(title, "title", { { "-font", "20 bold" }, { "-fg", "#f472b6" }, { "-bg", "#1e293b" } });
    expect_look(by_text("Auto-Crop • Smart Layout • Custom Size • AI Enhance"), "subtitle", { { "-font", "10 normal" }, { "-fg", "#cbd5e1" } });
    expect_look(body, "body", { { "-bg", "#0f172a" } }, { { "-fill", "both" }, { "-expand", "1" }, { "-padx", "20" }, { "-pady", "20" } });
    // A pair in -padx means left and right, so the 20 px lie between this panel and the preview.
    expect_look(w.left_panel(), "left panel", { { "-bg", "#1e293b" }, { "-width", "360" }, { "-bd", "1" }, { "-relief", "solid" } },
        { { "-side", "left" }, { "-fill", "y" }, { "-padx", "0 20" } });
    // A pair in -pady means above and below: 20 px above the button, 10 px under it.
    expect_look(by_text("📁 Upload Original Photo"), "upload", { { "-font", "11 bold" }, { "-fg", "white" }, { "-bg", "#2563eb" }, { "-relief", "flat" }, { "-cursor", "hand2" } },
        { { "-fill", "x" }, { "-padx", "20" }, { "-pady", "20 10" }, { "-ipady", "5" } });
    expect_look(w.enhance_btn(), "enhance", { { "-font", "10 bold" }, { "-fg", "white" }, { "-bg", "#8b5cf6" }, { "-relief", "flat" }, { "-cursor", "hand2" } },
        { { "-fill", "x" }, { "-padx", "20" }, { "-pady", "0 15" }, { "-ipady", "3" } });
    for (const char* text : { "Brightness", "Contrast" })
        expect_look(by_text(text), text, { { "-font", "9 normal" }, { "-fg", "white" }, { "-bg", "#1e293b" } }, { { "-anchor", "w" }, { "-padx", "20" } });
    // Both scales share one range, from half to double in steps of 0.1, with 1.0 as the neutral
    // value a new photo resets them to.
    for (const tk::Widget& scale : scales)
        expect_look(scale, "scale", { { "-from", "0.5" }, { "-to", "2.0" }, { "-resolution", "0.1" }, { "-orient", "horizontal" }, { "-showvalue", "1" },
            { "-fg", "white" }, { "-bg", "#1e293b" }, { "-bd", "0" }, { "-highlightthickness", "0" } }, { { "-fill", "x" }, { "-padx", "20" } });
    expect_look(by_text("📜 Select Print Layout"), "layout heading", { { "-font", "11 bold" }, { "-fg", "#facc15" } }, { { "-pady", "20 5" } });
    expect_look(w.layout_cb(), "layout list", { { "-font", "9 normal" }, { "-state", "readonly" } }, { { "-fill", "x" }, { "-padx", "20" }, { "-ipady", "3" } });
    expect_look(w.custom_frame(), "custom frame", { { "-bg", "#334155" }, { "-bd", "1" }, { "-relief", "sunken" } },
        { { "-fill", "x" }, { "-padx", "20" }, { "-pady", "10" } });
    // One grid cell of the custom frame: labels in column 0 stick to the east and fields in column
    // 1 to the west, so that they meet in the middle.
    struct Cell {
        tk::Widget widget;
        const char* what;
        int row, column;
        const char* sticky;
    };
    const Cell cells[] = {
        { by_text("Paper Size:"), "paper label", 0, 0, "e" },
        { w.custom_paper(), "paper", 0, 1, "w" },
        { by_text("Width (cm):"), "width label", 1, 0, "e" },
        { w.custom_w(), "width", 1, 1, "w" },
        { by_text("Height (cm):"), "height label", 2, 0, "e" },
        { w.custom_h(), "height", 2, 1, "w" },
    };
    // No widget options are given here, just the place in the grid; fonts, colours and widths
    // follow below.
    for (const Cell& cell : cells)
        expect_look(cell.widget, cell.what, {},
            { { "-row", std::to_string(cell.row) }, { "-column", std::to_string(cell.column) }, { "-padx", "5" }, { "-pady", "5" }, { "-sticky", cell.sticky } });
    for (const char* text : { "Paper Size:", "Width (cm):", "Height (cm):" })
        expect_look(by_text(text), text, { { "-font", "8 normal" }, { "-fg", "white" }, { "-bg", "#334155" } });
    expect_look(w.custom_paper(), "paper", { { "-width", "12" }, { "-state", "readonly" } });
    // The entries are turned into plain widgets so that the list has a single element type.
    for (const tk::Widget& entry : { tk::Widget(w.custom_w()), tk::Widget(w.custom_h()) })
        expect_look(entry, "size entry", { { "-width", "8" } });
    // The button takes row 3, below the three rows of fields, and spans both columns.
    expect_look(by_text("Apply Custom Grid"), "apply", { { "-font", "8 bold" }, { "-fg", "white" }, { "-bg", "#10b981" }, { "-relief", "flat" } },
        { { "-row", "3" }, { "-column", "0" }, { "-columnspan", "2" }, { "-pady", "5" }, { "-ipadx", "10" } });
    expect_look(btn_frame, "button frame", { { "-bg", "#1e293b" } }, { { "-side", "bottom" }, { "-fill", "x" }, { "-padx", "20" }, { "-pady", "20" } });
    expect_look(w.print_btn(), "print", { { "-font", "12 bold" }, { "-fg", "white" }, { "-bg", "#10b981" }, { "-relief", "flat" }, { "-cursor", "hand2" } },
        { { "-fill", "x" }, { "-ipady", "8" } });
    expect_look(right_panel, "right panel", { { "-bg", "#0f172a" } }, { { "-side", "right" }, { "-fill", "both" }, { "-expand", "1" } });
    expect_look(preview_bg, "preview frame", { { "-bg", "#334155" }, { "-bd", "2" }, { "-relief", "sunken" } },
        { { "-expand", "1" }, { "-fill", "both" }, { "-padx", "20" }, { "-pady", "20" } });
    expect_look(w.canvas(), "canvas", { { "-bg", "#1e293b" }, { "-highlightthickness", "0" } },
        { { "-expand", "1" }, { "-fill", "both" }, { "-padx", "10" }, { "-pady", "10" } });
}

// Runs through the four preset layouts with one photo and compares the sheet's size, the number of
// photos, the white around them and the preview.
TEST_F(PassportTest, APhotoFillsTheSheetOfEachLayoutAndItsPreview)
{
    PassportWorkspace& w = open();
    // The photo's colour is far from both white and black, so sheet_photos can tell it from the
    // paper and from the frame.
    choose_photo(write_photo("face.jpg", { 200, 160, 130 }));
    ASSERT_NE(w.final_sheet_img(), nullptr);
    EXPECT_EQ(w.print_btn().cget("-state"), "normal");
    EXPECT_EQ(w.enhance_btn().cget("-state"), "normal");

    struct Case {
        int layout;
        imaging::Size sheet;
        std::size_t photos;
    };
    // Layout -1 stands for the sheet as it is right after the photo, with no layout picked, and
    // must equal layout 0. Layout 0 comes again last, so that picking it has to replace the A4
    // sheet. On A4, 30 photos are 5 across and 6 down: a sixth column would need 6 x 417 = 2502 px
    // of 2480, and a seventh row 7 x 535 = 3745 px of 3508.
    for (const Case& c : { Case { -1, { 1200, 1800 }, 6 }, Case { 1, { 1800, 1200 }, 8 }, Case { 2, { 1800, 1200 }, 10 }, Case { 3, { 2480, 3508 }, 30 },
             Case { 0, { 1200, 1800 }, 6 } }) {
        if (c.layout >= 0)
            pick_layout(c.layout);
        // The sheet is fetched anew in each pass, after the layout was picked, because a rebuild
        // replaces it.
        const imaging::Image& sheet = *w.final_sheet_img();
        ASSERT_EQ((imaging::Size { sheet.width(), sheet.height() }), c.sheet) << c.layout;
        EXPECT_EQ(sheet_photos(sheet, corners_of(c.layout < 0 ? 0 : c.layout)), c.photos) << c.layout;
        // Nothing but the photos: white just outside the first frame and in the bottom right corner.
        SheetPoint first = corners_of(c.layout < 0 ? 0 : c.layout).front();
        // The tolerance is 0: the paper must be pure white right up to the frame.
        EXPECT_TRUE(near(at(sheet, first.x - 1, first.y), WHITE, 0)) << c.layout;
        EXPECT_TRUE(near(at(sheet, sheet.width() - 1, sheet.height() - 1), WHITE, 0)) << c.layout;

        // One preview image, centred, at the size that fits the canvas less 10 px.
        std::vector<CanvasItem> items = canvas_items(w.canvas());
        ASSERT_EQ(items.size(), 1u) << c.layout;
        EXPECT_EQ(items[0].type, "image");
        imaging::Size canvas { w.canvas().width(), w.canvas().height() };
        // The halves are whole numbers, as the division is done on integers: a canvas 701 px wide
        // has its centre at 350.
        EXPECT_EQ(items[0].coords, (std::vector<double> { double(canvas.width / 2), double(canvas.height / 2) }));
        // The canvas is measured in this pass and not assumed, since its size depends on the
        // window and the fonts.
        EXPECT_EQ((imaging::Size { w.tk_preview().width(), w.tk_preview().height() }), preview_size(c.sheet, canvas)) << c.layout;
    }
    // The one dialog is that of choose_photo, so five builds and four picks of a layout showed no
    // message.
    EXPECT_TRUE(dialogs().calls().size() == 1u) << "the open dialog only";
}

// Checks where the fit cuts by painting the parts that should go: colour left in the result means
// the cut is in the wrong place. A photo too high loses a fifth of the surplus above and the rest
// below; one too wide loses the same on both sides.
TEST_F(PassportTest, TheFitKeepsTheTopFifthOfTheSurplusAndFramesThePhotoInBlack)
{
    // 413 wide and 500 px too high: a red band over the 100 px the fit should cut at the top,
    // blue over the 400 px at the bottom, grey between.
    imaging::Image photo = imaging::new_image(413, 1031, imaging::Mode::RGB, color({ 128, 128, 128 }));
    imaging::paste(photo, imaging::new_image(413, 95, imaging::Mode::RGB, color({ 220, 0, 0 })), 0, 0);
    // Both bands end 5 px short of the cut, so that blending at the edge cannot bring colour in.
    // The fit keeps rows 100 to 630; the red ends at row 94 and the blue starts at 1031 - 395 =
    // 636.
    imaging::paste(photo, imaging::new_image(413, 395, imaging::Mode::RGB, color({ 0, 0, 220 })), 0, 636);
    std::string path = scratch / "tall.png";
    ASSERT_TRUE(imaging::save_png(photo, path).ok());

    PassportWorkspace& w = open();
    choose_photo(path);
    // The last argument leaves the frame out, so the first and last rows are those of the photo
    // itself.
    auto bare = w.process_single_passport(413, 531, false);
    ASSERT_TRUE(bare.ok()) << bare.message();
    ASSERT_EQ((imaging::Size { bare->width(), bare->height() }), (imaging::Size { 413, 531 }));
    // First, middle and last row: red at 0 would mean too little cut above, blue at 530 too little
    // below.
    for (int y : { 0, 265, 530 })
        EXPECT_TRUE(near(at(*bare, 200, y), { 128, 128, 128 }, 12)) << "row " << y;

    auto framed = w.process_single_passport(413, 531);
    ASSERT_EQ((imaging::Size { framed->width(), framed->height() }), (imaging::Size { 417, 535 }));
    // The frame is 2 px wide and lies outside the photo. The points are its outer corners and two
    // on its inner line, column 1 and row 533, so a frame of 1 px would fail.
    for (auto [x, y] : { std::pair { 0, 0 }, { 1, 200 }, { 416, 534 }, { 200, 533 } })
        EXPECT_EQ(at(*framed, x, y), BLACK) << x << "," << y;
    // Pixel (2, 2) is the first of the photo, which shows that the frame covers none of it.
    EXPECT_TRUE(near(at(*framed, 2, 2), { 128, 128, 128 }, 12));

    // 200 px too wide: 100 cut on each side, so the red band at the left and the blue at the right go.
    imaging::Image wide = imaging::new_image(613, 531, imaging::Mode::RGB, color({ 128, 128, 128 }));
    imaging::paste(wide, imaging::new_image(95, 531, imaging::Mode::RGB, color({ 220, 0, 0 })), 0, 0);
    // The blue starts at 613 - 95 = 518, while the fit keeps columns 100 to 512.
    imaging::paste(wide, imaging::new_image(95, 531, imaging::Mode::RGB, color({ 0, 0, 220 })), 518, 0);
    std::string wide_path = scratch / "wide.png";
    ASSERT_TRUE(imaging::save_png(wide, wide_path).ok());
    choose_photo(wide_path);
    auto across = w.process_single_passport(413, 531, false);
    ASSERT_TRUE(across.ok()) << across.message();
    // The first and last columns would show red or blue if the cut were not the same on both
    // sides.
    for (int x : { 0, 206, 412 })
        EXPECT_TRUE(near(at(*across, x, 265), { 128, 128, 128 }, 12)) << "column " << x;
}

// Follows one workspace through its changes: toggle and scales rebuild the sheet, three unusable
// files leave photo and settings as they were, and a good photo then resets the settings while the
// layout stays.
TEST_F(PassportTest, ControlsRebuildAndANewPhotoResetsTheSettingsButNotTheLayout)
{
    PassportWorkspace& w = open();
    choose_photo(write_photo("first.jpg", { 200, 160, 130 }));
    pick_layout(1);
    // The point lies inside the first photo of layout 1. Four frames of 417 px leave 132 of 1800
    // px, which makes five gaps of 26; two of 535 leave 130 of 1200 px, three gaps of 43. From the
    // corner (26, 43) it is 200 to the right and 400 down. The later samples use the same point,
    // so a change of colour comes from the settings or the photo.
    Rgb plain = at(*w.final_sheet_img(), 26 + 200, 43 + 400);

    w.enhance_btn().invoke();
    EXPECT_TRUE(w.ai_enhanced());
    EXPECT_EQ(w.enhance_btn().cget("-text"), ENHANCE_ON_TEXT);
    EXPECT_EQ(w.enhance_btn().cget("-bg"), ENHANCE_ON_BG);
    Rgb enhanced = at(*w.final_sheet_img(), 26 + 200, 43 + 400);
    // A difference of up to 2 would pass as the same colour, so the enhancement has to change this
    // pixel by more.
    EXPECT_FALSE(near(plain, enhanced, 2)) << "the toggle rebuilt the sheet";

    // The scales set their variables and rebuild at once.
    auto scales = [&] {
        // Collected in the order of the widget tree, which puts brightness first and contrast
        // second; the sets below rely on it.
        std::vector<tk::Widget> found;
        for (const tk::Widget& widget : descendants(w.left_panel()))
            if (widget.widget_class() == "Scale")
                found.push_back(widget);
        return found;
    }();
    ASSERT_EQ(scales.size(), 2u);
    EXPECT_EQ(scales[0].cget("-resolution"), "0.1");
    // Both values are multiples of the 0.1 step and inside the range, so Tk does not round them to
    // something else.
    scales[0].as<tk::Scale>().set(1.4);
    scales[1].as<tk::Scale>().set(0.7);
    // Tk runs the command of a scale from its event loop, so the rebuild is there only after the
    // pump.
    pump();
    EXPECT_DOUBLE_EQ(w.brightness(), 1.4);
    EXPECT_DOUBLE_EQ(w.contrast(), 0.7);
    // Compared with the enhanced colour and not the plain one, as the toggle is still on.
    EXPECT_FALSE(near(enhanced, at(*w.final_sheet_img(), 26 + 200, 43 + 400), 2)) << "the scales rebuilt the sheet";

    // A file that does not decode: the message, and everything stays.
    std::string broken = scratch / "broken.jpg";
    kltest::write_file(broken, "not a photo at all");
    choose_photo(broken);
    ASSERT_EQ(dialogs().calls().back().kind, DialogCall::Kind::Error);
    EXPECT_EQ(dialogs().calls().back().title, "Image Error");
    // Just the start of the text is fixed; the reason after it comes from the failed load.
    EXPECT_EQ(dialogs().calls().back().text.rfind("Cannot load image:\n", 0), 0u) << dialogs().calls().back().text;
    // The settings were moved away from their defaults before, so a reset on a failed load would
    // show here.
    EXPECT_TRUE(w.ai_enhanced());
    EXPECT_DOUBLE_EQ(w.brightness(), 1.4);
    // 800 is the width of the first photo, which is still the one loaded.
    EXPECT_EQ(w.original_image()->width(), 800);

    // A photo that decodes to plain white (a damaged or cut-off file) is no photo: refused by name.
    std::string white = scratch / "white.jpg";
    // At 500 px a side the picture is well above the 64 px limit, so its whiteness is what gets it
    // refused.
    ASSERT_TRUE(imaging::save_jpeg(imaging::new_image(500, 500, imaging::Mode::RGB, { 255, 255, 255 }), white).ok());
    choose_photo(white);
    ASSERT_EQ(dialogs().calls().back().kind, DialogCall::Kind::Error);
    EXPECT_EQ(dialogs().calls().back().title, "Image Error");
    EXPECT_EQ(dialogs().calls().back().text,
        "Cannot load image:\nNo photo was found in the image. The file may be damaged or not fully downloaded.");
    EXPECT_TRUE(w.ai_enhanced());
    EXPECT_EQ(w.original_image()->width(), 800);

    // So is a picture wholly transparent, whatever colour its hidden pixels hold (black here, which
    // dropping the transparency would show).
    std::string clear = scratch / "clear.png";
    ASSERT_TRUE(imaging::save_png(imaging::new_image(500, 500, imaging::Mode::RGBA, { 0, 0, 0, 0 }), clear).ok());
    choose_photo(clear);
    ASSERT_EQ(dialogs().calls().back().kind, DialogCall::Kind::Error);
    EXPECT_EQ(dialogs().calls().back().text,
        "Cannot load image:\nNo photo was found in the image. The file may be damaged or not fully downloaded.");
    EXPECT_EQ(w.original_image()->width(), 800);

    // The width of 600 differs from the 800 of the first photo, which shows that this one has
    // taken its place.
    choose_photo(write_photo("second.png", { 90, 140, 200 }, 600, 600));
    EXPECT_EQ(w.original_image()->width(), 600);
    EXPECT_FALSE(w.ai_enhanced());
    EXPECT_EQ(w.enhance_btn().cget("-text"), ENHANCE_OFF_TEXT);
    EXPECT_EQ(w.enhance_btn().cget("-bg"), ENHANCE_OFF_BG);
    // 1.0 leaves brightness and contrast as they are in the photo.
    EXPECT_DOUBLE_EQ(w.brightness(), 1.0);
    EXPECT_DOUBLE_EQ(w.contrast(), 1.0);
    EXPECT_EQ(w.layout_text(), PASSPORT_LAYOUTS[1]);
    // Index 2 is blue: 200 in this photo and 130 in the first, so a sheet not rebuilt falls far
    // outside the 8 allowed.
    EXPECT_NEAR(at(*w.final_sheet_img(), 26 + 200, 43 + 400)[2], 200, 8) << "the sheet shows the new photo";

    // Twice toggled is off again.
    w.enhance_btn().invoke();
    w.enhance_btn().invoke();
    EXPECT_FALSE(w.ai_enhanced());
    EXPECT_EQ(w.enhance_btn().cget("-text"), ENHANCE_OFF_TEXT);
}

// Tries sizes on both sides of the limit. A refusal must add one error and keep the photo shown;
// an accepted size must add none and replace it.
TEST_F(PassportTest, APictureTooSmallForAPhotoBoxIsRefusedByItsSize)
{
    PassportWorkspace& w = open();
    choose_photo(write_photo("first.jpg", { 200, 160, 130 }));
    ASSERT_NE(w.original_image(), nullptr);
    // Each way at least 64 pixels, as a card side must be; a strip or a thumbnail is no photo.
    struct Case {
        int width, height;
        // Left out in a case it is false, so the first five are refusals.
        bool taken;
    };
    // 63 against 64 tests the limit itself, for width and height apart. 64 x 900 is taken, so the
    // shape does not matter once both sides are long enough.
    const Case cases[] = { { 1, 300 }, { 300, 1 }, { 1, 1 }, { 63, 500 }, { 500, 63 }, { 64, 64, true }, { 64, 900, true } };
    for (const Case& c : cases) {
        const std::string path = scratch / ("small-" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png");
        ASSERT_TRUE(imaging::save_png(imaging::new_image(c.width, c.height, imaging::Mode::RGB, { 90, 60, 40 }), path).ok());
        // Just the errors are counted, since each chosen photo also records its open dialog in the
        // same list.
        auto errors = [&] {
            const auto& calls = dialogs().calls();
            return std::count_if(calls.begin(), calls.end(), [](const DialogCall& call) { return call.kind == DialogCall::Kind::Error; });
        };
        const auto errors_before = errors();
        choose_photo(path);
        if (c.taken) {
            EXPECT_EQ(errors(), errors_before) << c.width << " x " << c.height;
            ASSERT_NE(w.original_image(), nullptr);
            EXPECT_EQ(w.original_image()->width(), c.width);
            continue;
        }
        // Exactly one more error: a refusal is told once. The assert also guards the reads of the
        // last call below.
        ASSERT_EQ(errors(), errors_before + 1) << c.width << " x " << c.height;
        EXPECT_EQ(dialogs().calls().back().kind, DialogCall::Kind::Error);
        EXPECT_EQ(dialogs().calls().back().title, "Image Error");
        EXPECT_EQ(dialogs().calls().back().text, "Cannot load image:\nThe photo is only " + std::to_string(c.width) + " x "
                + std::to_string(c.height) + " pixels, too small for a passport photo. The file may be a thumbnail or damaged.");
        // Holds because the refused widths differ from that of the photo shown. A refused case of
        // width 64 placed after the accepted ones would fail here though the old photo stayed.
        EXPECT_NE(w.original_image()->width(), c.width) << "the photo shown before stays";
    }
}

// Covers the custom layout: when its frame shows, the values it starts with, and that typed values
// wait for the next rebuild.
TEST_F(PassportTest, TheCustomFrameSitsBelowTheListAndItsValuesCountAtTheNextRebuild)
{
    PassportWorkspace& w = open();
    choose_photo(write_photo("face.jpg", { 200, 160, 130 }));
    pick_layout(4);
    ASSERT_TRUE(w.custom_frame().is_mapped());
    // Both positions are measured from the top of the screen, so the two widgets can be compared
    // whatever their parents are.
    EXPECT_GT(w.custom_frame().root_y(), w.layout_cb().root_y());
    EXPECT_EQ(w.custom_paper().get(), "A4 Portrait");
    EXPECT_EQ(w.custom_w().get(), "3.5");
    EXPECT_EQ(w.custom_h().get(), "4.5");
    EXPECT_EQ(w.final_sheet_img()->width(), 2480);
    // At 300 dpi, 3.5 cm is 413 px and 4.5 cm is 531 px after cutting the fraction, the photo size
    // of the A4 layout, so the corners of layout 3 apply.
    EXPECT_EQ(sheet_photos(*w.final_sheet_img(), corners_of(3)), 30u) << "the default custom grid is the A4 layout";

    // Typing changes nothing until "Apply Custom Grid".
    w.custom_paper().set("4x6 Landscape");
    type_into(w.custom_w(), "3");
    type_into(w.custom_h(), "4");
    pump();
    // Still the A4 width, although paper, width and height now hold other values.
    EXPECT_EQ(w.final_sheet_img()->width(), 2480);
    press(w.window(), "Apply Custom Grid");
    pump();
    ASSERT_EQ(w.final_sheet_img()->width(), 1800);
    // corners_of passes no custom values, so the layout is worked out here from what was typed. 3
    // cm gives 354 px and 4 cm gives 472 px, and with the frame 358 x 476.
    auto mine = passport_layout(PASSPORT_LAYOUTS[4], "4x6 Landscape", "3", "4");
    EXPECT_EQ(sheet_photos(*w.final_sheet_img(), photo_positions(*mine, { 358, 476 })), 8u);

    // A size of no pixels keeps the sheet there was.
    type_into(w.custom_w(), "0");
    press(w.window(), "Apply Custom Grid");
    pump();
    // 1800 px is the width of the landscape sheet applied before.
    EXPECT_EQ(w.final_sheet_img()->width(), 1800);

    pick_layout(0);
    EXPECT_FALSE(w.custom_frame().is_mapped());
    pick_layout(4);
    EXPECT_TRUE(w.custom_frame().is_mapped());
    // Hiding the frame does not reset its fields, and even a value that gave no sheet is kept.
    EXPECT_EQ(w.custom_w().get(), "0") << "the values last typed";
}

// Opens the workspace the way the launcher does, through its tools table, and then checks that
// destroying the widgets releases what was kept for them.
TEST_F(PassportTest, TheLauncherBuildsTheWorkspaceInTheWorkspaceFrame)
{
    WorkspaceTools tools = default_workspace_tools();
    EXPECT_EQ(tools.passport.module, "passport_module");
    // The module is loaded before open is called.
    ASSERT_TRUE(tools.passport.ensure_loaded().ok());
    // Stands in for the launcher's window. The context below refers to it and to its queue, so it
    // must outlive the workspace, which is destroyed further down.
    sheet_support::FakeOwner owner(host().as<tk::Toplevel>());
    // Taken after the owner is built and before the workspace opens, so the difference belongs to
    // the workspace alone.
    const std::size_t before = tk::kept_object_count();
    tools.passport.open(WorkspaceContext { frame, owner.root(), owner.queue, [&owner] { owner.update_queue_ui(); }, owner });
    pump();
    std::vector<tk::Widget> children = frame.children();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_TRUE(find_by_text(children[0], "📸 Smart Passport Photo Studio"));
    EXPECT_TRUE(find_by_text(children[0], PASSPORT_PRINT_TEXT));
    EXPECT_EQ(owner.redraws, 0);
    // Emptying the workspace frame ends the workspace with its widgets, and whatever they keep (on
    // Windows the pictograph labels keep their images).
    EXPECT_GT(tk::kept_object_count(), before);
    children[0].destroy();
    // The count is read after the event loop has run, so clean-up that waits for it is included.
    pump();
    EXPECT_EQ(tk::kept_object_count(), before);
}

// Saves a picture of the workspace with a photo and the custom frame showing; the one check is
// that a sheet was built.
TEST_F(PassportTest, Screenshot)
{
    PassportWorkspace& w = open();
    choose_photo(write_photo("face.jpg", { 200, 160, 130 }));
    pick_layout(4);
    save_screenshot(host(), "passport_workspace");
    EXPECT_NE(w.final_sheet_img(), nullptr);
}
