#pragma once
// Labels and buttons whose text the window system's Tk cannot draw (pictographs on Windows) show it
// as an image drawn by window_system::label_image; the text stays the widget's -text. Internal to
// this layer: create() and Widget::configure() call it.
#include "tk/widget.hpp"

namespace tk {

// After a label, button, check button or radio button was created (`created`) or configured with
// `options`: shows its text as an image when it needs one, draws it again when the text, font,
// colours or state changed, and goes back to plain text when the text no longer needs it.
void follow_label_text(const Widget& widget, const Options& options, bool created);

} // namespace tk
