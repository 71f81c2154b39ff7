// The print queue's counter and the main window's production actions: the multi-card sheet, flushing,
// refreshing and the exit.
#include "main/kestrolane_master.hpp"

#include "tk/dialogs.hpp"
#include "tk/interpreter.hpp"

#include <stdexcept>

namespace kestrolane {

void KestrolaneMaster::update_queue_ui()
{
    m_queue_status_lbl.configure({ { "-text", "🗂️ PRINT QUEUE: " + queue_fill_text(m_shared_print_queue.size()) } });
}

void KestrolaneMaster::clear_global_queue()
{
    m_shared_print_queue.clear();
    update_queue_ui();
}

void KestrolaneMaster::add_to_print_queue(const imaging::Image* front_img, const imaging::Image* back_img)
{
    if (!front_img && !back_img)
        throw std::invalid_argument("Select at least a FRONT or BACK crop first.");
    // A full queue is said before a missing side.
    auto both_sides = [&]() -> std::optional<CardPair> {
        if (!front_img || !back_img)
            return std::nullopt;
        return CardPair { front_img->copy(), back_img->copy() };
    };
    switch (try_add(both_sides)) {
    case QueueAddition::Added:
        return;
    case QueueAddition::Full:
        throw std::invalid_argument("Global Print Queue is full (" + queue_fill_text(PRINT_QUEUE_CAPACITY) + ").");
    case QueueAddition::NothingToAdd:
        throw std::invalid_argument(!front_img ? "FRONT crop is required for Print Queue." : "BACK crop is required for Print Queue.");
    }
}

void KestrolaneMaster::open_global_print_studio()
{
    if (m_shared_print_queue.empty()) {
        tk::dialogs().show_warning("System Halt", "The Print Queue is currently empty.", m_root);
        return;
    }
    if (!m_tools.open_multi_sheet)
        throw std::runtime_error("the A4 card sheet is not part of this build");
    m_tools.open_multi_sheet(*this);
}

void KestrolaneMaster::app_refresh()
{
    m_shared_print_queue.clear();
    update_queue_ui();
    show_welcome_dashboard();
}

void KestrolaneMaster::system_shutdown()
{
    if (!tk::dialogs().ask_yes_no("System Shutdown", "Completely close the application?", m_root))
        return;
    // The process ends on the spot, whatever destroying the windows does: no timer, handler or
    // waiting shred runs any more; leftover print files are shredded at the next start.
    auto terminate = terminate_process; // destroying the window may delete this object
    tk::guarded([root = m_root] { root.destroy(); });
    terminate(0);
}

} // namespace kestrolane
