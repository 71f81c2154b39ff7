// Reads arbitrary bytes as a label's text (a file name shown in a label may hold anything): the text
// always cuts into runs that join back into it, pictograph runs never empty and never two of a kind
// side by side, and whether it needs an image is answered without reading past its end.
#include "tk/pictographs.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string joined;
    const tk::TextRun* previous = nullptr;
    const auto runs = tk::split_pictographs(text);
    for (const tk::TextRun& run : runs) {
        if (run.text.empty() || (previous && previous->pictograph == run.pictograph))
            std::abort();
        if (run.text.data() != text.data() + joined.size())
            std::abort();
        joined += run.text;
        previous = &run;
    }
    if (joined != text)
        std::abort();
    bool any_pictograph = false;
    for (const tk::TextRun& run : runs)
        any_pictograph = any_pictograph || run.pictograph;
    if (any_pictograph && !tk::needs_text_image(text))
        std::abort();
    return 0;
}
