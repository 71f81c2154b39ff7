#pragma once
// "Kestrolane - Single Quick Print" / "Kestrolane - Multi-Card Quick Print": the modal A4 card
// sheet. Up to five card pairs, one strip each, stacked on an A4 page at 600 dpi with dashed cut
// lines; previewed once when the sheet opens, composed at full size at every "🖨️ PRINT NOW" and
// handed to the print engine.
#include "print_studio/card_pair.hpp"
#include "print_studio/card_strip.hpp"
#include "print_studio/prepared_page.hpp"
#include "print_studio/print_studio_module.hpp"
#include "print_studio/queue_owner.hpp"
#include "print_studio/secure_print_engine.hpp"
#include "tk/canvas.hpp"
#include "tk/photo.hpp"
#include "tk/toplevel.hpp"

#include <memory>
#include <string>
#include <vector>

namespace kestrolane {

inline constexpr const char* DEFAULT_CARD_TYPE = "aadhaar";

class A4PrintPreviewStudio {
public:
    // A sheet on pairs of its own (a workspace's quick print: one pair, single mode).
    A4PrintPreviewStudio(const tk::Widget& parent_root, SheetMode mode, PrintQueue cards, std::string card_type = DEFAULT_CARD_TYPE,
        PrintHost host = print_studio_host());
    // The multi sheet on the owner's print queue itself, shared, not copied: it lays out the queue
    // as it is at each press, and "Close Multi Print" empties it.
    A4PrintPreviewStudio(const tk::Widget& parent_root, QueueOwner& master_app, PrintHost host);
    A4PrintPreviewStudio(const A4PrintPreviewStudio&) = delete;
    A4PrintPreviewStudio& operator=(const A4PrintPreviewStudio&) = delete;
    const tk::Toplevel& window() const { return m_win; }

    CornerLook _detect_card_shape(const imaging::Image& front_img) const;
    void open_printer_properties();
    util::Result<imaging::Image> create_card_strip(const imaging::Image& front, const imaging::Image& back, bool is_hd = false) const;
    void render_layout();
    // The 4960 × 7016 page: the first five pairs' strips at full size and the cut lines over them.
    util::Result<imaging::Image> generate_final_a4_image() const;
    void clear_and_close();
    void execute_secure_print();

    SheetMode mode() const { return m_mode; }
    double scale() const { return m_scale; }
    CornerLook detected_shape() const { return m_detected_shape; }
    const tk::Canvas& canvas() const { return m_canvas; }

private:
    A4PrintPreviewStudio(const tk::Widget& parent_root, SheetMode mode, PrintQueue* shared_cards, PrintQueue own_cards,
        std::string card_type, QueueOwner* master_app, PrintHost host);
    void setup_ui();

    tk::Widget m_parent_root;
    SheetMode m_mode;
    PrintQueue m_own_cards;
    PrintQueue& m_cards;
    std::string m_card_type;
    QueueOwner* m_master_app;
    PrintHost m_host;
    CornerLook m_detected_shape = CornerLook::Rectangle;
    tk::Toplevel m_win;
    double m_scale = 14;
    int m_prev_w = 0, m_prev_h = 0;
    tk::Button m_print_btn;
    tk::Button m_quality_btn;
    tk::Canvas m_canvas;
    std::vector<tk::Photo> m_tk_cache;
    // The page the next press draws on, made ready while the sheet is shown (the last member: its
    // worker is waited for before anything else of the sheet goes).
    std::unique_ptr<PreparedPage> m_prepared_page;
    // For a PDF printer: the bands the PDF is drawn in instead, made ready the same way.
    std::unique_ptr<PreparedBands> m_prepared_bands;
};

// The page in pixels and its layout at 600 dpi.
inline constexpr int A4_W_PX = 4960;
inline constexpr int A4_H_PX = 7016;
inline constexpr int PAIRS_PER_PAGE = 5;

// The window's size and preview divisor by sheet mode and screen height.
struct A4SheetSize {
    int width = 0, height = 0;
    double scale = 0;
};
A4SheetSize a4_sheet_size(SheetMode mode, int screen_h);
// The sheet window at that size, centred on the screen (sheet_window_position).
tk::ScreenPoint a4_sheet_position(SheetMode mode, int screen_width, int screen_height);

// A dashed cut line from (x1, y1) to (x2, y2).
struct CutLine {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    friend bool operator==(const CutLine&, const CutLine&) = default;
};

// The cut lines over strips stacked from `start_y`, `strip_heights` in order, at the layout values
// of the divisor `scale` (1 for the page): one horizontal line along the top and one along the
// bottom of every strip, then three vertical lines (left, middle, right) down to the last one.
// None goes below `last_row`, so the last strip keeps its bottom line even where it overhangs.
std::vector<CutLine> a4_cut_lines(double scale, const std::vector<int>& strip_heights, int last_row);

// The page of generate_final_a4_image laid out for these pairs (the first five), strips decided in
// `mode` for `card_type`, to be drawn a band of rows at a time: a PDF of it never holds the whole
// page. Holds the pairs' sides by reference. Laying out fails, drawing nothing, when a pair's strip
// cannot be built ("Card <n>: " and why) or memory runs out.
class A4Page {
public:
    static util::Result<A4Page> lay_out(const PrintQueue& cards, SheetMode mode, std::string_view card_type);
    // Page rows first_row … first_row + band.height() − 1 drawn onto `band`, white, RGB, the page's
    // width. Throws std::bad_alloc.
    void draw(imaging::Image& band, int first_row) const;
    // The page as a picture drawn in bands, which keeps `page` alive, drawn in `buffers` where they
    // serve.
    static imaging::BandSource bands(std::shared_ptr<const A4Page> page, std::shared_ptr<imaging::BandBuffers> buffers = nullptr);

private:
    A4Page() = default;
    std::vector<PlacedStrip> m_strips;
    std::vector<CutLine> m_cut_lines;
};

// The page for the print engine: drawn band by band into a PDF (in `band_buffers`' images where they
// serve), or whole, on `blank` when it is a white RGB page of the page's size (made ready ahead), for
// a print job. Fails as A4Page::lay_out.
util::Result<PrintPage> a4_print_page(const PrintQueue& cards, SheetMode mode, std::string_view card_type, imaging::Image blank = {},
    std::shared_ptr<imaging::BandBuffers> band_buffers = nullptr);

// The page of generate_final_a4_image for these pairs, strips decided in `mode` for `card_type`,
// drawn on `blank` when it is a white RGB page of the page's size (made ready ahead), else on a page
// of its own. Fails, placing nothing, when a pair's strip cannot be built or memory runs out.
util::Result<imaging::Image> compose_a4_page(const PrintQueue& cards, SheetMode mode, std::string_view card_type, imaging::Image blank = {});

} // namespace kestrolane
