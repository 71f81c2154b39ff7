// Feeds arbitrary bytes to the image decoders: every input must give an image or an error value,
// never a crash, a hang or a runaway allocation.
#include "imaging/codec.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> bytes(data, size);
    // A lower bound than the application's keeps each run within the fuzzer's memory limit.
    imaging::DecodeOptions options;
    options.max_pixels = 16'000'000;
    auto image = imaging::decode(bytes, options);
    if (image.ok()) {
        volatile std::uint8_t first = image->empty() ? 0 : image->data()[0];
        (void)first;
    }
    options.apply_orientation = false;
    options.alpha = imaging::Alpha::CompositeOnWhite;
    (void)imaging::decode(bytes, options);
    (void)imaging::read_resolution(bytes);
    return 0;
}
