#pragma once
// How one zoomable window zooms, as a table of numbers: the fit's margin, least box and ceiling, the
// bounds every zoom is held to, and the factors of a button press and of one wheel event. Each window
// that shows a page or a photo at a zoom fills one (designated initialisers) and hands it to its
// tk::ZoomView; the arithmetic here is the same for all of them and needs no display.
#include "imaging/geometry.hpp"

namespace tk {

enum class ZoomDirection { In, Out };

// The factors a zoom is multiplied by, one step in and one step out.
struct ZoomSteps {
    double in = 1.0;
    double out = 1.0;
};

struct ZoomRules {
    int fit_margin = 0;            // canvas pixels left free across and down when fitting
    imaging::Size least_fit_box;   // the fit never fits into less, however small the canvas
    double fit_maximum = 1.0;      // the fit never shows the image larger than this
    double least_zoom = 0.05;      // no zoom goes below this, fitted or asked for
    double most_zoom = 4.0;        // no zoom asked for goes above this (the fit stops at fit_maximum)
    ZoomSteps button_steps;        // the zoom buttons; a window without them leaves 1 and 1
    ZoomSteps wheel_steps;         // one wheel event, whatever its size

    // The zoom that fits `image` into `canvas` less the margin on each axis (at least the least fit
    // box), the smaller of the two axes' ratios, held within least_zoom..fit_maximum. A side of 0
    // counts as 1.
    double fit(imaging::Size canvas, imaging::Size image) const;
    // A zoom asked for (a button such as "100%", a caller) held within least_zoom..most_zoom, not rounded.
    double clamp(double zoom) const;
    // One button press from `zoom`: times the step's factor, then clamped.
    double step(double zoom, ZoomDirection direction) const;
    // One wheel event from `zoom`: a positive delta zooms in, a delta of 0 or less out; then clamped.
    double wheel(double zoom, int delta) const;
};

} // namespace tk
