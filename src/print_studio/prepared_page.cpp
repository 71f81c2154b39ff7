#include "print_studio/prepared_page.hpp"

#include "imaging/geometry.hpp"
#include "util/worker_pool.hpp"

#include <algorithm>
#include <new>
#include <vector>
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

PreparedBands::PreparedBands(int width, int height)
{
    try {
        m_worker = std::jthread([buffers = m_buffers, width, height] {
            std::vector<int> rows(static_cast<std::size_t>(std::min(util::worker_count(), (height + imaging::BAND_ROWS - 1) / imaging::BAND_ROWS)),
                std::min(height, imaging::BAND_ROWS));
            if (height > imaging::BAND_ROWS && height % imaging::BAND_ROWS != 0)
                rows.push_back(height % imaging::BAND_ROWS);
            try {
                for (int band_rows : rows)
                    buffers->give(imaging::new_image(width, band_rows, imaging::Mode::RGB, imaging::kWhite));
            } catch (const std::bad_alloc&) {
                // Fewer bands made ahead: the encoder makes the others.
            }
        });
    } catch (const std::system_error&) {
        // No thread to spare: the encoder makes its bands as it always could.
    }
}

PreparedBands::~PreparedBands()
{
    if (m_worker.joinable())
        m_worker.join();
}

std::shared_ptr<imaging::BandBuffers> PreparedBands::buffers()
{
    if (m_worker.joinable())
        m_worker.join();
    return m_buffers;
}

} // namespace kestrolane
