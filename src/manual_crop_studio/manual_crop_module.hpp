#pragma once
// What the manual crop studio's module decides once, when it loads, for every crop window it opens.
#include "tk/file_drop.hpp"

namespace manual_crop {

// Whether files can be dropped onto the crop window (`available` is DND, `files_type` DND_FILES).
// Decided by the first call and never changed; without the toolkit's drag-and-drop extension the
// answer is {false, ""}, silently, and documents come in through "📂 Upload Document" only.
const tk::FileDropSupport& file_drop_support();

} // namespace manual_crop
