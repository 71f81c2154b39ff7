/*
 * Redraws its photo from the stored style each time the text is set.
 */
#include "tk/shaped_text.hpp"

namespace tk {

ShapedText::ShapedText(std::string_view text, const TextStyle& style)
    : m_style(style)
{
    set_text(text);
}

void ShapedText::set_text(std::string_view text)
{
    m_text = std::string(text);
    m_photo.put(render_text(m_text, m_style));
}

} // namespace tk
