/*
 * Arranges pairs of card sides as strips down an A4 page with dashed cut lines, shows them in a
 * preview window and prints them. A4Page holds the full-size layout and can draw any band of its
 * rows, so compose_a4_page and a4_print_page share one way of drawing. The window does not use
 * A4Page for its preview: render_layout makes scaled strips from the same start values and
 * a4_cut_lines. A press on the print button lays the page out anew from the cards and passes the
 * result to hand_to_engine.
 */
#include "print_studio/a4_print_preview_studio.hpp"

#include "imaging/geometry.hpp"
#include "platform/shell.hpp"
#include "print_studio/config_reader.hpp"
#include "print_studio/print_sheet_frame.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"
#include "util/log.hpp"
#include "util/worker_pool.hpp"

#include <cmath>
#include <new>
#include <optional>

namespace kestrolane {
namespace {

// The page layout at 600 dpi; the preview takes each value divided by its divisor.
constexpr int LAYOUT_W = 4370; // length of the horizontal cut lines (a strip is 8 px wider)
constexpr int START_X = 220;
constexpr int START_Y = 8;
// The printed page takes this value and the preview's canvas the text below; change both together.
constexpr imaging::Color CUT_COLOR { 0x99, 0x99, 0x99, 255 };
constexpr const char* CUT_COLOR_TEXT = "#999999";

// At scale 11.5 the line length 4370 becomes 380, START_X 220 becomes 19 and START_Y 8 becomes 0.
int floor_div(int n, double s) { return static_cast<int>(std::floor(n / s)); }

// Cards beyond one page's worth stay in the queue but are neither shown nor printed; an empty
// queue gives 0.
std::size_t pairs_placed(const PrintQueue& cards) { return std::min<std::size_t>(cards.size(), PAIRS_PER_PAGE); }

} // namespace

// Gives the window's size and the divisor from page pixels to preview pixels, so a larger scale
// means a smaller preview. The limits are inclusive: a screen 768 high gets 800 by 600, one of 769
// gets 900 by 650. Single mode ignores the screen.
A4SheetSize a4_sheet_size(SheetMode mode, int screen_h)
{
    if (mode == SheetMode::Single)
        return { 750, 520, 14 };
    if (screen_h <= 768)
        return { 800, 600, 13.5 };
    if (screen_h <= 900)
        return { 900, 650, 12.5 };
    return { 950, 700, 11.5 };
}

tk::ScreenPoint a4_sheet_position(SheetMode mode, int screen_width, int screen_height)
{
    const A4SheetSize size = a4_sheet_size(mode, screen_height);
    return sheet_window_position(screen_width, screen_height, size.width, size.height);
}

// Gives one horizontal line above the first strip and one below each strip, then three verticals:
// left, middle and right. Scale 11.5 with heights 50 and 50 gives rows 0, 50 and 100 from x 19 to
// 399, and verticals at 19, 209 and 399 from row 0 to 100, if last_row is no less than 100.
std::vector<CutLine> a4_cut_lines(double scale, const std::vector<int>& strip_heights, int last_row)
{
    int strip_w = floor_div(LAYOUT_W, scale), start_x = floor_div(START_X, scale), start_y = floor_div(START_Y, scale);
    std::vector<CutLine> lines;
    int y = start_y;
    auto horizontal = [&](int at) {
        // A line that would fall below the page or preview is moved up to its last usable row
        // instead of being lost.
        at = std::min(at, last_row);
        lines.push_back({ start_x, at, start_x + strip_w, at });
    };
    horizontal(y);
    for (int height : strip_heights) {
        y += height;
        horizontal(y);
    }
    // Held to the same limit as the horizontals, so the verticals end on the lowest of them.
    int bottom = std::min(y, last_row);
    for (int x : { start_x, start_x + strip_w / 2, start_x + strip_w })
        lines.push_back({ x, start_y, x, bottom });
    return lines;
}

// All or nothing: the first pair that cannot be placed fails the page, and the message counts
// cards from 1. The preview differs, as render_layout leaves such a pair out and goes on.
util::Result<A4Page> A4Page::lay_out(const PrintQueue& cards, SheetMode mode, std::string_view card_type)
{
    using Laid = util::Result<A4Page>;
    std::size_t n = pairs_placed(cards);
    int strip_h = strip_geometry(1).strip_h;
    A4Page page;
    try {
        page.m_strips.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Strips follow one another without a gap: the third, with i = 2, starts at row 8 + 2
            // * strip_h.
            auto strip = PlacedStrip::place(cards[i].front, cards[i].back, START_X, START_Y + static_cast<int>(i) * strip_h, 1, mode, card_type);
            if (!strip)
                return Laid::failure("Card " + std::to_string(i + 1) + ": " + strip.message());
            page.m_strips.push_back(std::move(*strip));
        }
    } catch (const std::bad_alloc&) {
        return Laid::failure("Not enough memory for the card strip.");
    }
    // The lowest row a 3-px line can be centred on and still show whole.
    page.m_cut_lines = a4_cut_lines(1, std::vector<int>(n, strip_h), A4_H_PX - 1 - CUT_LINE_WIDTH_PX / 2);
    return page;
}

// `first_row` is the page row that lies on the band's row 0; a whole page is one band starting at
// row 0.
void A4Page::draw(imaging::Image& band, int first_row) const
{
    // Resampling the sides is most of the work. Each strip covers rows of its own, so strips on one
    // band are drawn at once without a lock: the five of a whole page on five threads, the one or
    // two of a thin band on the thread that draws the band.
    std::vector<const PlacedStrip*> shown;
    // A strip's bottom is the row after its last. For a band of rows 100 to 199, a strip with
    // bottom 100 or top 200 is left out.
    for (const PlacedStrip& strip : m_strips)
        if (strip.bottom() > first_row && strip.top() < first_row + band.height())
            shown.push_back(&strip);
    util::parallel_for(static_cast<int>(shown.size()), [&](int i) { shown[static_cast<std::size_t>(i)]->draw(band, first_row); });
    // Drawn after the strips so that the lines lie over them. Each line is shifted by the band's
    // start, so page row 1000 is row 100 of a band that starts at 900; lines off the band are
    // passed on too, with rows outside it.
    for (const CutLine& line : m_cut_lines)
        draw_dashed_line(band, line.x1, line.y1 - first_row, line.x2, line.y2 - first_row, CUT_DASH_PX, CUT_COLOR, CUT_LINE_WIDTH_PX);
}

// The drawing function holds a share of the page, so the layout lives as long as the source that
// draws from it.
imaging::BandSource A4Page::bands(std::shared_ptr<const A4Page> page, std::shared_ptr<imaging::BandBuffers> buffers)
{
    return { .width = A4_W_PX,
        .height = A4_H_PX,
        .mode = imaging::Mode::RGB,
        .draw = [page](imaging::Image& band, int first_row) {
            page->draw(band, first_row);
            return util::Status();
        },
        .buffers = std::move(buffers) };
}

// A `blank` of the right size and mode is drawn on as it is, without being cleared, so it must
// come in white. Any other is replaced.
util::Result<imaging::Image> compose_a4_page(const PrintQueue& cards, SheetMode mode, std::string_view card_type, imaging::Image blank)
{
    using Page = util::Result<imaging::Image>;
    // Laid out first, so a card that cannot be placed fails before a page is allocated.
    util::Result<A4Page> layout = A4Page::lay_out(cards, mode, card_type);
    if (!layout)
        return layout.error();
    Page page = Page::failure("Not enough memory for the page.");
    try {
        if (blank.width() == A4_W_PX && blank.height() == A4_H_PX && blank.mode() == imaging::Mode::RGB) {
            page = std::move(blank);
        } else {
            // Frees an unsuitable image before the new one is allocated, so that the two are not
            // in memory together.
            blank = imaging::Image();
            page = imaging::new_image(A4_W_PX, A4_H_PX, imaging::Mode::RGB, imaging::kWhite);
        }
        layout->draw(*page, 0);
    } catch (const std::bad_alloc&) {
        return Page::failure("Not enough memory for the page.");
    }
    return page;
}

// Nothing is drawn here. Layout errors are returned at once, while the drawing happens when the
// bands of the returned page are asked for.
util::Result<PrintPage> a4_print_page(const PrintQueue& cards, SheetMode mode, std::string_view card_type, imaging::Image blank,
    std::shared_ptr<imaging::BandBuffers> band_buffers)
{
    util::Result<A4Page> layout = A4Page::lay_out(cards, mode, card_type);
    if (!layout)
        return layout.error();
    try {
        return PrintPage(A4Page::bands(std::make_shared<const A4Page>(std::move(*layout)), std::move(band_buffers)), std::move(blank));
    } catch (const std::bad_alloc&) {
        return util::Result<PrintPage>::failure("Not enough memory for the page.");
    }
}

// For cards that belong to this window alone. Without a queue owner, closing the window clears no
// queue, in Multi mode either.
A4PrintPreviewStudio::A4PrintPreviewStudio(const tk::Widget& parent_root, SheetMode mode, PrintQueue cards, std::string card_type, PrintHost host)
    : A4PrintPreviewStudio(parent_root, mode, nullptr, std::move(cards), std::move(card_type), nullptr, std::move(host))
{
}

A4PrintPreviewStudio::A4PrintPreviewStudio(const tk::Widget& parent_root, QueueOwner& master_app, PrintHost host)
    : A4PrintPreviewStudio(parent_root, SheetMode::Multi, &master_app.shared_print_queue(), {}, DEFAULT_CARD_TYPE, &master_app, std::move(host))
{
}

// The other two constructors end here. A null `shared_cards` selects `own_cards`; `master_app` is
// the owner whose queue clear_and_close empties, or null.
A4PrintPreviewStudio::A4PrintPreviewStudio(const tk::Widget& parent_root, SheetMode mode, PrintQueue* shared_cards, PrintQueue own_cards,
    std::string card_type, QueueOwner* master_app, PrintHost host)
    : m_parent_root(parent_root)
    , m_mode(mode)
    , m_own_cards(std::move(own_cards))
    , m_cards(shared_cards ? *shared_cards : m_own_cards)
    , m_card_type(std::move(card_type))
    , m_master_app(master_app)
    , m_host(std::move(host))
{
    // The status line reports the first front as the caller gave it, at full size.
    m_detected_shape = m_cards.empty() ? CornerLook::Rectangle : _detect_card_shape(m_cards.front().front);

    A4SheetSize size = a4_sheet_size(m_mode, parent_root.screen_height());
    m_scale = size.scale;
    m_win = open_sheet_window(parent_root, std::string("Kestrolane - ") + (m_mode == SheetMode::Single ? "Single" : "Multi-Card") + " Quick Print",
        size.width, size.height);

    m_prev_w = floor_div(A4_W_PX, m_scale);
    m_prev_h = floor_div(A4_H_PX, m_scale);
    // The order counts: setup_ui needs the preview size and creates the canvas that render_layout
    // draws on.
    setup_ui();
    render_layout();
    // A PDF is drawn band by band as it is written and never needs the whole page; a print job does.
    if (!is_pdf_printer(get_default_printer()))
        m_prepared_page = std::make_unique<PreparedPage>(A4_W_PX, A4_H_PX);
    else
        m_prepared_bands = std::make_unique<PreparedBands>(A4_W_PX, A4_H_PX);
}

CornerLook A4PrintPreviewStudio::_detect_card_shape(const imaging::Image& front_img) const
{
    return detect_card_shape(front_img, m_mode, m_card_type);
}

void A4PrintPreviewStudio::setup_ui()
{
    // In Multi mode the cards may differ in shape, so the look of the first one is not reported.
    std::string shape_text = m_mode == SheetMode::Multi ? "✨ Smart Mode: Mixed"
        : m_detected_shape == CornerLook::Curve          ? "✨ Detected: Curved"
                                                         : "✨ Detected: Sharp Cut";
    std::string close_text = m_mode == SheetMode::Multi ? "Close Multi Print" : "Close Quick Print";
    // The button handlers keep a pointer to this object, so it must stay at its address while the
    // buttons can be pressed.
    SheetControls controls = build_sheet_controls(m_win, { "🖨️ Quick Print", shape_text, "⚙️ Set Print Quality", close_text }, m_prev_w, m_prev_h,
        [this] { execute_secure_print(); }, [this] { open_printer_properties(); }, [this] { clear_and_close(); });
    m_print_btn = controls.print_btn;
    m_quality_btn = controls.quality_btn;
    m_canvas = controls.canvas;
}

void A4PrintPreviewStudio::open_printer_properties()
{
    std::string printer_name = get_default_printer();
    if (printer_name.empty()) {
        tk::dialogs().show_error("Setup Required", "Please go to '⚙️ Printer Settings' on the Dashboard and select a printer first.", m_win);
        return;
    }
    if (is_pdf_printer(printer_name)) {
        tk::dialogs().show_info("PDF Mode", "You have selected 'Microsoft Print to PDF'. There are no quality settings for PDF.", m_win);
        return;
    }
    // The dialog runs in a process that is not waited for, so an error here means that it could
    // not be started.
    if (util::Status opened = platform::open_printer_preferences(printer_name); !opened)
        tk::dialogs().show_error("Error", "Could not open properties: " + opened.message(), m_win);
}

util::Result<imaging::Image> A4PrintPreviewStudio::create_card_strip(const imaging::Image& front, const imaging::Image& back, bool is_hd) const
{
    // Qualified because the member of the same name hides the free function.
    return kestrolane::create_card_strip(front, back, is_hd ? 1.0 : m_scale, m_mode, m_card_type);
}

void A4PrintPreviewStudio::render_layout()
{
    // The canvas items go first, since they refer by name to the images that the cache holds.
    m_canvas.erase("all");
    m_tk_cache.clear();
    int start_x = floor_div(START_X, m_scale), start_y = floor_div(START_Y, m_scale);
    int y = start_y;
    std::vector<int> shown_heights;
    for (std::size_t i = 0; i < pairs_placed(m_cards); ++i) {
        // A pair that cannot be drawn is left out, and the next one takes its place.
        util::Result<imaging::Image> strip = create_card_strip(m_cards[i].front, m_cards[i].back);
        if (!strip) {
            util::log_line("Error rendering card " + std::to_string(i + 1) + ": " + strip.message());
            continue;
        }
        // Kept in the cache because the canvas item knows the image only by its name and needs it
        // for as long as it is shown.
        m_tk_cache.emplace_back(*strip);
        m_canvas.create_image(start_x, y, { { "-image", m_tk_cache.back().name() }, { "-anchor", "nw" } });
        // The next strip starts at the real height of this one, and the cut lines get the same
        // heights, so rounding cannot move them apart.
        y += strip->height();
        shown_heights.push_back(strip->height());
    }
    for (const CutLine& line : a4_cut_lines(m_scale, shown_heights, m_prev_h - 1))
        m_canvas.create_line({ double(line.x1), double(line.y1), double(line.x2), double(line.y2) },
            { { "-fill", CUT_COLOR_TEXT }, { "-dash", tk::Word({ 4, 4 }) } });
}

util::Result<imaging::Image> A4PrintPreviewStudio::generate_final_a4_image() const
{
    return compose_a4_page(m_cards, m_mode, m_card_type);
}

void A4PrintPreviewStudio::clear_and_close()
{
    // The owner's queue is emptied and its display updated before the window goes. A Single window
    // leaves the queue alone.
    if (m_mode == SheetMode::Multi && m_master_app) {
        tk::guarded([&] {
            m_master_app->shared_print_queue().clear();
            m_master_app->update_queue_ui();
        });
    }
    m_win.destroy();
}

void A4PrintPreviewStudio::execute_secure_print()
{
    // The page made ready at the opening serves the first press; a press after a failed job draws
    // on a page of its own, as the job released the first.
    imaging::Image blank = m_prepared_page ? m_prepared_page->take() : imaging::Image();
    // The constructor prepared either a page or band buffers, so at least one of the two is passed
    // on empty. An error from a4_print_page is not tested here but goes to hand_to_engine with the
    // rest.
    std::shared_ptr<imaging::BandBuffers> bands = m_prepared_bands ? m_prepared_bands->buffers() : nullptr;
    hand_to_engine(m_win, m_print_btn, a4_print_page(m_cards, m_mode, m_card_type, std::move(blank), std::move(bands)), m_host);
}

} // namespace kestrolane
