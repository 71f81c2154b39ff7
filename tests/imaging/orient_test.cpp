// Turning decoded pixels upright by the EXIF orientation: every value against the image library's own
// turn, on a picture whose sides are no multiple of the tile, so every tile edge is crossed.
#include "imaging/orient.hpp"

#include "imaging/vips_bridge.hpp"

#include <gtest/gtest.h>
#include <vips/vips8>

namespace {

using imaging::Image;

TEST(Orient, EveryOrientationMatchesTheLibrarysTurn)
{
    ASSERT_TRUE(imaging::detail::ensure_vips().ok());
    Image picture(130, 70, imaging::Mode::RGB);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            std::uint8_t* p = picture.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x * 7 + y * 3);
        }
    for (int orientation = 1; orientation <= 8; ++orientation) {
        vips::VImage tagged = imaging::detail::wrap(picture).copy();
        tagged.set(VIPS_META_ORIENTATION, orientation);
        auto expected = imaging::detail::materialise(tagged.autorot());
        ASSERT_TRUE(expected.ok());
        const Image turned = imaging::orient(picture, orientation);
        ASSERT_EQ(turned.width(), expected->width()) << orientation;
        ASSERT_EQ(turned.height(), expected->height()) << orientation;
        EXPECT_EQ(std::memcmp(turned.data(), expected->data(), turned.byte_size()), 0) << "orientation " << orientation;
    }
    // A grey picture keeps its one channel.
    Image grey(5, 3, imaging::Mode::L);
    grey.pixel(0, 0)[0] = 9;
    const Image turned = imaging::orient(grey, 6);
    EXPECT_EQ(turned.mode(), imaging::Mode::L);
    EXPECT_EQ(turned.width(), 3);
    EXPECT_EQ(turned.pixel(2, 0)[0], 9) << "a quarter clockwise: the top-left corner goes to the top right";
}

} // namespace
