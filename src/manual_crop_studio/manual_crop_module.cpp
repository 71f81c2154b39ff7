/*
 * Keeps the drag-and-drop answer in a static filled on first use.
 */
#include "manual_crop_studio/manual_crop_module.hpp"

namespace manual_crop {

const tk::FileDropSupport& file_drop_support()
{
    static const tk::FileDropSupport DND = tk::load_file_drop();
    return DND;
}

} // namespace manual_crop
