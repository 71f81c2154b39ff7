// The ABHA card workspace under Xvfb with files of the test's own: two-page and one-page PDFs, PNG
// and JPEG pictures of both sides, and files that are locked, broken, huge or no pictures at all;
// the photo fix through a stand-in enhancer, and the queue and the print sheets through the real
// main window.
#include "main_window_fixture.hpp"

#include "imaging/codec.hpp"
#include "imaging/geometry.hpp"
#include "util/path_text.hpp"
#include "util/utf8.hpp"
#include "workspaces/abha_module.hpp"

using namespace workspace_testing;
using card_fixtures::PageArea;
using card_fixtures::Rgb;
using kestrolane::AbhaWorkspace;
using kestrolane::CardServices;
using DialogKind = testing_support::DialogCall::Kind;

namespace {

// Light grey, 0.85 x 255 = 216.75, and so 38.25 away from white. That is more than the 30 that
// near() allows, so a pixel of plain paper cannot pass for a pixel of the card.
constexpr Rgb CARD { 0.85, 0.85, 0.85 };
constexpr Rgb INK { 0.05, 0.05, 0.05 };
// Used on the back alone, so finding this blue at (0.5, 0.15) of a side proves that the side is
// the back: the front has bare card grey at that spot.
constexpr Rgb BACK_BAR { 0.10, 0.30, 0.80 };
// Where the holder's photo lies inside the front, round the workspace's fixed photo box.
constexpr PageArea PHOTO { 0.03, 0.25, 0.25, 0.72 };

// One side of a card drawn into `area` of a page of `w` x `h` points.
void draw_side(pdf_fixtures::Page& page, const PageArea& area, bool front, const Rgb& person, double w, double h)
{
    // The inner area is given in fractions of the side and not of the page, so the same drawing
    // serves for a side that fills a page and for one that takes up half of it.
    auto add = [&](const PageArea& inner, const Rgb& colour) { page.fills.push_back(card_fixtures::fill_in(area, inner, colour, w, h)); };
    // The card's grey goes down first because later fills lie over earlier ones; added last, it
    // would hide the photo and the bars.
    add({ 0, 0, 1, 1 }, CARD);
    if (front) {
        add(PHOTO, person);
        // Three dark bars stand in for lines of print. They start at 0.35 of the width, right of
        // the photo's edge at 0.25, so they stay clear of the point (0.13, 0.47) where the tests
        // look for the holder's colour.
        for (double row : { 0.30, 0.45, 0.60 })
            add({ 0.35, row, 0.90, row + 0.05 }, INK);
    } else {
        add({ 0.10, 0.10, 0.90, 0.20 }, BACK_BAR);
    }
}

pdf_fixtures::Page blank_page(double w, double h)
{
    // The page has a size in points and no fills. Callers add the sides themselves, and the damage
    // test uses the page as it is for a blank one.
    pdf_fixtures::Page page;
    page.media_box = { 0, 0, w, h };
    return page;
}

// The two-page, stacked, side-by-side, wide, turned and tiny kinds hold both sides and load as a
// card. The others are refused: square for having one side, and the rest as locked, blank, far too
// small, empty, broken, oversized or absent.
enum class AbhaFile { TwoPages, StackedPage, SideBySidePng, WideSidesPng, StackedJpeg, SquarePng, TinyPng, ThumbnailPng, ClearPng, Locked, NoPages, TextAsPng, TruncatedPng, HugePng, Missing, TurnedJpeg };

// Writes a file of the kind into `dir` and returns its path.
std::filesystem::path make_abha_file(const pdf_fixtures::TempDir& dir, const std::string& name, AbhaFile kind,
    const Rgb& person = card_fixtures::PERSON_A)
{
    const std::filesystem::path path = dir / name;
    // Leaves 5% of paper on all four edges, 13 points left and right on a page 260 points wide, so
    // that the trimming has something to cut away.
    constexpr PageArea WHOLE { 0.05, 0.05, 0.95, 0.95 };
    // Draws a white picture of w x h pixels with the given sides on it; the flag with each box
    // says whether it is a front. It mirrors draw_side() in pixels but leaves out the front's dark
    // bars.
    auto picture = [&](int w, int h, std::vector<std::pair<imaging::Box, bool>> sides) {
        imaging::Image img = imaging::new_image(w, h, imaging::Mode::RGB, { 255, 255, 255 });
        // The casts drop the fraction, so 216.75 becomes 216. The colour checks go through near(),
        // whose tolerance covers such a difference.
        auto rgb = [](const Rgb& c) { return imaging::Color { std::uint8_t(c.r * 255), std::uint8_t(c.g * 255), std::uint8_t(c.b * 255) }; };
        auto fill = [&](const imaging::Box& side, const PageArea& inner, const Rgb& colour) {
            // Fractions of the side become pixel edges, rounded down. For the side { 20, 20, 640,
            // 400 }, 620 x 380, PHOTO gives left 20 + 18 = 38, top 20 + 95 = 115, right 20 + 155 =
            // 175 and bottom 20 + 273 = 293.
            int x0 = side.left + static_cast<int>(side.width() * inner.left);
            int y0 = side.top + static_cast<int>(side.height() * inner.top);
            int x1 = side.left + static_cast<int>(side.width() * inner.right);
            int y1 = side.top + static_cast<int>(side.height() * inner.bottom);
            imaging::paste(img, imaging::new_image(x1 - x0, y1 - y0, imaging::Mode::RGB, rgb(colour)), x0, y0);
        };
        for (const auto& [side, front] : sides) {
            // Pasting overwrites what is there, so the grey of the whole side has to come before
            // the photo or the bar.
            fill(side, { 0, 0, 1, 1 }, CARD);
            if (front)
                fill(side, PHOTO, person);
            else
                fill(side, { 0.10, 0.10, 0.90, 0.20 }, BACK_BAR);
        }
        return img;
    };
    // Failures in here are noted with EXPECT and not ASSERT, because gtest's ASSERT macros return
    // without a value and this function returns a path. A file that could not be written is
    // therefore reported, and the test goes on to use its path.
    switch (kind) {
    case AbhaFile::TwoPages: {
        // The third page is almost wholly dark. Should it be taken for a side, the checks for card
        // grey, photo and bar would fail, so the test also proves that the card comes from the
        // first two pages.
        pdf_fixtures::Page front = blank_page(260, 170), back = blank_page(260, 170), third = blank_page(260, 170);
        draw_side(front, WHOLE, true, person, 260, 170);
        draw_side(back, WHOLE, false, person, 260, 170);
        third.fills.push_back(card_fixtures::fill_in(WHOLE, { 0, 0, 1, 1 }, INK, 260, 170));
        pdf_fixtures::write_file(path, pdf_fixtures::build_pdf({ front, back, third }));
        break;
    }
    case AbhaFile::StackedPage: {
        pdf_fixtures::Page page = blank_page(260, 380);
        // On a page 380 points high the front covers 11.4 to 171 and the back 209 to 368.6, which
        // leaves a 38-point strip of paper between them for the split to find. Each side is 234 x
        // 159.6 points, a landscape card.
        draw_side(page, { 0.05, 0.03, 0.95, 0.45 }, true, person, 260, 380);
        draw_side(page, { 0.05, 0.55, 0.95, 0.97 }, false, person, 260, 380);
        pdf_fixtures::write_file(path, pdf_fixtures::build_pdf({ page }));
        break;
    }
    case AbhaFile::SideBySidePng:
        // The sides end at column 640 and begin again at 660, so the picture's middle, column 650,
        // falls in the paper between them and cutting the width in half touches neither side.
        EXPECT_TRUE(imaging::save_png(picture(1300, 420, { { { 20, 20, 640, 400 }, true }, { { 660, 20, 1280, 400 }, false } }), util::utf8_of(path)).ok());
        break;
    case AbhaFile::WideSidesPng:
        // Sides wider than the preview's canvas.
        EXPECT_TRUE(imaging::save_png(picture(1380, 420, { { { 20, 20, 680, 400 }, true }, { { 700, 20, 1360, 400 }, false } }), util::utf8_of(path)).ok());
        break;
    case AbhaFile::StackedJpeg:
        // Chroma444 stores colour at full resolution. With the high quality setting this keeps
        // colours from bleeding over the edges of the blocks, as the tests compare colours and ask
        // for pure white in the margin.
        EXPECT_TRUE(imaging::save_jpeg(picture(640, 820, { { { 20, 20, 620, 400 }, true }, { { 20, 420, 620, 800 }, false } }), util::utf8_of(path),
            { .quality = 92, .subsampling = imaging::Subsampling::Chroma444 }).ok());
        break;
    case AbhaFile::TurnedJpeg: {
        // The stacked card stored a quarter turn counter-clockwise, its EXIF tag (6) saying to turn
        // it back clockwise for showing.
        std::filesystem::path upright = dir / ("upright-" + name + ".png");
        // The upright picture is written beside the result as a PNG, which loses nothing, so the
        // script's JPEG is the only lossy step. The prefix and the added suffix keep the two names
        // apart.
        EXPECT_TRUE(imaging::save_png(picture(640, 820, { { { 20, 20, 620, 400 }, true }, { { 20, 420, 620, 800 }, false } }), util::utf8_of(upright)).ok());
        // Pillow's ROTATE_90 turns counter-clockwise, so the 640 x 820 picture is stored as 820 x
        // 640. A loader that ignored the tag would still find two sides next to each other, but
        // each 380 x 600 and portrait; the test's check that a side is landscape is there to catch
        // that.
        const char* script = "import sys\nfrom PIL import Image\n"
                             "im=Image.open(sys.argv[1]).convert('RGB').transpose(Image.Transpose.ROTATE_90)\n"
                             "exif=Image.Exif(); exif[274]=6\n"
                             "im.save(sys.argv[2], quality=92, subsampling=0, exif=exif.tobytes())\n";
        EXPECT_EQ(pdf_fixtures::run({ "/usr/bin/python3", "-c", script, upright.string(), path.string() }), 0);
        break;
    }
    case AbhaFile::SquarePng:
        // A single front, 300 x 300 pixels, is neither wide nor tall enough to be taken for two
        // sides, so the file can be read but gives no back.
        EXPECT_TRUE(imaging::save_png(picture(500, 500, { { { 100, 100, 400, 400 }, true } }), util::utf8_of(path)).ok());
        break;
    case AbhaFile::TinyPng:
        // Both sides, each too small to give a 40-pixel photo.
        EXPECT_TRUE(imaging::save_png(picture(400, 100, { { { 0, 0, 195, 100 }, true }, { { 205, 0, 400, 100 }, false } }), util::utf8_of(path)).ok());
        break;
    case AbhaFile::ThumbnailPng:
        // Both sides, a few dozen pixels each: a preview picture, not the card.
        EXPECT_TRUE(imaging::save_png(picture(60, 20, { { { 0, 0, 29, 20 }, true }, { { 31, 0, 60, 20 }, false } }), util::utf8_of(path)).ok());
        break;
    case AbhaFile::ClearPng:
        // Wholly transparent, its hidden pixels black: blank as it shows.
        EXPECT_TRUE(imaging::save_png(imaging::new_image(640, 820, imaging::Mode::RGBA, { 0, 0, 0, 0 }), util::utf8_of(path)).ok());
        break;
    case AbhaFile::Locked: {
        // Only a front is drawn, since the file is meant to be refused for its password before its
        // content matters.
        pdf_fixtures::Page page = blank_page(260, 380);
        draw_side(page, { 0.05, 0.03, 0.95, 0.45 }, true, person, 260, 380);
        // The PDF is first written unlocked under another name, because the encryption reads one
        // file and writes another. Only the locked one is returned to the caller.
        pdf_fixtures::write_file(dir / ("plain-" + name), pdf_fixtures::build_pdf({ page }));
        pdf_fixtures::encrypt(dir / ("plain-" + name), path, pdf_fixtures::Cipher::Aes256, PASSWORD, "owner-" + std::string(PASSWORD));
        break;
    }
    // Nothing is written, yet the path is still returned: the upload is then handed the name of a
    // file that does not exist.
    case AbhaFile::Missing:
        break;
    case AbhaFile::NoPages:
        pdf_fixtures::write_file(path, pdf_fixtures::build_pdf({}));
        break;
    case AbhaFile::TextAsPng:
        pdf_fixtures::write_file(path, "Your ABHA number is attached.\n");
        break;
    case AbhaFile::TruncatedPng: {
        EXPECT_TRUE(imaging::save_png(picture(1300, 420, { { { 20, 20, 640, 400 }, true } }), util::utf8_of(path)).ok());
        // The picture is saved whole and then cut to half its bytes. A PNG keeps its signature and
        // size at the very start, so those survive and it is the pixel data that ends too early.
        std::string bytes = pdf_fixtures::read_file(path);
        pdf_fixtures::write_file(path, bytes.substr(0, bytes.size() / 2));
        break;
    }
    case AbhaFile::HugePng: {
        // A valid header claiming 40000 x 40000 pixels over a few bytes of data.
        const char* script = "import struct,sys,zlib\n"
                             "def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
                             "ihdr=struct.pack('>IIBBBBB',40000,40000,8,2,0,0,0)\n"
                             "data=b'\\x89PNG\\r\\n\\x1a\\n'+chunk(b'IHDR',ihdr)+chunk(b'IDAT',zlib.compress(b'\\0'*1000))+chunk(b'IEND',b'')\n"
                             "open(sys.argv[1],'wb').write(data)\n";
        EXPECT_EQ(pdf_fixtures::run({ "/usr/bin/python3", "-c", script, path.string() }), 0);
        break;
    }
    }
    return path;
}

bool near(const imaging::Color& c, const Rgb& expected)
{
    // Each channel may be off by less than 30 of 255, room enough for rounding, JPEG loss and the
    // drawing of PDF pages. All three must agree, and the tests' own colours lie far enough apart
    // not to be confused.
    auto close = [](int value, double wanted) { return std::abs(value - wanted * 255) < 30; };
    return close(c.r, expected.r) && close(c.g, expected.g) && close(c.b, expected.b);
}

class AbhaWorkspaceTest : public TkTest {
protected:
    // Builds the workspace in a new frame and runs the pending events, so that sizes can be
    // measured on return. Without an argument all the services are empty, which is how the tests
    // get a workspace that has no enhancer and no print sheets.
    AbhaWorkspace& open(CardServices services = {})
    {
        m_frame = tk::Frame(host(), { { "-bg", "#0f172a" }, { "-width", 900 }, { "-height", 640 } });
        m_frame.pack({ { "-fill", "both" }, { "-expand", 1 } });
        // The workspace is given the fixture's own queue and a callback that counts in
        // `refreshes`, so a test can see both what was queued and whether the surrounding window
        // was told.
        AbhaWorkspace* workspace = tk::open_window<AbhaWorkspace>(m_frame, host().as<tk::Toplevel>(), queue, [this] { ++refreshes; }, std::move(services));
        EXPECT_NE(workspace, nullptr);
        pump();
        return *workspace;
    }
    void upload(const AbhaWorkspace& workspace, const std::filesystem::path& path)
    {
        // The answer must be set before the button is pressed, because the file dialog opens
        // during the press and takes its reply from there.
        dialogs().answer_file(path.string());
        press(workspace.window(), "📥 Upload ABHA File");
        pump();
    }
    // Picks the message boxes out of the recorded calls, leaving the file dialogs aside. The
    // record grows until it is cleared, so tests that count messages call dialogs().clear() first.
    std::vector<DialogCall> messages() { return message_boxes(dialogs().calls()); }

    pdf_fixtures::TempDir m_dir;
    tk::Frame m_frame;
    kestrolane::PrintQueue queue;
    int refreshes = 0;
};

TEST_F(AbhaWorkspaceTest, AFreshWorkspaceShowsItsControlsAndAnswersEveryActionWithWait)
{
    AbhaWorkspace& workspace = open();
    const tk::Widget& top = workspace.window();
    for (const char* text : { "🏥 ABHA Card", "✨ PRO Photo Enhance", "📥 Upload ABHA File", "No file loaded", "✨ HD Photo / Face Fix",
             "➕ Add to Print Queue", "🖨️ Quick Print (A4)", "🖼️ 4x6 Photo Print", "Front Preview (ABHA Card)", "Back Preview (ABHA Instructions)" })
        EXPECT_FALSE(find_by_text(top, text).empty()) << text;
    EXPECT_EQ(workspace.file_label().cget("-fg"), "#94a3b8");
    // The workspace offers no accessor for its left column, so the column is found as the parent
    // of the file label, and further down the cards' area as the parent of the column.
    std::string column = tk::call_text({ "winfo", "parent", workspace.file_label().path() });
    EXPECT_EQ(tk::call_int({ "winfo", "width", column }), 220);
    // The workspace's frame fills the frame it was given; the cards' area fills it less 5 px at the
    // sides and 2 px at the bottom.
    auto box = [](const std::string& path) {
        return std::vector<int> { tk::call_int({ "winfo", "x", path }), tk::call_int({ "winfo", "y", path }), tk::call_int({ "winfo", "width", path }),
            tk::call_int({ "winfo", "height", path }) };
    };
    // A window larger than the workspace asks for, as the main window is: the frame it is given
    // then outgrows what it holds.
    tk::call({ "wm", "geometry", host().path(), "1300x900" });
    // The new window size reaches the frames only once the events have run; measured earlier, the
    // old sizes would be read.
    pump();
    const std::vector<int> given = box(m_frame.path()), own = box(top.path());
    // Guards the check after it: only if the frame is taller than the workspace asks for does an
    // equal height prove that the workspace stretches to fill it.
    EXPECT_GT(given[3], tk::call_int({ "winfo", "reqheight", top.path() }));
    EXPECT_EQ(own, (std::vector<int> { 0, 0, given[2], given[3] }));
    const std::vector<int> content = box(tk::call_text({ "winfo", "parent", column }));
    EXPECT_EQ(content[0], 5);
    EXPECT_EQ(content[2], given[2] - 10);
    // Top edge plus height is the bottom edge, which has to stop 2 px short of the frame's. This
    // holds whatever the height of the header above.
    EXPECT_EQ(content[1] + content[3], given[3] - 2);
    EXPECT_EQ(tk::call_int({ "font", "actual", workspace.file_label().cget("-font"), "-size" }), 8);
    // The column's action buttons stand 4 px above and below each.
    const std::vector<int> queue_button = box(find_by_text(top, "➕ Add to Print Queue").path());
    EXPECT_EQ(box(find_by_text(top, "🖨️ Quick Print (A4)").path())[1], queue_button[1] + queue_button[3] + 8);
    for (const tk::Canvas* canvas : { &workspace.front_canvas(), &workspace.back_canvas() }) {
        EXPECT_EQ(canvas->cget("-width"), "360");
        EXPECT_EQ(canvas->cget("-height"), "220");
        EXPECT_TRUE(canvas->find_all().empty());
    }
    // The queue is filled up front so that two refusals would fit the queue button. It must still
    // answer "Wait" and not that the queue is full, which shows that the missing file is checked
    // first.
    queue.resize(kestrolane::PRINT_QUEUE_CAPACITY);
    dialogs().clear();
    for (const char* button : { "✨ PRO Photo Enhance", "✨ HD Photo / Face Fix", "➕ Add to Print Queue", "🖨️ Quick Print (A4)", "🖼️ 4x6 Photo Print" })
        press(top, button);
    pump();
    ASSERT_EQ(messages().size(), 5u);
    for (const DialogCall& call : messages()) {
        EXPECT_EQ(call.kind, DialogKind::Warning);
        EXPECT_EQ(call.title, "Wait");
        EXPECT_EQ(call.text, "Please Upload ABHA file first!");
    }
    // A refused action must not announce a change either, so the callback has not run once.
    EXPECT_EQ(refreshes, 0);
    EXPECT_FALSE(workspace.face_crop_box());
}

TEST_F(AbhaWorkspaceTest, EachKindOfFileGivesAFrontAndABackTrimmedOfThePaper)
{
    struct Case {
        const char* name;
        AbhaFile kind;
        bool wider_than_canvas = false; // than its 36:22
    };
    // The names matter as well as the kinds: they cover an upper-case extension, both spellings of
    // the JPEG one, and names too long for the label.
    const Case cases[] = {
        { "ABHA_two_pages.PDF", AbhaFile::TwoPages },
        { "ABHA_one_page_card_of_RAVI_KUMAR_1990.pdf", AbhaFile::StackedPage },
        { "abha_side_by_side.png", AbhaFile::SideBySidePng },
        { "abha_wide_sides.png", AbhaFile::WideSidesPng, true },
        { "abha_stacked.jpg", AbhaFile::StackedJpeg },
        { "abha_photographed_sideways.jpeg", AbhaFile::TurnedJpeg },
    };
    // One workspace takes all the files in turn, so each upload also has to replace what the one
    // before it left behind.
    AbhaWorkspace& workspace = open();
    const Rgb* person = &card_fixtures::PERSON_A;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every file shows another holder than the one before, so a card left over would show.
        person = person == &card_fixtures::PERSON_A ? &card_fixtures::PERSON_B : &card_fixtures::PERSON_A;
        std::filesystem::path path = make_abha_file(m_dir, c.name, c.kind, *person);
        dialogs().clear();
        upload(workspace, path);
        ASSERT_TRUE(messages().empty()) << messages().front().title << ": " << messages().front().text;
        ASSERT_NE(workspace.img_front_raw(), nullptr);
        const imaging::Image& front = *workspace.img_front_raw();
        const imaging::Image& back = *workspace.img_back_raw();
        for (const imaging::Image* side : { &front, &back }) {
            EXPECT_EQ(side->mode(), imaging::Mode::RGB);
            // Trimmed: a thin white margin, then the card at once.
            EXPECT_EQ(*imaging::read_pixel(*side, 0, side->height() / 2), (imaging::Color { 255, 255, 255 }));
            EXPECT_TRUE(near(*imaging::read_pixel(*side, 8, side->height() / 2), CARD));
            EXPECT_GT(side->width(), side->height()) << "a card side is landscape";
        }
        // The point (0.13, 0.47) lies inside PHOTO, which spans 0.03 to 0.25 across and 0.25 to
        // 0.72 down. The back has plain card there, so swapped sides would fail here and at the
        // bar below.
        EXPECT_TRUE(near(colour_at(front, 0.13, 0.47), *person)) << "the photo is on the front";
        EXPECT_TRUE(near(colour_at(back, 0.5, 0.15), BACK_BAR)) << "the bar is on the back";
        EXPECT_EQ(workspace.original_front()->width(), front.width());
        // The label shows at most 28 characters: abha_photographed_sideways.jpeg has 31 and
        // appears as abha_photographed_sideways.j.
        EXPECT_EQ(workspace.file_label().cget("-text"), utf8::first(path.filename().string(), 28));
        EXPECT_EQ(workspace.file_label().cget("-fg"), "#e2e8f0");
        EXPECT_EQ(*workspace.uploaded_file(), path);
        for (const tk::Canvas* canvas : { &workspace.front_canvas(), &workspace.back_canvas() }) {
            auto items = canvas_items(*canvas);
            // Exactly one item, so the picture of the previous file has been removed and not
            // merely covered. It is centred at 180, 110, half of 360 x 220, and carries the dark
            // surround in its own pixels.
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(items[0].coords, (std::vector<double> { 180, 110 }));
            EXPECT_EQ(tk::call_int({ "image", "width", items[0].image }), 360);
            EXPECT_EQ(tk::call_int({ "image", "height", items[0].image }), 220);
            EXPECT_EQ(tk::call_text({ items[0].image, "get", 0, 0 }), "30 41 59");
            // The side fills the canvas less 5 px each way: its height, or its width when it is wider.
            auto at = [&](int along) {
                // Reads along the middle of the picture in the direction that limits the scaling.
                // The room is 350 x 210, a ratio of 1.67: a side of 626 x 386 (1.62) is held by
                // its height, one of 666 x 386 (1.73) by its width.
                return c.wider_than_canvas ? tk::call_text({ items[0].image, "get", along, 110 }) : tk::call_text({ items[0].image, "get", 180, along });
            };
            // With end = 220, rows 0 to 4 are surround, 5 to 214 the card and 215 to 219 surround
            // again. The four reads below sit on either side of these two borders.
            const int end = c.wider_than_canvas ? 360 : 220;
            EXPECT_EQ(at(4), "30 41 59");
            EXPECT_NE(at(5), "30 41 59");
            EXPECT_NE(at(end - 6), "30 41 59");
            EXPECT_EQ(at(end - 5), "30 41 59");
        }
    }
    // Tk names the toplevel itself here when no widget inside it holds the focus, so the uploads
    // have not left it on a button or another control.
    EXPECT_EQ(tk::call_text({ "focus", "-lastfor", host().path() }), host().path());
    save_screenshot(host(), "abha_workspace_loaded");
}

TEST_F(AbhaWorkspaceTest, FilesThatGiveNoCardLeaveTheShownCardAndSayWhy)
{
    AbhaWorkspace& workspace = open();
    // A good card is loaded first, since the point of the test is that a refused file leaves it in
    // place.
    upload(workspace, make_abha_file(m_dir, "first.pdf", AbhaFile::TwoPages));
    ASSERT_NE(workspace.img_front_raw(), nullptr);
    const int width = workspace.img_front_raw()->width();
    struct Case {
        const char* name;
        AbhaFile kind;
        DialogKind box;
        const char* title;
        const char* text; // how the text begins
    };
    // The square picture gets a warning, because it could be read and only lacks a second side;
    // the rest are errors. The thumbnail fails at a later step, after loading, and so its text
    // begins differently.
    const Case cases[] = {
        { "square.png", AbhaFile::SquarePng, DialogKind::Warning, "ABHA File", "Front and Back sides could not be detected separately." },
        { "locked.pdf", AbhaFile::Locked, DialogKind::Error, "Error", "Failed to load ABHA file:\n" },
        { "clear.png", AbhaFile::ClearPng, DialogKind::Error, "Error", "Failed to load ABHA file:\nThe picture is blank. The file may be damaged or not fully downloaded." },
        { "thumbnail.png", AbhaFile::ThumbnailPng, DialogKind::Error, "Error", "ABHA Processing failed:\nThe card's front is only " },
        { "empty.pdf", AbhaFile::NoPages, DialogKind::Error, "Error", "Failed to load ABHA file:\nPDF does not contain any page." },
        { "letter.png", AbhaFile::TextAsPng, DialogKind::Error, "Error", "Failed to load ABHA file:\n" },
        { "cut_short.png", AbhaFile::TruncatedPng, DialogKind::Error, "Error", "Failed to load ABHA file:\n" },
        { "huge.png", AbhaFile::HugePng, DialogKind::Error, "Error", "Failed to load ABHA file:\n" },
        { "missing.jpg", AbhaFile::Missing, DialogKind::Error, "Error", "Failed to load ABHA file:\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::path path = make_abha_file(m_dir, c.name, c.kind);
        dialogs().clear();
        upload(workspace, path);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].kind, c.box);
        EXPECT_EQ(messages()[0].title, c.title);
        EXPECT_TRUE(messages()[0].text.starts_with(c.text)) << messages()[0].text;
        EXPECT_EQ(workspace.img_front_raw()->width(), width);
        // The label still names the file of the card shown, never the file that gave none.
        EXPECT_EQ(workspace.file_label().cget("-text"), "first.pdf");
        ASSERT_TRUE(workspace.uploaded_file().has_value());
        EXPECT_EQ(workspace.uploaded_file()->filename(), "first.pdf");
    }
    // Cancelling the dialog changes nothing.
    dialogs().clear();
    // A cancelled dialog must be silent: no message, and the label keeps the name of the card on
    // show.
    dialogs().answer_cancel();
    press(workspace.window(), "📥 Upload ABHA File");
    pump();
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(workspace.file_label().cget("-text"), "first.pdf");
}

// A damaged ABHA file never becomes a white card: each is refused with its reason, and the card shown
// before is what the queue still receives.
TEST_F(AbhaWorkspaceTest, DamagedFilesAreRefusedByNameAndNeverReachTheQueue)
{
    using namespace pdf_fixtures::damage;
    AbhaWorkspace& workspace = open();
    const std::filesystem::path good = make_abha_file(m_dir, "good.pdf", AbhaFile::TwoPages);
    // The good file is held in memory as bytes, and so is its locked twin, so that each case can
    // damage a fresh copy of its own.
    const std::string card = pdf_fixtures::read_file(good);
    pdf_fixtures::encrypt(good, m_dir / "locked.pdf", pdf_fixtures::Cipher::Aes256, PASSWORD, "owner-" + std::string(PASSWORD));
    const std::string locked = pdf_fixtures::read_file(m_dir / "locked.pdf");
    // A sound front is needed for the last case, where only the second page is blank: the message
    // then has to name page 2 and not page 1.
    pdf_fixtures::Page front = blank_page(260, 170);
    draw_side(front, { 0.05, 0.05, 0.95, 0.95 }, true, card_fixtures::PERSON_A, 260, 170);

    // A file cut short fails to open or fails at its page, as the cut falls.
    const std::string cut_short = "Failed to load ABHA file:\nThe file ";
    const std::string unreadable = "Failed to load ABHA file:\nThe file is damaged or incomplete: page 1 could not be read (";
    struct Case {
        const char* what;
        std::string bytes;
        std::string text; // how the text begins
    };
    // The broken stream swaps the fill operator "f" for a stray brace. Both strings are six
    // characters long, so the lengths and offsets in the file stay true and the page's content is
    // the only thing wrong with it.
    const Case cases[] = {
        { "the first 200 bytes", cut(card, 200), cut_short },
        { "half of an AES-256 file", cut_at(locked, 0.5), cut_short },
        { "a third of an AES-256 file", cut_at(locked, 1.0 / 3), cut_short },
        { "an AES-256 file without its /Encrypt entry", without_encrypt(locked), unreadable },
        { "a page tree pointing at no page", without_page_object(card), unreadable },
        { "a broken content stream", replaced(card, " re f\n", " re }\n"), unreadable },
        { "a blank page", pdf_fixtures::build_pdf({ blank_page(260, 170) }),
            "Failed to load ABHA file:\nNo card was found on page 1. The file may be damaged or not fully downloaded." },
        { "a blank back page", pdf_fixtures::build_pdf({ front, blank_page(260, 170) }),
            "Failed to load ABHA file:\nNo card was found on page 2. The file may be damaged or not fully downloaded." },
    };
    upload(workspace, good);
    ASSERT_NE(workspace.img_front_raw(), nullptr);
    // Copies are taken because the accessors point at the workspace's own pictures, which an
    // upload may replace; compared through those pointers alone, a changed card would only be
    // compared with itself.
    const kestrolane::CardPair shown { workspace.img_front_raw()->copy(), workspace.img_back_raw()->copy() };
    auto same = [](const imaging::Image& a, const imaging::Image& b) {
        // The dimensions are compared first, as std::equal reads as many bytes from the second
        // picture as the first one has.
        return a.width() == b.width() && a.height() == b.height() && std::equal(a.data(), a.data() + a.byte_size(), b.data());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pdf_fixtures::write_file(m_dir / "damaged.pdf", c.bytes);
        dialogs().clear();
        upload(workspace, m_dir / "damaged.pdf");
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].kind, DialogKind::Error);
        EXPECT_EQ(messages()[0].title, "Error");
        EXPECT_TRUE(messages()[0].text.starts_with(c.text)) << messages()[0].text;
        // The prefix for the files cut short ends at "The file ", so this makes sure that their
        // message, too, tells the user about damage.
        EXPECT_NE(messages()[0].text.find("damaged"), std::string::npos) << messages()[0].text;
        ASSERT_NE(workspace.img_front_raw(), nullptr);
        EXPECT_TRUE(same(*workspace.img_front_raw(), shown.front));
        EXPECT_TRUE(same(*workspace.img_back_raw(), shown.back));
    }
    dialogs().clear();
    // One press after all the refusals gives a queue of one: no damaged file slipped in, and the
    // entry matches the copies byte for byte.
    press(workspace.window(), "➕ Add to Print Queue");
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_TRUE(same(queue[0].front, shown.front));
    EXPECT_TRUE(same(queue[0].back, shown.back));
}

TEST_F(AbhaWorkspaceTest, ThePhotoFixFitsThePhotoIntoItsFixedBoxAndKeepsTheBox)
{
    imaging::Size asked {};
    CardServices::ApplyFace apply;
    CardServices services;
    services.face_enhancer = [&](const tk::Widget&, const imaging::Image& face, imaging::Size target, CardServices::ApplyFace callback) {
        EXPECT_EQ(face.width(), target.width);
        asked = target;
        apply = std::move(callback);
    };
    AbhaWorkspace& workspace = open(std::move(services));
    upload(workspace, make_abha_file(m_dir, "card.png", AbhaFile::SideBySidePng));
    ASSERT_NE(workspace.img_front_raw(), nullptr);
    const int w = workspace.img_front_raw()->width();
    const int h = workspace.img_front_raw()->height();
    press(workspace.window(), "✨ HD Photo / Face Fix");
    ASSERT_TRUE(apply);
    // Each edge is rounded down by itself. A front of 626 x 386 gives left 31, top 119, right 128
    // and bottom 239, a box of 97 x 120. Right and bottom lie just outside it, hence the "- 1" in
    // the reads below.
    const imaging::Box expected { int(w * 0.05), int(h * 0.31), int(w * 0.205), int(h * 0.62) };
    EXPECT_EQ(workspace.face_crop_box(), expected);
    EXPECT_EQ(asked, (imaging::Size { expected.width(), expected.height() }));

    // A photo twice as wide as the box: its middle, scaled to the box, lands in the box alone.
    imaging::Image enhanced = imaging::new_image(expected.width() * 2, expected.height(), imaging::Mode::RGB, { 250, 200, 0 });
    imaging::paste(enhanced, imaging::new_image(expected.width() / 2, expected.height(), imaging::Mode::RGB, { 0, 0, 255 }), 0, 0);
    apply(std::move(enhanced));
    pump();
    const imaging::Image& front = *workspace.img_front_raw();
    EXPECT_EQ(*imaging::read_pixel(front, expected.left, expected.top), (imaging::Color { 250, 200, 0 }));
    EXPECT_EQ(*imaging::read_pixel(front, expected.right - 1, expected.bottom - 1), (imaging::Color { 250, 200, 0 }));
    // This is the first row below the box. The drawn photo reaches past the box on all sides, so
    // the holder's old colour must still be there.
    EXPECT_TRUE(near(*imaging::read_pixel(front, expected.left, expected.bottom), card_fixtures::PERSON_A));
    EXPECT_TRUE(near(colour_at(*workspace.original_front(), 0.13, 0.47), card_fixtures::PERSON_A)) << "the loaded front is kept";
    EXPECT_EQ(workspace.face_crop_box(), expected);

    // Its middle, not either end: a photo twice as wide with other colours at its ends, then one
    // twice as tall.
    const imaging::Color FACE { 250, 200, 0 }, ONE_END { 0, 0, 255 }, OTHER_END { 0, 160, 0 };
    // With a box of 97 x 120 the wide photo's end colours cover columns 0 to 47 and 146 to 193,
    // and the tall one's rows 0 to 59 and 180 to 239. Only a cut from the middle leaves both out.
    const int bw = expected.width(), bh = expected.height();
    imaging::Image wide = imaging::new_image(bw * 2, bh, imaging::Mode::RGB, FACE);
    imaging::paste(wide, imaging::new_image(bw / 2, bh, imaging::Mode::RGB, ONE_END), 0, 0);
    imaging::paste(wide, imaging::new_image(bw / 2, bh, imaging::Mode::RGB, OTHER_END), bw * 2 - bw / 2, 0);
    imaging::Image tall = imaging::new_image(bw, bh * 2, imaging::Mode::RGB, FACE);
    imaging::paste(tall, imaging::new_image(bw, bh / 2, imaging::Mode::RGB, ONE_END), 0, 0);
    imaging::paste(tall, imaging::new_image(bw, bh / 2, imaging::Mode::RGB, OTHER_END), 0, bh * 2 - bh / 2);
    for (imaging::Image* photo : { &wide, &tall }) {
        SCOPED_TRACE(photo == &wide ? "wide" : "tall");
        // The callback from the single press is called again here for a second and a third photo,
        // so it must stay usable and go on filling the same box.
        apply(std::move(*photo));
        pump();
        EXPECT_EQ(*imaging::read_pixel(*workspace.img_front_raw(), expected.left, expected.top), FACE);
        EXPECT_EQ(*imaging::read_pixel(*workspace.img_front_raw(), expected.right - 1, expected.bottom - 1), FACE);
    }

    // The "PRO" button does the same, and a new card forgets the box.
    press(workspace.window(), "✨ PRO Photo Enhance");
    EXPECT_EQ(workspace.face_crop_box(), expected);
    dialogs().clear();
    // The front comes out 198 pixels wide, and the box runs from int(9.9) = 9 to int(40.59) = 40:
    // 31 pixels, short of the 40 needed.
    upload(workspace, make_abha_file(m_dir, "tiny.png", AbhaFile::TinyPng));
    EXPECT_FALSE(workspace.face_crop_box());
    press(workspace.window(), "✨ HD Photo / Face Fix");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Photo");
    EXPECT_EQ(messages()[0].text, "Passport photo area is too small.");
    // The box is set even though the photo was refused, so having a box does not mean that a photo
    // was enhanced.
    EXPECT_TRUE(workspace.face_crop_box());
}

TEST_F(AbhaWorkspaceTest, MissingServicesAndFailingSheetsAreReportedByTheirActions)
{
    // Opened without services: each button has to name what it lacks and not call an empty
    // function. The messages come in the order of the presses, which the indices below rely on.
    AbhaWorkspace& bare = open();
    upload(bare, make_abha_file(m_dir, "card.png", AbhaFile::SideBySidePng));
    dialogs().clear();
    for (const char* button : { "✨ HD Photo / Face Fix", "🖨️ Quick Print (A4)", "🖼️ 4x6 Photo Print" })
        press(bare.window(), button);
    pump();
    ASSERT_EQ(messages().size(), 3u);
    EXPECT_EQ(messages()[0].title, "Error");
    EXPECT_EQ(messages()[0].text, "photo_enhancer module is missing!");
    for (int i : { 1, 2 }) {
        EXPECT_EQ(messages()[i].title, "Module Missing");
        EXPECT_EQ(messages()[i].text, "Print Studio module is not loaded.");
    }
    // The first workspace goes before the second is opened, since open() puts a new frame into
    // m_frame. `bare` is not used after this.
    m_frame.destroy();
    pump();

    CardServices failing;
    // These services throw at once. The workspace has to catch that itself and put the exception's
    // text after its own wording, as the exact messages below require.
    failing.a4_single = [](const tk::Widget&, const kestrolane::CardPair&, const std::string&) { throw std::runtime_error("no paper size"); };
    failing.photo_4x6 = failing.a4_single;
    failing.face_enhancer = [](const tk::Widget&, const imaging::Image&, imaging::Size, CardServices::ApplyFace) { throw std::runtime_error("no window"); };
    AbhaWorkspace& workspace = open(std::move(failing));
    upload(workspace, make_abha_file(m_dir, "card.png", AbhaFile::SideBySidePng));
    dialogs().clear();
    for (const char* button : { "✨ HD Photo / Face Fix", "🖨️ Quick Print (A4)", "🖼️ 4x6 Photo Print" })
        press(workspace.window(), button);
    pump();
    ASSERT_EQ(messages().size(), 3u);
    EXPECT_EQ(messages()[0].title, "Enhancer Error");
    EXPECT_EQ(messages()[0].text, "Unable to open Photo Enhancer:\nno window");
    EXPECT_EQ(messages()[1].title, "Print Error");
    EXPECT_EQ(messages()[1].text, "Unable to open A4 Print Studio:\nno paper size");
    EXPECT_EQ(messages()[2].text, "Unable to open 4x6 Print Studio:\nno paper size");
}

using AbhaRoad = MainWindowTest;

TEST_F(AbhaRoad, FromTheSidebarToAFullQueueAndBothSingleCardSheets)
{
    press(m_top, "🏥 ABHA Card");
    pump();
    ASSERT_FALSE(find_by_text(m_master->workspace(), "📥 Upload ABHA File").empty()) << "the ABHA workspace did not open";
    dialogs().clear();
    dialogs().answer_file(make_abha_file(m_dir, "ABHA_RAVI.pdf", AbhaFile::StackedPage).string());
    press(m_master->workspace(), "📥 Upload ABHA File");
    pump();
    ASSERT_TRUE(message_boxes(dialogs().calls()).empty()) << message_boxes(dialogs().calls()).front().text;
    EXPECT_FALSE(find_by_text(m_master->workspace(), "ABHA_RAVI.pdf").empty());
    save_screenshot(m_top, "abha_road_workspace");

    // Held by reference, so the sizes read below are those of the live queue after each press.
    const kestrolane::PrintQueue& shared = m_master->shared_print_queue();
    // The same card is added five times, and duplicates are accepted. Each round checks the queue,
    // the message and the main window's counter, the last of which shows that the window hears of
    // the change.
    for (std::size_t count = 1; count <= 5; ++count) {
        dialogs().clear();
        press(m_master->workspace(), "➕ Add to Print Queue");
        pump();
        ASSERT_EQ(shared.size(), count);
        ASSERT_EQ(message_boxes(dialogs().calls()).size(), 1u);
        EXPECT_EQ(message_boxes(dialogs().calls())[0].text, "ABHA card added to Queue! (" + std::to_string(count) + "/5)");
        EXPECT_FALSE(find_by_text(m_top, "🗂️ PRINT QUEUE: " + std::to_string(count) + "/5").empty());
    }
    EXPECT_TRUE(near(colour_at(shared[0].front, 0.13, 0.47), card_fixtures::PERSON_A));
    EXPECT_TRUE(near(colour_at(shared[0].back, 0.5, 0.15), BACK_BAR));
    dialogs().clear();
    // The sixth press has to be turned down with a message of its own, leaving the five entries as
    // they were.
    press(m_master->workspace(), "➕ Add to Print Queue");
    pump();
    ASSERT_EQ(message_boxes(dialogs().calls()).size(), 1u);
    EXPECT_EQ(message_boxes(dialogs().calls())[0].title, "Queue Full");
    EXPECT_EQ(shared.size(), 5u);

    // The print sheets open also with a full queue, and leave it alone.
    for (auto [button, title] : { std::pair { "🖨️ Quick Print (A4)", "Kestrolane - Single Quick Print" },
             { "🖼️ 4x6 Photo Print", "Kestrolane - 4x6 Photo Paper Print" } }) {
        dialogs().clear();
        press(m_master->workspace(), button);
        pump();
        tk::Toplevel sheet = window_titled(title);
        // If no sheet with that title appeared, the failure also prints the text of the last
        // dialog, which is where a failed opening would have given its reason.
        ASSERT_FALSE(sheet.empty()) << title << (dialogs().calls().empty() ? "" : ": " + dialogs().calls().back().text);
        // Each sheet is closed before the next button is pressed, so the second one opens with the
        // first out of the way.
        sheet.destroy();
        pump();
    }
    EXPECT_EQ(shared.size(), 5u);
}

} // namespace
