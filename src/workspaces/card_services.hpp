#pragma once
// What a card workspace hands its card to: the face enhancer, the single A4 card sheet and the 4x6
// photo sheet. A workspace module binds them once, when it loads; a service this build lacks stays
// empty, and only the action that needs it says so, when the operator uses it.
#include "imaging/geometry.hpp"
#include "imaging/image.hpp"
#include "print_studio/card_pair.hpp"
#include "tk/widget.hpp"
#include "util/result.hpp"

#include <functional>
#include <string>

namespace kestrolane {

struct CardServices {
    // Receives the enhanced photo, exactly of the size it was asked for.
    using ApplyFace = std::function<void(imaging::Image enhanced_face)>;

    // Each opens its modal window over `root` and returns at once; an exception means it could not.
    std::function<void(const tk::Widget& root, const imaging::Image& face, imaging::Size target, ApplyFace apply)> face_enhancer;
    std::function<void(const tk::Widget& root, const CardPair& pair, const std::string& card_type)> a4_single;
    std::function<void(const tk::Widget& root, const CardPair& pair, const std::string& card_type)> photo_4x6;
};

// Loads the print studio module (its one-time start-up runs here when it is the first to need it)
// and binds the services this build has. A print studio that fails to load does not fail the
// binding: the print services try its load again when used and, failing, show "Module Missing"
// with the reason.
util::Result<CardServices> bind_card_services();
// A workspace module's load: the services bound into `services`, which stay as they were on a failure.
util::Status load_card_services(CardServices& services);

} // namespace kestrolane
