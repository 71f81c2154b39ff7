#pragma once
// A column of controls that scrolls when the window gives it less height than its controls need, so
// that on a small screen the last of them can still be reached. While everything fits, it looks and
// behaves like a plain frame: no scroll bar shows and nothing moves. The wheel scrolls it when the
// mouse is over its background or its labels (controls keep the wheel for themselves).
#include "tk/widget.hpp"

namespace tk {

class ScrollColumn : public Frame {
public:
    ScrollColumn() = default;
    // `background` is the colour of the column and of the strip behind its controls.
    ScrollColumn(const Widget& parent, const std::string& background);

    // The frame the column's controls go into; pack them as into any frame.
    const Frame& content() const { return m_content; }
    // Lets the wheel scroll the column over every label and frame now inside it.
    void follow_wheel() const;
    // Whether the controls need more height than the column has (the scroll bar shows).
    bool overflows() const;
    // Scrolls so that the controls' top `offset` pixels are above the view, kept within the
    // controls' height.
    void scroll_to(int offset) const;

private:
    void fit() const;
    int offset() const;

    Frame m_viewport;
    Widget m_scrollbar;
    Frame m_content;
    std::string m_wheel_tag;
};

} // namespace tk
