/*
 * Loads the file-drop support on the first call and keeps that answer.
 */
#include "doc_resize_studio/doc_resize_module.hpp"

namespace doc_resize {

const tk::FileDropSupport& file_drop_support()
{
    static const tk::FileDropSupport DND = tk::load_file_drop();
    return DND;
}

} // namespace doc_resize
