#include "print_studio/prepared_page.hpp"

#include "imaging/geometry.hpp"

#include <new>
#include <system_error>

namespace kestrolane {

PreparedPage::PreparedPage(int width, int height)
{
    try {
        m_worker = std::jthread([this, width, height] {
            try {
                m_page = imaging::new_image(width, height, imaging::Mode::RGB, imaging::kWhite);
            } catch (const std::bad_alloc&) {
                // No page made ahead: the press makes its own, and says so if it cannot either.
            }
        });
    } catch (const std::system_error&) {
        // No thread to spare: the press makes its page as it always could.
    }
}

PreparedPage::~PreparedPage()
{
    if (m_worker.joinable())
        m_worker.join();
}

imaging::Image PreparedPage::take()
{
    if (m_worker.joinable())
        m_worker.join();
    return std::move(m_page);
}

} // namespace kestrolane
