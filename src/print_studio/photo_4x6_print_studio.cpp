/*
 * Lays out one card pair on a 4x6 page twice from the same rules: at divisor 6 for the on-screen
 * preview and at divisor 1 for printing. photo_4x6_layout supplies the positions and format_side
 * the finished card sides, so both pictures follow the same geometry. The constructor opens the
 * window, builds the controls and draws the preview; a press of the print button composes the full
 * page anew from the stored pairs and hands it to the print engine. Image failures travel as
 * results: the preview answers them by staying blank, the print path with a message.
 */
#include "print_studio/photo_4x6_print_studio.hpp"

#include "imaging/geometry.hpp"
#include "platform/shell.hpp"
#include "print_studio/card_look.hpp"
#include "print_studio/config_reader.hpp"
#include "print_studio/print_sheet_frame.hpp"
#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"

#include <new>

namespace kestrolane {
namespace {

// The page layout at 600 dpi, beside the card's own (card_look.hpp); the preview divides each value
// by its divisor.
constexpr int START_X = 144;
constexpr int FRONT_Y = 300;
constexpr int BACK_Y = 1988;
// Half of the page height of 3600, so the cut leaves two equal halves.
constexpr int MID_Y = 1800;
// The page takes the colour as numbers and the canvas takes it as text: change both together, or
// the preview's cut line no longer matches the print.
constexpr imaging::Color CUT_COLOR { 0x99, 0x99, 0x99, 255 };
constexpr const char* CUT_COLOR_TEXT = "#999999"; // CUT_COLOR, for the preview's cut line

constexpr int WINDOW_W = 650;
constexpr int WINDOW_H = 750;

// Stretches the side to exactly cw x ch, whatever its own proportions, then adds the look. Running
// out of memory may surface as std::bad_alloc; both callers, compose_4x6_page and
// apply_formatting, turn that into a failed result.
util::Result<imaging::Image> format_side(const imaging::Image& img, int divisor)
{
    Photo4x6Layout layout = photo_4x6_layout(divisor);
    auto resized = imaging::resize(img, layout.cw, layout.ch, imaging::Resample::Lanczos);
    if (!resized)
        return resized.error();
    return apply_card_curve(*resized, layout.border_px);
}

} // namespace

tk::ScreenPoint photo_4x6_sheet_position(int screen_width, int screen_height)
{
    return sheet_window_position(screen_width, screen_height, WINDOW_W, WINDOW_H);
}

// Each value is divided and rounded down by itself: at divisor 6 the back starts at 1988 / 6 = 331
// and the cut line lies at 1800 / 6 = 300. The divisor must not be zero.
Photo4x6Layout photo_4x6_layout(int divisor)
{
    Photo4x6Layout layout;
    layout.cw = CARD_W_PX / divisor;
    layout.ch = CARD_H_PX / divisor;
    // At least 2 pixels, so that a large divisor cannot make the frame vanish. It is set before
    // card_w and card_h, which include it on both sides, and the radius follows from those two.
    layout.border_px = std::max(2, CARD_BORDER_PX / divisor);
    layout.card_w = layout.cw + 2 * layout.border_px;
    layout.card_h = layout.ch + 2 * layout.border_px;
    layout.radius = card_curve_radius(layout.card_w, layout.card_h);
    layout.start_x = START_X / divisor;
    layout.front_y = FRONT_Y / divisor;
    layout.back_y = BACK_Y / divisor;
    layout.mid_y = MID_Y / divisor;
    return layout;
}

util::Result<imaging::Image> compose_4x6_page(const PrintQueue& cards)
{
    if (cards.empty())
        return util::Result<imaging::Image>::failure("There is no card to print.");
    // Covers the page itself as well as both sides, since each may need more memory than there is.
    try {
        imaging::Image page = imaging::new_image(P_W_PX, P_H_PX, imaging::Mode::RGB, imaging::kWhite);
        Photo4x6Layout layout = photo_4x6_layout(1);
        auto front = format_side(cards.front().front, 1);
        if (!front)
            return front.error();
        // Both sides are finished before either is pasted, so a failure returns no half-filled
        // page.
        auto back = format_side(cards.front().back, 1);
        if (!back)
            return back.error();
        imaging::paste(page, *front, layout.start_x, layout.front_y);
        imaging::paste(page, *back, layout.start_x, layout.back_y);
        draw_dashed_line(page, 0, layout.mid_y, P_W_PX, layout.mid_y, CUT_DASH_PX, CUT_COLOR, CUT_LINE_WIDTH_PX);
        return page;
    } catch (const std::bad_alloc&) {
        return util::Result<imaging::Image>::failure("Not enough memory for the page.");
    }
}

Photo4x6PrintStudio::Photo4x6PrintStudio(const tk::Widget& parent_root, PrintQueue cards, std::string card_type, PrintHost host)
    : m_parent_root(parent_root)
    , m_cards(std::move(cards))
    , m_card_type(std::move(card_type))
    , m_host(std::move(host))
{
    // The order matters: the controls need the window and the preview size (2400 / 6 = 400 by 3600
    // / 6 = 600), and render_layout draws on the canvas that setup_ui stores.
    m_win = open_sheet_window(parent_root, "Kestrolane - 4x6 Photo Paper Print", WINDOW_W, WINDOW_H);
    m_prev_w = P_W_PX / PHOTO_4X6_SCALE;
    m_prev_h = P_H_PX / PHOTO_4X6_SCALE;
    setup_ui();
    render_layout();
}

void Photo4x6PrintStudio::setup_ui()
{
    // The three commands capture `this`, so the sheet object must stay at its address for as long
    // as the buttons can be pressed.
    SheetControls controls = build_sheet_controls(m_win, { "🖼️ 4x6 Print", "✨ High-Glossy Mode", "⚙️ Set Printer to 4x6", "Close" }, m_prev_w,
        m_prev_h, [this] { execute_secure_print(); }, [this] { open_printer_properties(); }, [this] { clear_and_close(); });
    m_print_btn = controls.print_btn;
    m_quality_btn = controls.quality_btn;
    m_canvas = controls.canvas;
}

void Photo4x6PrintStudio::open_printer_properties()
{
    // Read from the file at each press, so a printer chosen while the sheet is open is picked up.
    std::string printer_name = get_default_printer();
    if (printer_name.empty()) {
        tk::dialogs().show_error("Setup Required", "Please go to '⚙️ Printer Settings' and select a printer first.", m_win);
        return;
    }
    tk::dialogs().show_info("Important", "Please make sure to set the 'Document Size' to 4x6 in the printer properties!", m_win);
    // The notice ran a nested event loop, in which the sheet may have been closed.
    if (!m_win.exists())
        return;
    if (util::Status opened = platform::open_printer_preferences(printer_name); !opened)
        tk::dialogs().show_error("Error", opened.message(), m_win);
}

void Photo4x6PrintStudio::clear_and_close()
{
    tk::guarded([&] { m_win.destroy(); });
}

void Photo4x6PrintStudio::execute_secure_print()
{
    // A failed page is passed on too: hand_to_engine shows its message, so no check is needed
    // here.
    hand_to_engine(m_win, m_print_btn, generate_final_4x6_image(), m_host);
}

util::Result<imaging::Image> Photo4x6PrintStudio::apply_formatting(const imaging::Image& img, bool is_hd) const
{
    try {
        return format_side(img, is_hd ? 1 : PHOTO_4X6_SCALE);
    } catch (const std::bad_alloc&) {
        return util::Result<imaging::Image>::failure("Not enough memory for the card.");
    }
}

void Photo4x6PrintStudio::render_layout()
{
    // The canvas items refer to their photos by name, so the items go first and the photos after
    // them. m_tk_cache then holds the new photos while the canvas shows them.
    m_canvas.erase("all");
    m_tk_cache.clear();
    // Without a complete first pair the preview stays blank.
    if (m_cards.empty())
        return;
    auto front = apply_formatting(m_cards.front().front);
    if (!front)
        return;
    auto back = apply_formatting(m_cards.front().back);
    if (!back)
        return;
    m_tk_cache.emplace_back(*front);
    m_tk_cache.emplace_back(*back);
    Photo4x6Layout layout = photo_4x6_layout(PHOTO_4X6_SCALE);
    m_canvas.create_image(layout.start_x, layout.front_y, { { "-image", m_tk_cache[0].name() }, { "-anchor", "nw" } });
    m_canvas.create_image(layout.start_x, layout.back_y, { { "-image", m_tk_cache[1].name() }, { "-anchor", "nw" } });
    // The dash pattern is in preview pixels and is set apart from CUT_DASH_PX, which the printed
    // line uses.
    m_canvas.create_line({ 0, double(layout.mid_y), double(m_prev_w), double(layout.mid_y) },
        { { "-fill", CUT_COLOR_TEXT }, { "-dash", tk::Word({ 4, 4 }) } });
}

util::Result<imaging::Image> Photo4x6PrintStudio::generate_final_4x6_image() const
{
    return compose_4x6_page(m_cards);
}

} // namespace kestrolane
