// Feeds arbitrary bytes to the icon decoder: the directory, PNG pictures and headerless BMP pictures
// with their masks must each give an image or an error value, never a crash, a hang or a runaway
// allocation.
#include "imaging/icon_file.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto image = imaging::decode_icon(std::span<const std::uint8_t>(data, size));
    if (image.ok()) {
        volatile std::uint8_t last = image->empty() ? 0 : image->data()[image->byte_size() - 1];
        (void)last;
    }
    return 0;
}
