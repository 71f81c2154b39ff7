#pragma once
// "Kestrolane - 4x6 Photo Paper Print": one card pair on portrait 4 x 6 inch photo paper at
// 600 dpi, the front in the upper half and the back in the lower, both in the rounded card look,
// with a dashed cut line across the middle; previewed at one sixth, printed through the print engine.
#include "print_studio/a4_print_preview_studio.hpp"
#include "print_studio/card_pair.hpp"
#include "print_studio/print_studio_module.hpp"
#include "tk/canvas.hpp"
#include "tk/photo.hpp"
#include "tk/toplevel.hpp"

#include <string>
#include <vector>

namespace kestrolane {

// The page and the preview divisor.
inline constexpr int P_W_PX = 2400;
inline constexpr int P_H_PX = 3600;
inline constexpr int PHOTO_4X6_SCALE = 6;

// Where things lie on the page (divisor 1) or on its preview (divisor PHOTO_4X6_SCALE).
struct Photo4x6Layout {
    int cw = 0, ch = 0;     // card side after resizing
    int border_px = 0;      // white margin and black outline
    int card_w = 0, card_h = 0; // formatted card
    int radius = 0;
    int start_x = 0, front_y = 0, back_y = 0;
    int mid_y = 0;          // row of the cut line
};
Photo4x6Layout photo_4x6_layout(int divisor);

// The sheet window: 650 x 750, as high as the screen at most, centred (sheet_window_position).
tk::ScreenPoint photo_4x6_sheet_position(int screen_width, int screen_height);

// The page of generate_final_4x6_image for the first pair of `cards`; fails for an empty list or a
// side that cannot be resized.
util::Result<imaging::Image> compose_4x6_page(const PrintQueue& cards);

class Photo4x6PrintStudio {
public:
    // The sheet keeps the pairs it is given and lays out the first; `card_type` is kept, never read.
    Photo4x6PrintStudio(const tk::Widget& parent_root, PrintQueue cards, std::string card_type = DEFAULT_CARD_TYPE,
        PrintHost host = print_studio_host());
    const tk::Toplevel& window() const { return m_win; }

    void open_printer_properties();
    void clear_and_close();
    void execute_secure_print();
    // One side resized to the card size and given the rounded card look, at page or preview size.
    util::Result<imaging::Image> apply_formatting(const imaging::Image& img, bool is_hd = false) const;
    void render_layout();
    util::Result<imaging::Image> generate_final_4x6_image() const;

    const tk::Canvas& canvas() const { return m_canvas; }

private:
    void setup_ui();

    tk::Widget m_parent_root;
    PrintQueue m_cards;
    std::string m_card_type;
    PrintHost m_host;
    tk::Toplevel m_win;
    int m_prev_w = 0, m_prev_h = 0;
    tk::Button m_print_btn;
    tk::Button m_quality_btn;
    tk::Canvas m_canvas;
    std::vector<tk::Photo> m_tk_cache;
};

} // namespace kestrolane
