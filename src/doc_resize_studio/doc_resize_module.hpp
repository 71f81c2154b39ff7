#pragma once
// What the document resizer's module decides once, at its first use, for every window it opens: the
// document resizer's and the photo and signature resizer's.
#include "tk/file_drop.hpp"

namespace doc_resize {

// Whether files can be dropped onto the resizers' canvases: `available` is DND_AVAILABLE and
// `files_type` DND_FILES. Decided by the first call and never changed; without the toolkit's
// drag-and-drop extension the answer is {false, ""}, silently, and the windows open files by dialog.
const tk::FileDropSupport& file_drop_support();

} // namespace doc_resize
