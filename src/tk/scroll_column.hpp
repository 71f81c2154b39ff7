#pragma once
// A column of controls that scrolls when the window gives it less height than its controls need, so
// that on a small screen the last of them can still be reached. While everything fits, it looks and
// behaves like a plain frame: no scroll bar shows and nothing moves. The wheel (Button-4/5 on X11)
// scrolls it wherever the mouse is over the column: its background, labels, buttons, scales and
// entries; only controls that use the wheel themselves (a combobox, a list) keep it.
#include "tk/widget.hpp"

namespace tk {

class ScrollColumn : public Frame {
public:
    ScrollColumn() = default;
    // `background` is the colour of the column and of the strip behind its controls.
    ScrollColumn(const Widget& parent, const std::string& background);

    // The frame the column's controls go into; pack them as into any frame.
    const Frame& content() const { return m_content; }
    // Whether the controls need more height than the column has (the scroll bar shows).
    bool overflows() const;
    // Scrolls so that the controls' top `offset` pixels are above the view, kept within the
    // controls' height.
    void scroll_to(int offset) const;

private:
    void fit() const;
    void follow_wheel() const;
    int offset() const;

    Frame m_viewport;
    Widget m_scrollbar;
    Frame m_content;
    std::string m_wheel_tag;
};

} // namespace tk
