#pragma once
// Text that Tk cannot draw itself: on X11, Tk 8.6 does not shape Devanagari (conjuncts fall apart), so
// such lines are laid out with Pango and shown as images in labels and on canvases. On Windows GDI
// shapes them and draws the same image, so the windows that show it are alike on both systems.
#include "imaging/image.hpp"
#include "tk/photo.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tk {

struct TextStyle {
    std::string family = "Segoe UI"; // resolved like Tk fonts
    int size = 12;                   // points, at the same scaling as Tk's fonts
    bool bold = false;
    std::string colour = "#f8fafc";  // "#rrggbb"
    std::string background;          // "#rrggbb", or empty for transparent
    int wrap_width = 0;              // pixels; 0 for one line
    bool centred = false;
};

// The text laid out and drawn in an image just large enough to hold it: RGB on its background, or
// RGBA when it has none.
imaging::Image render_text(std::string_view text, const TextStyle& style);

// A label or canvas image showing shaped text; keeps its photo alive.
class ShapedText {
public:
    ShapedText() = default;
    ShapedText(std::string_view text, const TextStyle& style);
    void set_text(std::string_view text);
    const Photo& photo() const { return m_photo; }
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
    TextStyle m_style;
    Photo m_photo;
};

} // namespace tk
