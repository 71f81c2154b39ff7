// Pictures cut short, as an interrupted download leaves them, through each tool that opens pictures:
// the ABHA workspace, the manual crop studio and the photo and signature resizer. A JPEG cut at 90 %
// with its end marker put back, and JPEGs and PNGs missing their last 5 % to 0.5 %: each tool refuses
// every one in its own error box, naming the damage, on every try, and takes nothing of it.
#include "main_window_fixture.hpp"

#include "doc_resize_studio/photo_signature_resize.hpp"
#include "imaging/codec.hpp"
#include "manual_crop_studio/manual_crop_workspace.hpp"
#include "util/utf8.hpp"
#include "workspaces/abha_module.hpp"

using namespace workspace_testing;
using DialogKind = testing_support::DialogCall::Kind;

namespace {

// A photo-like picture (gradients under noise), large enough for the image library to share its
// decoding among threads: a front above a back, so that the ABHA workspace would take it whole.
imaging::Image photo()
{
    imaging::Image image(1600, 1200, imaging::Mode::RGB);
    std::uint32_t seed = 7;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) % 24);
            const bool paper = y < 40 || y > 1160 || (y > 580 && y < 620) || x < 40 || x > 1560;
            std::uint8_t* p = image.pixel(x, y);
            p[0] = paper ? 255 : static_cast<std::uint8_t>(x * 200 / image.width() + noise);
            p[1] = paper ? 255 : static_cast<std::uint8_t>(y * 200 / image.height() + noise);
            p[2] = paper ? 255 : static_cast<std::uint8_t>(60 + noise);
        }
    return image;
}

struct CutFile {
    std::string name;
    std::filesystem::path path;
};

// The table of cuts, written into `dir`.
std::vector<CutFile> write_cut_files(const pdf_fixtures::TempDir& dir)
{
    const imaging::Image picture = photo();
    const std::vector<std::uint8_t> jpeg = *imaging::encode_jpeg(picture, { .quality = 90 });
    const std::vector<std::uint8_t> png = *imaging::encode_png(picture);
    struct Cut {
        const char* name;
        const std::vector<std::uint8_t>* file;
        double kept;
        bool end_marker;
    };
    const Cut cuts[] = {
        { "90-with-end.jpg", &jpeg, 0.90, true }, { "95.jpg", &jpeg, 0.95, false }, { "98.jpg", &jpeg, 0.98, false },
        { "99.5.jpg", &jpeg, 0.995, false }, { "95.png", &png, 0.95, false }, { "98.png", &png, 0.98, false },
        { "99.5.png", &png, 0.995, false },
    };
    std::vector<CutFile> files;
    for (const Cut& cut : cuts) {
        std::string bytes(cut.file->begin(), cut.file->begin() + static_cast<long>(static_cast<double>(cut.file->size()) * cut.kept));
        if (cut.end_marker)
            bytes += "\xFF\xD9";
        files.push_back({ cut.name, dir / ("cut-" + std::string(cut.name)) });
        pdf_fixtures::write_file(files.back().path, bytes);
    }
    return files;
}

constexpr int TRIES = 5;

class CutPictures : public TkTest {
protected:
    // The error boxes shown since the last call.
    std::vector<DialogCall> new_errors()
    {
        std::vector<DialogCall> errors;
        const auto& calls = dialogs().calls();
        for (std::size_t i = m_seen; i < calls.size(); ++i)
            if (calls[i].kind == DialogKind::Error)
                errors.push_back(calls[i]);
        m_seen = calls.size();
        return errors;
    }
    void expect_refused(const CutFile& file, const std::string& title, const std::string& prefix)
    {
        const std::vector<DialogCall> errors = new_errors();
        ASSERT_EQ(errors.size(), 1u) << file.name << " was taken";
        EXPECT_EQ(errors[0].title, title) << file.name;
        EXPECT_EQ(errors[0].text.rfind(prefix + "The image file is damaged or incomplete", 0), 0u) << file.name << ": " << errors[0].text;
    }

    pdf_fixtures::TempDir m_dir;
    std::vector<CutFile> m_files = write_cut_files(m_dir);
    std::size_t m_seen = 0;
};

TEST_F(CutPictures, TheAbhaWorkspaceRefusesEachOnEveryTry)
{
    tk::Frame frame(host(), { { "-bg", "#0f172a" }, { "-width", 900 }, { "-height", 640 } });
    frame.pack({ { "-fill", "both" }, { "-expand", 1 } });
    kestrolane::PrintQueue queue;
    auto* workspace = tk::open_window<kestrolane::AbhaWorkspace>(frame, host().as<tk::Toplevel>(), queue, [] {}, kestrolane::CardServices {});
    ASSERT_NE(workspace, nullptr);
    for (const CutFile& file : m_files)
        for (int attempt = 0; attempt < TRIES; ++attempt) {
            dialogs().answer_file(file.path.string());
            press(workspace->window(), "📥 Upload ABHA File");
            pump();
            expect_refused(file, "Error", "Failed to load ABHA file:\n");
            EXPECT_EQ(workspace->original_front(), nullptr) << file.name;
        }
}

TEST_F(CutPictures, TheManualCropStudioRefusesEachOnEveryTry)
{
    auto* studio = tk::open_window<manual_crop::ManualCropWorkspace>(host(), nullptr);
    ASSERT_NE(studio, nullptr);
    pump();
    for (const CutFile& file : m_files)
        for (int attempt = 0; attempt < TRIES; ++attempt) {
            studio->load(file.path.string());
            pump();
            expect_refused(file, "Error", "Could not process document.\n");
            EXPECT_FALSE(studio->session().loaded()) << file.name;
        }
    studio->cleanup_and_close();
}

TEST_F(CutPictures, ThePhotoAndSignatureResizerRefusesEachOnEveryTry)
{
    auto* resizer = tk::open_window<doc_resize::PhotoSignatureResize>(host());
    ASSERT_NE(resizer, nullptr);
    pump();
    for (const CutFile& file : m_files)
        for (int attempt = 0; attempt < TRIES; ++attempt) {
            resizer->load_image(file.path.string());
            pump();
            expect_refused(file, "Cannot Open Image", "The image could not be opened.\n\n");
            EXPECT_EQ(resizer->session().image(), nullptr) << file.name;
        }
}

} // namespace
