/*
 * Pure arithmetic on a window's table of numbers: a button step or wheel event multiplies the zoom
 * and passes through clamp, while fit has its own ceiling.
 */
#include "tk/zoom_rules.hpp"

#include <algorithm>

namespace tk {

double ZoomRules::fit(imaging::Size canvas, imaging::Size image) const
{
    const double box_width = std::max(least_fit_box.width, canvas.width - fit_margin);
    const double box_height = std::max(least_fit_box.height, canvas.height - fit_margin);
    const double zoom = std::min(box_width / std::max(image.width, 1), box_height / std::max(image.height, 1));
    // The lower bound is applied last: with the defaults, a 10000-pixel side in a 400-pixel box
    // asks for 0.04 and gets 0.05.
    return std::max(least_zoom, std::min(fit_maximum, zoom));
}

double ZoomRules::clamp(double zoom) const { return std::max(least_zoom, std::min(most_zoom, zoom)); }

double ZoomRules::step(double zoom, ZoomDirection direction) const
{
    return clamp(zoom * (direction == ZoomDirection::In ? button_steps.in : button_steps.out));
}

double ZoomRules::wheel(double zoom, int delta) const { return clamp(zoom * (delta > 0 ? wheel_steps.in : wheel_steps.out)); }

} // namespace tk
