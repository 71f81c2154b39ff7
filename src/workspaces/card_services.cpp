#include "workspaces/card_services.hpp"

#include "photo_enhancer/face_enhancer_studio.hpp"
#include "print_studio/a4_print_preview_studio.hpp"
#include "print_studio/photo_4x6_print_studio.hpp"
#include "print_studio/print_studio_module.hpp"
#include "tk/dialogs.hpp"
#include "tk/lifetime.hpp"
#include "workspaces/card_workspace.hpp"

#include <stdexcept>

namespace kestrolane {
namespace {

PrintQueue one_pair(const CardPair& pair)
{
    PrintQueue cards;
    cards.push_back(pair.copy());
    return cards;
}

// The print sheets load their module at their first use. A module that fails to load costs only
// the print actions: they say why, and the next press tries again.
bool print_sheets_ready()
{
    util::Status loaded = print_studio_module().ensure_loaded();
    if (!loaded)
        tk::dialogs().show_error("Module Missing", std::string(PRINT_STUDIO_MISSING_TEXT) + "\n\n" + loaded.message());
    return loaded.ok();
}

} // namespace

util::Result<CardServices> bind_card_services()
{
    // Tried here so that its start-up (printer support, the clean-up) runs when the workspace opens;
    // a failure never keeps the workspace from opening.
    (void)print_studio_module().ensure_loaded();
    CardServices services;
    // The sheets keep pairs of their own; they are modal, so the copy and the workspace's card stay
    // alike for as long as one is open.
    services.a4_single = [](const tk::Widget& root, const CardPair& pair, const std::string& card_type) {
        if (print_sheets_ready())
            tk::open_window<A4PrintPreviewStudio>(root, SheetMode::Single, one_pair(pair), card_type);
    };
    services.photo_4x6 = [](const tk::Widget& root, const CardPair& pair, const std::string& card_type) {
        if (print_sheets_ready())
            tk::open_window<Photo4x6PrintStudio>(root, one_pair(pair), card_type);
    };
    services.face_enhancer = [](const tk::Widget& root, const imaging::Image& face, imaging::Size target, CardServices::ApplyFace apply) {
        // The workspace ignores a photo it cannot paste; the enhancer closes all the same.
        auto apply_callback = [apply = std::move(apply)](imaging::Image enhanced) -> util::Status {
            apply(std::move(enhanced));
            return {};
        };
        auto opened = FaceEnhancerStudio::open(root, face.copy(), target, std::move(apply_callback));
        if (!opened)
            throw std::runtime_error(opened.message());
    };
    return services;
}

util::Status load_card_services(CardServices& services)
{
    auto bound = bind_card_services();
    if (!bound)
        return bound.error();
    services = std::move(*bound);
    return {};
}

} // namespace kestrolane
