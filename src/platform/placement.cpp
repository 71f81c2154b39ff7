// Where a page lands on the printable area: shared by every print system, and free of any encoder,
// so that a print job that draws through a device context needs nothing more.
#include "platform/page_document.hpp"

namespace platform {

PixelRect Placement::box_on(const PrintableArea& area) const
{
    if (m_stretch)
        return PixelRect { 0, 0, area.width, area.height };
    if (m_centred)
        return PixelRect { (area.width - m_box.width) / 2, (area.height - m_box.height) / 2, m_box.width, m_box.height };
    return m_box;
}

} // namespace platform
