/*
 * Checks the face enhancement chain against plain library calls and the preview against the
 * library's own Lanczos resize. Most chain tests go through render, which turns a failed result
 * into a test failure and an empty image. stepwise_reference rebuilds the expected picture in a
 * fixed order: auto-contrast, gamma curve, contrast, colour, smoothing, sharpening. That order
 * matters, because later tests apply a single last step to a render without it and expect
 * identical bytes. The chain is compared exactly; only the preview is allowed small rounding
 * differences.
 */
#include "photo_enhancer/face_enhancement_chain.hpp"

#include "face_photo.hpp"
#include "imaging/enhance.hpp"
#include "imaging/pixel_maps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace kestrolane;
using imaging::Image;
using imaging::Mode;
using testing_support::make_face_photo;
using testing_support::same_pixels;

namespace {

// The chain as it reads, one library operation per step on a fresh copy: what the two-pass version
// must reproduce value for value.
Image stepwise_reference(const Image& original, const FaceSettings& s)
{
    Image img = original.copy();
    // A failed stretch is no error here: img then stays the plain copy and the later steps work on
    // that.
    if (auto stretched = imaging::autocontrast(img, 0.5))
        img = std::move(stretched).value();
    auto curve = gamma_table(s.shadow);
    // The curve once per band (filled by index: gcc 12 at -O3 takes repeated inserts for an overflow).
    std::vector<std::uint8_t> table(curve.size() * 3);
    // The index wraps at the curve's length, so with 256 entries table[256] is curve[0] again, the
    // start of the second band.
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = curve[i % curve.size()];
    img = std::move(imaging::apply_lut(img, table)).value();
    img = imaging::enhance_contrast(img, s.contrast);
    img = imaging::enhance_color(img, s.color);
    // One slider sets both the blur radius and the share of blur mixed in: 0.6 blends 60 per cent
    // of a radius 1.2 blur over the sharp picture. At 1.0 the blur replaces it entirely.
    if (s.smooth > 0.0)
        img = std::move(imaging::blend(img, *imaging::gaussian_blur(img, s.smooth * 2.0), std::min(s.smooth, 1.0))).value();
    // Sharpening comes after smoothing; swapped, the blur would soften the edges just raised and
    // the bytes would differ. The cast cuts the percentage, so 0.29 gives 28.
    if (s.sharp > 0.0)
        img = std::move(imaging::unsharp_mask(img, 1.5, static_cast<int>(s.sharp * 100), 3)).value();
    return img;
}

// The check is an EXPECT because gtest's ASSERT macros return without a value and so do not
// compile in a function that returns an Image. After a failure the caller goes on with an empty
// image.
Image render(const Image& photo, const FaceSettings& settings)
{
    auto result = enhance_face(photo, settings);
    EXPECT_TRUE(result.ok());
    return result.ok() ? std::move(result).value() : Image();
}

// Factors of 1.0 and a gamma of 1.0 change no level, and zero skips sharpening and smoothing.
// Auto-contrast has no setting, so it remains the one step that still acts.
constexpr FaceSettings NEUTRAL { .shadow = 1.0, .contrast = 1.0, .color = 1.0, .sharp = 0.0, .smooth = 0.0 };

TEST(GammaTable, HasTheTellingEntries)
{
    struct Case {
        double gamma;
        int entry1, entry64, entry128, entry192, entry254;
    };
    // The entries agree with 255 * (i / 255)^(1 / gamma) cut to a whole number, not rounded: gamma
    // 2.5 takes 64 to about 146.7 and the table holds 146. In the last row 192 tells the limit
    // apart: with gamma 0.1 it gives 14, with 0.05 it would give 0.
    const Case cases[] = {
        { 0.5, 0, 16, 64, 144, 253 },
        { 1.0, 1, 64, 128, 192, 254 },
        { 1.45, 5, 98, 158, 209, 254 },
        { 2.5, 27, 146, 193, 227, 254 },
        { 0.05, 0, 0, 0, 14, 245 }, // below 0.1 counts as 0.1
    };
    for (const Case& c : cases) {
        auto table = gamma_table(c.gamma);
        EXPECT_EQ(table[0], 0) << c.gamma;
        EXPECT_EQ(table[1], c.entry1) << c.gamma;
        EXPECT_EQ(table[64], c.entry64) << c.gamma;
        EXPECT_EQ(table[128], c.entry128) << c.gamma;
        EXPECT_EQ(table[192], c.entry192) << c.gamma;
        EXPECT_EQ(table[254], c.entry254) << c.gamma;
        EXPECT_EQ(table[255], 255) << c.gamma;
    }
}

TEST(GammaCorrection, MapsEveryColourChannelAndLeavesAlphaImagesAlone)
{
    auto curve = gamma_table(1.45);
    Image rgb = make_face_photo(20, 10);
    Image mapped = apply_gamma_correction(rgb.copy(), 1.45);
    // Walks bytes rather than pixels, since all three colour channels go through the same curve.
    for (std::size_t i = 0; i < rgb.byte_size(); ++i)
        ASSERT_EQ(mapped.data()[i], curve[rgb.data()[i]]) << i;

    Image grey = imaging::to_grey(rgb);
    Image grey_mapped = apply_gamma_correction(grey.copy(), 1.45);
    EXPECT_EQ(grey_mapped.data()[7], curve[grey.data()[7]]);

    // 256 entries do not fit four channels: the image comes back as it was.
    Image rgba = imaging::convert(rgb, Mode::RGBA);
    // Gamma 2.5 would lift a level of 128 to 193, so a curve applied by mistake could hardly go
    // unnoticed.
    EXPECT_TRUE(same_pixels(apply_gamma_correction(rgba.copy(), 2.5), rgba));
}

TEST(Chain, EqualsTheStepsOneAtATime)
{
    // The last two rows push the sliders in opposite directions, and both turn smoothing and
    // sharpening on, so every step has work to do. The sharpness of 0.29 also brings in the
    // truncation to 28 per cent.
    const FaceSettings cases[] = {
        FACE_INITIAL_SETTINGS,
        FACE_MAGIC_FIX_SETTINGS,
        NEUTRAL,
        { .shadow = 2.5, .contrast = 0.5, .color = 2.0, .sharp = 3.0, .smooth = 1.0 },
        { .shadow = 0.5, .contrast = 2.0, .color = 0.5, .sharp = 0.29, .smooth = 0.6 },
    };
    // 500 x 400 is large enough for every pass to share its rows among threads, so shares meet inside it.
    for (const Image& photo : { make_face_photo(61, 47), make_face_photo(500, 400) })
        for (const FaceSettings& s : cases) {
            Image result = render(photo, s);
            EXPECT_TRUE(same_pixels(result, stepwise_reference(photo, s)))
                << photo.width() << " x " << photo.height() << ": " << s.shadow << " " << s.contrast << " " << s.color << " " << s.sharp << " " << s.smooth;
        }
}

TEST(Chain, NeutralSlidersStillAutoContrast)
{
    Image photo = make_face_photo(40, 30); // levels well inside 0..255, so the stretch shows
    Image result = render(photo, NEUTRAL);
    // The other steps are neutral, so the stretch alone must account for the whole result.
    EXPECT_TRUE(same_pixels(result, *imaging::autocontrast(photo, 0.5)));
    EXPECT_FALSE(same_pixels(result, photo));
}

TEST(Chain, SharpnessIsTruncatedToWholePercent)
{
    struct Case {
        double sharp;
        int percent;
    };
    // 0.29 * 100 comes out just below 29 in binary floating point, so truncation yields 28 where
    // rounding would yield 29.
    for (Case c : { Case { 0.009, 0 }, Case { 1.239, 123 }, Case { 0.29, 28 }, Case { 1.5, 150 }, Case { 2.0, 200 } })
        EXPECT_EQ(sharpen_percent(c.sharp), c.percent) << c.sharp;

    Image photo = make_face_photo(40, 30);
    // The declarators run left to right, so tiny and odd copy the initial settings before
    // off.sharp is set to zero. The three differ in sharpness alone.
    FaceSettings off = FACE_INITIAL_SETTINGS, tiny = off, odd = off;
    off.sharp = 0.0;
    tiny.sharp = 0.009;
    odd.sharp = 1.239;
    Image unsharpened = render(photo, off);
    EXPECT_TRUE(same_pixels(render(photo, tiny), unsharpened)); // 0 per cent changes nothing
    // Holds because sharpening is the last step: adding it to the finished unsharpened render
    // equals rendering with it.
    EXPECT_TRUE(same_pixels(render(photo, odd), *imaging::unsharp_mask(unsharpened, 1.5, 123, 3)));
    EXPECT_FALSE(same_pixels(render(photo, odd), unsharpened));
}

TEST(Chain, SkinSmoothOneIsTheRadiusTwoBlurAndZeroSkipsIt)
{
    Image photo = make_face_photo(40, 30);
    FaceSettings plain = NEUTRAL, full = NEUTRAL;
    full.smooth = 1.0;
    Image unsmoothed = render(photo, plain);
    // With sharpness at zero, smoothing is the last step, so the blur can be applied to the
    // finished unsmoothed render.
    EXPECT_TRUE(same_pixels(render(photo, full), *imaging::gaussian_blur(unsmoothed, 2.0)));
    EXPECT_FALSE(same_pixels(render(photo, full), unsmoothed));
}

TEST(Chain, GreyAndAlphaPhotosKeepTheirKindAndSize)
{
    Image rgb = make_face_photo(30, 20);
    Image grey = imaging::to_grey(rgb);
    Image grey_result = render(grey, FACE_MAGIC_FIX_SETTINGS);
    EXPECT_EQ(grey_result.mode(), Mode::L);
    EXPECT_FALSE(same_pixels(grey_result, grey));

    // Alpha: auto-contrast and gamma do not apply and are skipped; alpha itself is never touched.
    Image rgba = imaging::convert(rgb, Mode::RGBA);
    // Every fourth byte from index 3 is alpha. The values 3, 7, 11 and so on repeat only after 251
    // pixels, out of step with the 30-pixel rows, so alpha moved by a row would show too.
    for (std::size_t i = 3; i < rgba.byte_size(); i += 4)
        rgba.data()[i] = static_cast<std::uint8_t>(i % 251);
    Image rgba_result = render(rgba, FACE_MAGIC_FIX_SETTINGS);
    ASSERT_EQ(rgba_result.mode(), Mode::RGBA);
    ASSERT_EQ(rgba_result.width(), 30);
    for (std::size_t i = 3; i < rgba.byte_size(); i += 4)
        ASSERT_EQ(rgba_result.data()[i], rgba.data()[i]) << i;
}

TEST(Preview, FitsTheBoxWithoutEnlarging)
{
    struct Case {
        int width, height, preview_width, preview_height;
    };
    // The smaller of the two ratios decides: 1200 x 1500 gives 240 / 1200 = 0.2 and 270 / 1500 =
    // 0.18, hence 216 x 270. A photo that already fits, such as 120 x 150, keeps its size.
    for (Case c : { Case { 480, 540, 240, 270 }, Case { 600, 300, 240, 120 }, Case { 120, 150, 120, 150 }, Case { 1200, 1500, 216, 270 } }) {
        Image photo = make_face_photo(c.width, c.height);
        auto preview = face_preview(photo);
        ASSERT_TRUE(preview.ok());
        EXPECT_EQ(preview->width(), c.preview_width) << c.width << "x" << c.height;
        EXPECT_EQ(preview->height(), c.preview_height) << c.width << "x" << c.height;
        if (c.width == c.preview_width) {
            EXPECT_TRUE(same_pixels(*preview, photo)); // shown at its own size, untouched
        }
    }
}

TEST(Preview, IsALanczosReductionThatKeepsFlatAreasFlat)
{
    // On a flat photo any kernel whose weights do not add up to one after rounding shifts the
    // level. Three different channel values also reveal swapped channels.
    Image flat = imaging::new_image(480, 540, Mode::RGB, { 201, 87, 13, 255 });
    EXPECT_TRUE(same_pixels(*face_preview(flat), imaging::new_image(240, 270, Mode::RGB, { 201, 87, 13, 255 })));

    // Against the image library's own Lanczos resampler: rounding apart, the same reduction, for every
    // kind of photo (RGB takes a path of its own) and for reductions by less than two, where the
    // kernel keeps its own width, as well as by more.
    struct Case {
        Mode mode;
        int width, height;
    };
    // The reductions are by 2, 1.5 and 2.5 for the first three, 1.5 for grey, then 2 and about
    // 1.26 with alpha.
    for (Case c : { Case { Mode::RGB, 480, 540 }, Case { Mode::RGB, 360, 405 }, Case { Mode::RGB, 600, 300 },
             Case { Mode::L, 360, 405 }, Case { Mode::RGBA, 480, 540 }, Case { Mode::RGBA, 300, 340 } }) {
        Image photo = imaging::convert(make_face_photo(c.width, c.height), c.mode);
        Image ours = std::move(face_preview(photo)).value();
        imaging::Size size = imaging::thumbnail_size({ c.width, c.height }, FACE_PREVIEW_BOX);
        Image library = std::move(imaging::resize(photo, size.width, size.height, imaging::Resample::Lanczos)).value();
        ASSERT_EQ(ours.mode(), c.mode);
        // Must hold before the loop, which uses one index for both buffers.
        ASSERT_EQ(ours.byte_size(), library.byte_size());
        int worst = 0;
        long long total = 0;
        for (std::size_t i = 0; i < ours.byte_size(); ++i) {
            int d = std::abs(ours.data()[i] - library.data()[i]);
            worst = std::max(worst, d);
            total += d;
        }
        EXPECT_LE(worst, 3) << c.width << "x" << c.height << " mode " << static_cast<int>(c.mode);
        // The average catches a slight drift over the whole picture that the limit of 3 per byte
        // would let through. For 240 x 270 RGB, 194400 bytes, the differences must add up to less
        // than 48600.
        EXPECT_LT(static_cast<double>(total) / ours.byte_size(), 0.25) << c.width << "x" << c.height;
    }
}

TEST(Chain, AnEmptyPhotoGivesAnEmptyResultNotACrash)
{
    Image empty(0, 0, Mode::RGB);
    auto result = enhance_face(empty, FACE_MAGIC_FIX_SETTINGS);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result->empty());
    // The preview has to accept the empty result as well, although a zero side offers no ratio to
    // scale by.
    ASSERT_TRUE(face_preview(*result).ok());
}

} // namespace
