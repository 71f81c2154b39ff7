// What the manual crop studio shows, read back from the screen's widgets: the page picture and the
// outlines on the canvas, the result boxes' images, the zoom each control gives and the final
// preview's panels, on pages whose coloured blocks tell front, back and photo apart, and long
// documents whose pages are drawn when they are chosen.
#include "manual_crop_window_fixture.hpp"

#include <array>
#include <sstream>

namespace {

using namespace workspace_testing;
using namespace manual_crop_testing;
using namespace manual_crop;

// An A4 page with a blue block (the front), a green one (the back) and a red one (the photo) on white;
// the studio draws it at 2474 × 3500, where the boxes below lie well inside each block.
pdf_fixtures::Page blocks_page()
{
    // Rectangles in the PDF are in points with y rising from the bottom of the page, while the
    // boxes below count pixels down from the top, so a block with large y values here ends up near
    // the top of the picture.
    pdf_fixtures::Page page;
    page.media_box = { 0, 0, 595, 842 };
    // At 3500 / 842, about 4.157 pixels to a point, this block covers roughly x 208 to 1122 and y
    // 258 to 1422 in the picture. BLUE_BLOCK, 260 to 1060 by 320 to 1360, keeps some 50 pixels
    // clear of each edge, so a crop a few pixels off is still pure blue.
    page.fills.push_back({ { 50, 500, 270, 780 }, 0.1, 0.2, 0.8 });
    page.fills.push_back({ { 320, 500, 540, 780 }, 0.1, 0.7, 0.2 });
    page.fills.push_back({ { 200, 100, 400, 400 }, 0.8, 0.1, 0.1 });
    return page;
}
// Left, top, right and bottom in pixels of the page as the studio draws it, not of the canvas.
// Moving a fill in blocks_page() means working these out again.
constexpr imaging::Box BLUE_BLOCK { 260, 320, 1060, 1360 };
constexpr imaging::Box GREEN_BLOCK { 1380, 320, 2200, 1360 };
constexpr imaging::Box RED_BLOCK { 900, 1900, 1600, 3000 };

// A page wholly of one colour.
pdf_fixtures::Page plain_page(double r, double g, double b)
{
    // With one colour edge to edge, a crop taken anywhere on this page has the same hue, so the
    // tests can reuse a box made for the blocks page.
    pdf_fixtures::Page page;
    page.media_box = { 0, 0, 595, 842 };
    page.fills.push_back({ { 0, 0, 595, 842 }, r, g, b });
    return page;
}

// The order matters: the value indexes both the names in name() and the five counters in hue_of(),
// so a new hue needs a place in each.
enum class Hue { White, Red, Green, Blue, Other };
const char* name(Hue hue)
{
    static const char* names[] = { "white", "red", "green", "blue", "other" };
    return names[static_cast<int>(hue)];
}

// The colour that most of the image's pixels are.
Hue hue_of(const imaging::Image& image)
{
    // One counter for each Hue, starting from zero.
    std::array<int, 5> counts {};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // At least three bytes are read for each pixel, red first, then green, then blue.
            const std::uint8_t* p = image.pixel(x, y);
            Hue hue = Hue::Other;
            // The limits are set around the fills used here: 0.8 of full red is about 204 and 0.1
            // about 26, which passes as Red, and the green fill, about 26, 179, 51, passes as
            // Green. A blend at an edge mostly meets none of the tests and counts as Other.
            if (p[0] > 220 && p[1] > 220 && p[2] > 220)
                hue = Hue::White;
            else if (p[0] > 150 && p[1] < 80 && p[2] < 80)
                hue = Hue::Red;
            else if (p[1] > 140 && p[0] < 80 && p[2] < 100)
                hue = Hue::Green;
            else if (p[2] > 150 && p[0] < 80 && p[1] < 100)
                hue = Hue::Blue;
            ++counts[static_cast<std::size_t>(hue)];
        }
    // On a tie max_element gives the first of the largest counters, so the earlier hue wins. An
    // image without pixels leaves the counters at zero and therefore reads as White; where a
    // picture might be missing, check its width as well.
    return static_cast<Hue>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// The picture a label shows, read back from its photo image.
imaging::Image label_image(const tk::Label& label)
{
    // A label without a picture has an empty -image option. That comes back as an empty image of
    // width 0, which the tests take to mean that no crop is shown.
    const std::string photo = label.cget("-image");
    return photo.empty() ? imaging::Image {} : photo_pixels(photo);
}

// The page picture on the canvas: the one image item, read back.
imaging::Image canvas_picture(const tk::Canvas& canvas)
{
    // The search stops at the first image item that has a picture, and a canvas with none gives an
    // empty image.
    for (const CanvasItem& item : canvas_items(canvas))
        if (item.type == "image" && !item.image.empty())
            return photo_pixels(item.image);
    return {};
}

// A rectangle as Tk reports it. Colour, dash and width stay as text, so the tests compare them
// with Tk's own spelling, such as \"3.0\" for a width and an empty dash for a solid line.
struct Outline {
    std::vector<double> coords;
    std::string colour;
    std::string dash;
    std::string width;
};

// Collects the canvas's rectangles from the lowest to the topmost. The band of a drag and the
// outline of a saved crop are both rectangles, so they are told apart by their dash, and a count
// of one proves that the other is gone.
std::vector<Outline> outlines(const tk::Canvas& canvas)
{
    std::vector<Outline> found;
    std::istringstream ids(tk::call_text({ canvas.path(), "find", "all" }));
    for (std::string id; ids >> id;) {
        // The page picture is a canvas item too and must not be counted.
        if (tk::call_text({ canvas.path(), "type", id }) != "rectangle")
            continue;
        Outline outline;
        // Tk answers with the left, top, right and bottom edges in canvas pixels, separated by
        // spaces.
        std::istringstream coords(tk::call_text({ canvas.path(), "coords", id }));
        for (double value; coords >> value;)
            outline.coords.push_back(value);
        outline.colour = tk::call_text({ canvas.path(), "itemcget", id, "-outline" });
        outline.dash = tk::call_text({ canvas.path(), "itemcget", id, "-dash" });
        outline.width = tk::call_text({ canvas.path(), "itemcget", id, "-width" });
        found.push_back(outline);
    }
    return found;
}

// Adds the steps these tests share: opening a studio on pages built in memory, cropping without
// stopping at the dialog that follows, and choosing a page as a user would.
class ManualCropView : public ManualCropWindow {
protected:
    ManualCropWorkspace* studio_on(const std::vector<pdf_fixtures::Page>& pages, const char* name = "blocks.pdf")
    {
        // The PDF is written into the test's own directory before the studio opens it. A second
        // call with the same name overwrites the first file.
        pdf_fixtures::write_file(m_dir / name, pdf_fixtures::build_pdf(pages));
        ManualCropWorkspace* studio = open_studio();
        load(studio, m_dir / name);
        return studio;
    }
    // A crop in `mode`, its next-step dialog sent away unanswered.
    void crop(ManualCropWorkspace* studio, CropMode mode, imaging::Box box)
    {
        // The mode has to be set before the drag, because the crop is stored under the mode in
        // force when the button is released.
        studio->set_mode(mode);
        drag(studio, box);
        // The next-step dialog comes up a little after the release, so the event loop has to run
        // for a while before it can be found.
        pump_for(160);
        // Destroying the dialog instead of pressing one of its buttons keeps its follow-up steps,
        // such as the enhancer for a photo, from starting. Finding no dialog is accepted here, so
        // callers check the crop itself.
        if (tk::Toplevel next = window_titled(NEXT_STEP_TITLE); !next.empty())
            next.destroy();
        pump();
    }
    void choose_page(ManualCropWorkspace* studio, int index)
    {
        // Setting the selection from code does not make a combobox send its selected event, so the
        // event is generated by hand; without it the studio would not hear of the change.
        studio->page_selector().set_current(index);
        tk::call({ "event", "generate", studio->page_selector().path(), "<<ComboboxSelected>>" });
        pump();
    }
};

TEST_F(ManualCropView, EachResultBoxShowsItsOwnCropAndEachOutlineItsOwnModesColour)
{
    // Three crops over three colours: if two result boxes were swapped, the hue would show it.
    ManualCropWorkspace* studio = studio_on({ blocks_page() });
    crop(studio, CropMode::Front, BLUE_BLOCK);
    crop(studio, CropMode::Back, GREEN_BLOCK);
    crop(studio, CropMode::Photo, RED_BLOCK);
    ASSERT_EQ(studio->session().boxes().size(), 3u) << studio->status();
    const struct {
        CropMode mode;
        Hue hue;
        imaging::Box box;
        const char* colour;
    } expected[] = {
        { CropMode::Front, Hue::Blue, BLUE_BLOCK, "#2563eb" },
        { CropMode::Back, Hue::Green, GREEN_BLOCK, "#10b981" },
        { CropMode::Photo, Hue::Red, RED_BLOCK, "#f59e0b" },
    };
    // The outlines keep their own mode's colour whatever mode is chosen afterwards.
    for (CropMode now : { CropMode::Photo, CropMode::Front }) {
        // The loop ends on a mode other than the last one cropped, so an outline painted in the
        // current mode's colour would fail here.
        studio->set_mode(now);
        studio->render();
        // Read after the render, so that the origin and zoom are those the outlines were drawn
        // with.
        const ViewMapping view = studio->mapping();
        const std::vector<Outline> drawn = outlines(studio->canvas());
        ASSERT_EQ(drawn.size(), 3u);
        for (const auto& e : expected) {
            SCOPED_TRACE(mode_value(e.mode));
            EXPECT_EQ(hue_of(label_image(studio->result_label(e.mode))), e.hue) << name(hue_of(label_image(studio->result_label(e.mode))));
            // A page pixel lands on the canvas at origin + pixel * zoom. With an origin of 0 and a
            // zoom of 0.25, BLUE_BLOCK would run from 65 to 265 across and from 80 to 340 down.
            // The 1.5 pixels allowed cover rounding to whole pixels.
            const auto at = std::find_if(drawn.begin(), drawn.end(), [&](const Outline& o) {
                return o.coords.size() == 4 && std::abs(o.coords[0] - (view.origin_x + e.box.left * view.zoom)) < 1.5
                    && std::abs(o.coords[1] - (view.origin_y + e.box.top * view.zoom)) < 1.5
                    && std::abs(o.coords[2] - (view.origin_x + e.box.right * view.zoom)) < 1.5
                    && std::abs(o.coords[3] - (view.origin_y + e.box.bottom * view.zoom)) < 1.5;
            });
            // This must stop the test, since the iterator is dereferenced on the next lines.
            ASSERT_NE(at, drawn.end()) << "no outline over the box";
            EXPECT_EQ(at->colour, e.colour);
            EXPECT_EQ(at->dash, "") << "a saved outline is solid";
        }
    }
}

// The band follows the pointer in the colour of the mode at that moment, dashed, and goes at the
// release; "↩ Clear Selection" takes its mode's outline away; a new document empties the result boxes.
TEST_F(ManualCropView, TheBandFollowsTheDragAndClearingOrANewDocumentLeavesNoOldCrop)
{
    ManualCropWorkspace* studio = studio_on({ blocks_page() });
    studio->set_mode(CropMode::Back);
    const ViewMapping view = studio->mapping();
    // Turns a point of the page into the canvas point where the mouse has to go.
    auto at = [&](double page_x, double page_y) { return std::pair { view.origin_x + page_x * view.zoom, view.origin_y + page_y * view.zoom }; };
    const auto [x0, y0] = at(GREEN_BLOCK.left, GREEN_BLOCK.top);
    const auto [x1, y1] = at(GREEN_BLOCK.right, GREEN_BLOCK.bottom);
    // Press, motion and release are sent one by one instead of through drag(), so that the band
    // can be looked at while the button is still down.
    mouse(studio->canvas(), "<ButtonPress-1>", x0, y0);
    mouse(studio->canvas(), "<B1-Motion>", (x0 + x1) / 2, (y0 + y1) / 2);
    std::vector<Outline> band = outlines(studio->canvas());
    ASSERT_EQ(band.size(), 1u) << "the band shows while the button is held";
    EXPECT_EQ(band[0].colour, "#10b981");
    // Tk's dash pattern: 7 pixels drawn, then 4 left out.
    EXPECT_EQ(band[0].dash, "7 4");
    EXPECT_EQ(band[0].width, "3.0");
    // The drag runs down and to the right, so the third coordinate is the edge under the pointer.
    // It is compared with the pointer's position cut to a whole pixel.
    EXPECT_NEAR(band[0].coords[2], static_cast<int>((x0 + x1) / 2), 1.0);
    press(studio->window(), "FIT"); // the page drawn again mid-drag, as a refit after a resize does
    studio->set_mode(CropMode::Photo); // the radio buttons moved mid-drag
    mouse(studio->canvas(), "<B1-Motion>", x1, y1);
    band = outlines(studio->canvas());
    // Still exactly one rectangle: the redraw and the change of mode must neither lose the band
    // nor leave the earlier one behind.
    ASSERT_EQ(band.size(), 1u);
    EXPECT_EQ(band[0].colour, "#f59e0b");
    EXPECT_NEAR(band[0].coords[3], static_cast<int>(y1), 1.0);
    mouse(studio->canvas(), "<ButtonRelease-1>", x1, y1);
    pump_for(160);
    if (tk::Toplevel next = window_titled(NEXT_STEP_TITLE); !next.empty())
        next.destroy();
    pump();
    // The drag began in Back and ended in Photo, and the crop belongs to the mode at the release.
    ASSERT_NE(studio->session().crop(CropMode::Photo), nullptr) << studio->status();
    band = outlines(studio->canvas());
    ASSERT_EQ(band.size(), 1u) << "only the saved outline stays";
    EXPECT_EQ(band[0].dash, "");
    EXPECT_EQ(band[0].width, "3.0");

    // The mode is still Photo, so this clears the crop just made.
    press(studio->window(), "↩ Clear Selection");
    EXPECT_TRUE(outlines(studio->canvas()).empty()) << "the cleared crop's outline goes";
    EXPECT_EQ(label_image(studio->result_label(CropMode::Photo)).width(), 0);

    crop(studio, CropMode::Front, BLUE_BLOCK);
    ASSERT_EQ(hue_of(label_image(studio->result_label(CropMode::Front))), Hue::Blue);
    // A page wholly red, because the blocks page reads as White: a canvas still showing the old
    // document could not pass the last check.
    pdf_fixtures::write_file(m_dir / "other.pdf", pdf_fixtures::build_pdf({ plain_page(0.8, 0.1, 0.1) }));
    load(studio, m_dir / "other.pdf");
    EXPECT_EQ(studio->result_label(CropMode::Front).cget("-text"), "Empty");
    EXPECT_EQ(studio->result_label(CropMode::Front).cget("-image"), "");
    EXPECT_TRUE(outlines(studio->canvas()).empty());
    EXPECT_EQ(hue_of(canvas_picture(studio->canvas())), Hue::Red);
}

// The photo's next step opens the enhancer a moment later: a photo cleared meanwhile opens none.
TEST_F(ManualCropView, APhotoClearedBeforeItsEnhancerOpensOpensNone)
{
    ManualCropWorkspace* studio = studio_on({ blocks_page() });
    studio->set_mode(CropMode::Photo);
    // drag() is used instead of crop(), which would destroy the very dialog this test needs.
    drag(studio, RED_BLOCK);
    ASSERT_NE(studio->session().crop(CropMode::Photo), nullptr) << studio->status();
    pump_for(160);
    tk::Toplevel next = window_titled(NEXT_STEP_TITLE);
    ASSERT_FALSE(next.empty());
    press(next, "✓  Review Final Output"); // the enhancer is due 100 ms later
    // Pressed before the event loop is run for the enhancer's delay, so the photo is gone by the
    // time the enhancer falls due.
    press(studio->window(), "🧹 Clear All");
    // Well past the 100 ms, so an enhancer that was going to open would be open by now.
    pump_for(300);
    EXPECT_TRUE(window_titled(ENHANCER_TITLE).empty());
    EXPECT_EQ(studio->session().crop(CropMode::Photo), nullptr);
    EXPECT_TRUE(studio->window().exists());
}

TEST_F(ManualCropView, TheFinalPreviewTellsEachSideByItsOwnCrop)
{
    // Each case gives the sides to crop in order; the last one is the one cleared later. A null
    // final text skips that second half.
    const struct {
        std::vector<CropMode> cropped;
        const char* info;
        std::array<Hue, 3> panels; // front, back, photo; Other for "Pending"
        const char* info_without_last; // after the last crop is cleared and the preview asked for again
    } cases[] = {
        { { CropMode::Front }, "FRONT: Ready\n\nBACK: Pending\n\nPHOTO: Pending", { Hue::Blue, Hue::Other, Hue::Other }, nullptr },
        { { CropMode::Back }, "FRONT: Pending\n\nBACK: Ready\n\nPHOTO: Pending", { Hue::Other, Hue::Green, Hue::Other }, nullptr },
        { { CropMode::Back, CropMode::Photo }, "FRONT: Pending\n\nBACK: Ready\n\nPHOTO: Ready", { Hue::Other, Hue::Green, Hue::Red },
            "FRONT: Pending\n\nBACK: Ready\n\nPHOTO: Pending" },
    };
    // Indexed by the value of CropMode, like the preview's panels: front, back, photo.
    const std::array<imaging::Box, 3> boxes { BLUE_BLOCK, GREEN_BLOCK, RED_BLOCK };
    for (const auto& c : cases) {
        // Each case gets a studio of its own, so no crop is carried over from the case before.
        ManualCropWorkspace* studio = studio_on({ blocks_page() });
        for (CropMode mode : c.cropped)
            crop(studio, mode, boxes[static_cast<std::size_t>(mode)]);
        studio->final_preview();
        pump();
        FinalPreviewStudio* preview = studio->final_window();
        ASSERT_NE(preview, nullptr);
        SCOPED_TRACE(c.info);
        EXPECT_EQ(preview->info_text(), c.info);
        for (CropMode mode : CROP_MODES) {
            const tk::Label& panel = preview->panels()[static_cast<std::size_t>(mode)];
            const Hue want = c.panels[static_cast<std::size_t>(mode)];
            if (want == Hue::Other) {
                EXPECT_EQ(panel.cget("-text"), "Pending") << mode_value(mode);
                EXPECT_EQ(panel.cget("-image"), "") << mode_value(mode);
            } else {
                EXPECT_EQ(hue_of(label_image(panel)), want) << mode_value(mode);
            }
            // A panel without a crop still has to be on screen, holding its place.
            EXPECT_TRUE(panel.is_mapped()) << mode_value(mode);
        }
        EXPECT_EQ(preview->queue_button().cget("-state"), "disabled");
        // The header and the left column keep their sizes whatever they hold.
        auto holder_size = [&](const char* text) {
            // The fixed size belongs to the frame around the widget, so the widget is found by its
            // text and its parent is measured.
            const std::string holder = tk::call_text({ "winfo", "parent", find_by_text(preview->window(), text).path() });
            return imaging::Size { std::stoi(tk::call_text({ "winfo", "width", holder })), std::stoi(tk::call_text({ "winfo", "height", holder })) };
        };
        EXPECT_EQ(holder_size("✓ FINAL PRINT PREVIEW").height, 62) << "the header";
        EXPECT_EQ(holder_size("✕ Close").width, 245) << "the left column";
        if (c.info_without_last) {
            // Asked for again while open, the same preview reads the crops again.
            studio->set_mode(c.cropped.back());
            // This clears just the mode set on the line above. In the third case the photo goes
            // and the back stays Ready.
            studio->clear_current();
            studio->final_preview();
            pump();
            ASSERT_EQ(studio->final_window(), preview) << "never a second preview";
            EXPECT_EQ(preview->info_text(), c.info_without_last);
            const tk::Label& cleared = preview->panels()[static_cast<std::size_t>(c.cropped.back())];
            EXPECT_EQ(cleared.cget("-text"), "Pending");
            EXPECT_EQ(cleared.cget("-image"), "");
        }
        // Its close box goes through its own close: the studio forgets it and takes the grab back.
        const tk::Toplevel preview_window = preview->window();
        // Tk returns the command registered for the close box, and calling it does what the window
        // manager's close button would do. Destroying the window directly would bypass the
        // preview's own close.
        tk::call({ tk::call_text({ "wm", "protocol", preview_window.path(), "WM_DELETE_WINDOW" }) });
        pump();
        // Checked through the copy of the window handle, as the preview object may no longer exist
        // after its close.
        EXPECT_FALSE(preview_window.exists());
        EXPECT_EQ(studio->final_window(), nullptr);
        EXPECT_EQ(tk::grab_current().path(), studio->window().path());
        // Closed here so that the next case does not find this studio's windows.
        studio->window().destroy();
        pump();
    }
}

// The preview as designed, read from its widgets against fixed values: the header band, the left column
// with its state text and buttons, and the three panels stacked in the preview area, each with its
// fonts, colours and gaps.
TEST_F(ManualCropView, TheFinalPreviewLooksAsDesigned)
{
    ManualCropWorkspace* studio = studio_on({ blocks_page() });
    crop(studio, CropMode::Front, BLUE_BLOCK);
    studio->final_preview();
    pump();
    FinalPreviewStudio* preview = studio->final_window();
    ASSERT_NE(preview, nullptr);
    const tk::Toplevel window = preview->window();
    // A taller or shorter display would change the expected height, so the test stops here instead
    // of failing on each size below.
    ASSERT_EQ(window.screen_height(), 768) << "the sizes below are those of the test display";
    EXPECT_EQ(window.cget("-bg"), "#0b1220");
    EXPECT_EQ(window.width(), 1080);
    EXPECT_EQ(window.height(), 768 - 80) << "720 high, less what a 768 screen keeps for the panel and the title bar";
    EXPECT_EQ(tk::call_text({ "wm", "minsize", window.path() }), "900 620");
    EXPECT_EQ(tk::call_text({ "wm", "transient", window.path() }), studio->window().path());
    EXPECT_EQ(tk::grab_current().path(), window.path());

    // The children come in packing order, and the checks below rely on that order to know which
    // widget is which. Each count is asserted before the list is indexed.
    const std::vector<tk::Widget> bands = packed(window);
    ASSERT_EQ(bands.size(), 2u);
    const tk::Widget& header = bands[0];
    const tk::Widget& body = bands[1];
    expect_look(header, "header", { { "-bg", "#172235" }, { "-height", "62" } }, { { "-side", "top" }, { "-fill", "x" }, { "-expand", "0" }, { "-padx", "0" }, { "-pady", "0" } });
    EXPECT_EQ(tk::call_text({ "pack", "propagate", header.path() }), "0") << "the header keeps its height";
    const std::vector<tk::Widget> heading = packed(header);
    ASSERT_EQ(heading.size(), 1u);
    expect_look(heading[0], "heading", { { "-text", "✓ FINAL PRINT PREVIEW" }, { "-font", "18 bold" }, { "-fg", "#38bdf8" }, { "-bg", "#172235" } },
        { { "-side", "left" }, { "-padx", "20" }, { "-pady", "0" } });
    expect_look(body, "main area", { { "-bg", "#0b1220" } }, { { "-side", "top" }, { "-fill", "both" }, { "-expand", "1" }, { "-padx", "12" }, { "-pady", "12" } });

    const std::vector<tk::Widget> columns = packed(body);
    ASSERT_EQ(columns.size(), 2u);
    const tk::Widget& left = columns[0];
    const tk::Widget& area = columns[1];
    // A pair in -padx means left, then right: no gap at the window's side and 12 pixels towards
    // the preview area.
    expect_look(left, "left column", { { "-bg", "#172235" }, { "-width", "245" } }, { { "-side", "left" }, { "-fill", "y" }, { "-expand", "0" }, { "-padx", "0 12" }, { "-pady", "0" } });
    EXPECT_EQ(tk::call_text({ "pack", "propagate", left.path() }), "0") << "the column keeps its width";
    const std::vector<tk::Widget> column = packed(left);
    // The state text followed by the four buttons.
    ASSERT_EQ(column.size(), 5u);
    expect_look(column[0], "state", { { "-text", "FRONT: Ready\n\nBACK: Pending\n\nPHOTO: Pending" }, { "-font", "9 normal" }, { "-fg", "#f8fafc" }, { "-bg", "#172235" }, { "-justify", "left" }, { "-wraplength", "215" } },
        { { "-side", "top" }, { "-fill", "x" }, { "-padx", "14" }, { "-pady", "18 12" } });
    // Here inner is the button's own -pady, the space around its text, while gap is the -pady it
    // is packed with, the space between buttons. \"✕ Close\" is packed last but against the
    // bottom, so it sits apart from the others.
    const struct {
        const char* text;
        const char* background;
        const char* foreground;
        const char* inner;
        const char* side;
        const char* gap;
    } buttons[] = {
        { "✨ Adjust Photo Again", "#f59e0b", "#111827", "10", "top", "5" },
        { "➕ Add to Multi Queue", "#2563eb", "#f8fafc", "10", "top", "5" },
        { "🖨 Fast Single Print", "#10b981", "#f8fafc", "10", "top", "5" },
        { "✕ Close", "#475569", "#f8fafc", "8", "bottom", "16" },
    };
    // Offset by one, because the first widget of the column is the state text.
    for (std::size_t i = 0; i < std::size(buttons); ++i)
        expect_look(column[i + 1], buttons[i].text,
            { { "-text", buttons[i].text }, { "-font", "9 bold" }, { "-fg", buttons[i].foreground }, { "-bg", buttons[i].background }, { "-relief", "flat" },
                { "-cursor", "hand2" }, { "-pady", buttons[i].inner } },
            { { "-side", buttons[i].side }, { "-fill", "x" }, { "-padx", "14" }, { "-pady", buttons[i].gap } });

    expect_look(area, "preview area", { { "-bg", "#0f172a" } }, { { "-side", "left" }, { "-fill", "both" }, { "-expand", "1" }, { "-padx", "0" }, { "-pady", "0" } });
    const std::vector<tk::Widget> grid = packed(area);
    ASSERT_EQ(grid.size(), 1u);
    expect_look(grid[0], "panel area", { { "-bg", "#0f172a" } }, { { "-side", "top" }, { "-fill", "both" }, { "-expand", "1" }, { "-padx", "12" }, { "-pady", "12" } });
    const std::vector<tk::Widget> panels = packed(grid[0]);
    ASSERT_EQ(panels.size(), 3u);
    const struct {
        const char* title;
        const char* colour;
    } titles[] = { { "FRONT SIDE", "#2563eb" }, { "BACK SIDE", "#10b981" }, { "EXTRACTED PHOTO", "#f59e0b" } };
    for (std::size_t i = 0; i < panels.size(); ++i) {
        SCOPED_TRACE(titles[i].title);
        expect_look(panels[i], "panel", { { "-bg", "#111c2e" }, { "-bd", "1" }, { "-relief", "solid" } },
            { { "-side", "top" }, { "-fill", "both" }, { "-expand", "1" }, { "-padx", "0" }, { "-pady", "4" } });
        const std::vector<tk::Widget> parts = packed(panels[i]);
        ASSERT_EQ(parts.size(), 2u);
        expect_look(parts[0], "title bar", { { "-text", titles[i].title }, { "-font", "9 bold" }, { "-fg", "#f8fafc" }, { "-bg", titles[i].colour } },
            { { "-side", "top" }, { "-fill", "x" }, { "-expand", "0" }, { "-padx", "0" }, { "-pady", "0" } });
        EXPECT_EQ(parts[1].path(), preview->panels()[i].path()) << "the view under the title";
        expect_look(parts[1], "view", { { "-bg", "#0f172a" }, { "-fg", "#94a3b8" } },
            { { "-side", "top" }, { "-fill", "both" }, { "-expand", "1" }, { "-padx", "8" }, { "-pady", "8" } });
        EXPECT_EQ(parts[1].cget("-font"), "TkDefaultFont") << "the views keep Tk's own font";
    }
    // Only the views without a crop say so in words.
    EXPECT_EQ(preview->panels()[1].cget("-text"), "Pending");
    // The front has its crop, so its view carries a picture and no words.
    EXPECT_EQ(preview->panels()[0].cget("-text"), "");
    save_screenshot(window, "manual_crop_final_preview_look");
    studio->window().destroy();
    pump();
}

TEST_F(ManualCropView, TheZoomButtonsAndTheWheelStepFromTheZoomShown)
{
    ManualCropWorkspace* studio = studio_on({ blocks_page() });
    // The label is the zoom as a whole percentage: \"+\" gives 0.4 * 1.18 = 0.472, shown as 47%.
    // \"100%\" sets the zoom outright instead of stepping from the current one.
    const struct {
        const char* control; // a button's text, or "wheel"
        int delta;
        double zoom;          // from 0.4
        const char* label;
    } cases[] = {
        { "−", 0, 0.4 * 0.85, "34%" },
        { "+", 0, 0.4 * 1.18, "47%" },
        { "100%", 0, 1.0, "100%" },
        { "wheel", 120, 0.4 * 1.1, "44%" },
        { "wheel", 240, 0.4 * 1.1, "44%" }, // one event is one step, whatever its size
        { "wheel", -120, 0.4 * 0.9, "36%" },
        { "wheel", 0, 0.4 * 0.9, "36%" }, // no delta zooms out
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + std::to_string(c.delta));
        // Back to 0.4 for each case; otherwise the steps would multiply from one case to the next.
        studio->setzoom(0.4);
        pump();
        // Taken after the pump, so that the drawing caused by the reset to 0.4 is not mistaken for
        // the one under test.
        const int before = studio->resample_count();
        if (std::string(c.control) == "wheel")
            tk::call({ "event", "generate", studio->canvas().path(), "<MouseWheel>", "-delta", c.delta, "-x", 50, "-y", 50 });
        else
            press(studio->window(), c.control);
        pump();
        EXPECT_DOUBLE_EQ(studio->zoom(), c.zoom);
        EXPECT_FALSE(find_by_text(studio->window(), c.label).empty()) << "the zoom label";
        EXPECT_GT(studio->resample_count(), before) << "the page is drawn at the new zoom";
        // The picture is the page at that zoom, cut to the canvas.
        const imaging::Image shown = canvas_picture(studio->canvas());
        // The width is cut, not rounded: at 0.34 the page is 2474 * 0.34 = 841.16, so 841 pixels.
        // Where that is wider than the canvas, the picture is as wide as the canvas.
        const int page_width = static_cast<int>(2474 * c.zoom);
        EXPECT_EQ(shown.width(), std::min(page_width, studio->canvas_size().width));
    }
}

TEST_F(ManualCropView, APageChangeShowsTheNewPageAndTheCropsComeFromIt)
{
    ManualCropWorkspace* studio = studio_on({ blocks_page(), plain_page(0.1, 0.7, 0.2), plain_page(0.8, 0.1, 0.1) });
    // The three blocks cover about 37% of the first page, so most of its pixels are white.
    EXPECT_EQ(hue_of(canvas_picture(studio->canvas())), Hue::White);
    crop(studio, CropMode::Front, BLUE_BLOCK);
    // Jumps ahead to the last page and then goes back one, so both directions are tried. Page
    // indexes start at 0.
    for (int page : { 2, 1 }) {
        choose_page(studio, page);
        const Hue want = page == 1 ? Hue::Green : Hue::Red;
        SCOPED_TRACE(name(want));
        EXPECT_EQ(studio->session().page_index(), page);
        EXPECT_EQ(hue_of(canvas_picture(studio->canvas())), want) << "the canvas shows the chosen page";
        EXPECT_EQ(label_image(studio->result_label(CropMode::Front)).width(), 0) << "the old page's crop went";
        // The same box as on the first page, where it would give Blue: a crop cut from a page
        // shown earlier would have the wrong hue.
        crop(studio, CropMode::Front, BLUE_BLOCK);
        ASSERT_NE(studio->session().crop(CropMode::Front), nullptr) << studio->status();
        EXPECT_EQ(hue_of(*studio->session().crop(CropMode::Front)), want);
        // The stored crop and its picture in the result box are checked separately, since either
        // could be left from the old page.
        EXPECT_EQ(hue_of(label_image(studio->result_label(CropMode::Front))), want);
    }
}

// "There is no limit on the page count": the first page shows at once and any page can be cut; a page
// the renderer refuses says why in the studio's words, and the page shown stays, crops and all.
TEST_F(ManualCropView, AnyPageOfALongDocumentCanBeCutAndAPageThatCannotBeDrawnSaysWhy)
{
    std::vector<pdf_fixtures::Page> pages(150, blocks_page());
    // Index 119 is page 120. It is the one green page, so a crop that reads Green when cut with
    // BLUE_BLOCK can have come from no other.
    pages[119] = plain_page(0.1, 0.7, 0.2);
    pages[149].media_box = { 0, 0, 14400, 14400 }; // 207 megapixels at the studio's scale of 1
    ManualCropWorkspace* studio = studio_on(pages, "long.pdf");
    EXPECT_EQ(studio->status(), "Loaded successfully • 150 page(s) ready.");
    EXPECT_EQ(studio->page_selector().values().size(), 150u);
    ASSERT_NE(studio->session().page_cache(), nullptr);
    // Drawing all 150 pages at load would make opening slow in proportion to the document's
    // length.
    EXPECT_EQ(studio->session().page_cache()->render_count(), 1) << "only the page shown is drawn";

    choose_page(studio, 119);
    crop(studio, CropMode::Back, BLUE_BLOCK);
    ASSERT_NE(studio->session().crop(CropMode::Back), nullptr) << studio->status();
    EXPECT_EQ(hue_of(*studio->session().crop(CropMode::Back)), Hue::Green);

    // Forgets earlier dialogs, so that the count below is of those the refused page brings up.
    dialogs().clear();
    choose_page(studio, 149);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Render Error");
    // The message counts pages from 1, so index 149 is named as page 150. Just the start is
    // compared, which leaves the rest of the renderer's reason free to vary.
    const std::string start = "Could not render PDF pages.\nDetails: Page 150 render failed: The page is too large";
    EXPECT_EQ(messages()[0].text.substr(0, start.size()), start) << messages()[0].text;
    EXPECT_EQ(messages()[0].text.find("Memory"), std::string::npos) << "nothing ran out of memory";
    EXPECT_EQ(studio->session().page_index(), 119);
    // The selector was already moved to 149 by choose_page(), so the studio has to set it back
    // when the page is refused.
    EXPECT_EQ(studio->page_selector().current(), 119) << "the selector names the page shown";
    EXPECT_NE(studio->session().crop(CropMode::Back), nullptr) << "the crop of the page shown stays";
    // Green is page 120, the last page that could be drawn: the canvas was neither emptied nor
    // changed by the failure.
    EXPECT_EQ(hue_of(canvas_picture(studio->canvas())), Hue::Green);
}

} // namespace
