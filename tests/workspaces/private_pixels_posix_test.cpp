// A citizen's photo never reaches the shared temporary folder. A 48-megapixel phone photo stored
// sideways with an EXIF turn (more than the image library's usual threshold for decoding to a file)
// is opened in each tool that turns pictures upright: the ABHA workspace, the document resizer and
// the photo and signature resizer. TMPDIR names an empty folder of this program's own, watched
// with inotify all the while, so a file that appears there even for a moment is seen. Each tool
// shows the picture upright.
#include "main_window_fixture.hpp"
#include "test_output.hpp"

#include "doc_resize_studio/doc_loading.hpp"
#include "doc_resize_studio/photo_signature_session.hpp"
#include "imaging/codec.hpp"
#include "imaging/geometry.hpp"
#include "util/path_text.hpp"
#include "workspaces/abha_module.hpp"

#include <cstdlib>
#include <glib.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <vips/vips8>

using namespace workspace_testing;
using kestrolane::AbhaWorkspace;

namespace {

// The folder TMPDIR names for the whole program, set in main() before any library asks for it.
std::filesystem::path g_shared_temp;

// Upright, the photo is portrait: a card front above its back on white paper, as an ABHA card is
// photographed; the front's photo box blue, the back's bar red.
constexpr int UPRIGHT_W = 6000, UPRIGHT_H = 8000;
constexpr imaging::Color PAPER { 255, 255, 255, 255 }, CARD { 215, 215, 215, 255 }, PERSON { 30, 60, 200, 255 },
    BAR { 200, 30, 30, 255 };
constexpr imaging::Box FRONT { 400, 400, 5600, 3700 }, BACK { 400, 4300, 5600, 7600 };
constexpr imaging::Box PERSON_BOX { 700, 1200, 1900, 2900 }, BAR_BOX { 800, 4700, 5200, 5300 };

imaging::Image upright_photo()
{
    imaging::Image photo = imaging::new_image(UPRIGHT_W, UPRIGHT_H, imaging::Mode::RGB, PAPER);
    for (auto [box, colour] : { std::pair { FRONT, CARD }, { BACK, CARD }, { PERSON_BOX, PERSON }, { BAR_BOX, BAR } })
        imaging::paste(photo, imaging::new_image(box.width(), box.height(), imaging::Mode::RGB, colour), box.left, box.top);
    return photo;
}

// The photo as a phone stores it: turned a quarter counter-clockwise (8000 × 6000), the tag saying to
// turn it back clockwise for showing.
std::filesystem::path write_sideways_photo(const std::filesystem::path& folder)
{
    const std::filesystem::path path = folder / "phone-photo.jpg";
    imaging::Image stored = imaging::rotate(upright_photo(), 1);
    vips::VImage image = vips::VImage::new_from_memory(stored.data(), stored.byte_size(), stored.width(), stored.height(), 3, VIPS_FORMAT_UCHAR);
    image = image.copy();
    image.set(VIPS_META_ORIENTATION, 6);
    image.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 90));
    return path;
}

bool near(imaging::Color got, imaging::Color wanted)
{
    return std::abs(got.r - wanted.r) < 30 && std::abs(got.g - wanted.g) < 30 && std::abs(got.b - wanted.b) < 30;
}

// The colour at the fraction (fx, fy) of an image.
imaging::Color colour_at(const imaging::Image& image, double fx, double fy)
{
    return *imaging::read_pixel(image, static_cast<int>(image.width() * fx), static_cast<int>(image.height() * fy));
}

// Records every name that appears in the shared temporary folder from its construction on.
class FolderWatch {
public:
    explicit FolderWatch(const std::filesystem::path& folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_watch = inotify_add_watch(m_fd, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    }
    ~FolderWatch() { close(m_fd); }
    bool watching() const { return m_fd >= 0 && m_watch >= 0; }
    // The names created so far.
    std::vector<std::string> appeared()
    {
        alignas(inotify_event) char buffer[8192];
        for (ssize_t length; (length = read(m_fd, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + length;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                m_names.push_back(event->len ? event->name : "?");
                at += sizeof(inotify_event) + event->len;
            }
        return m_names;
    }

private:
    int m_fd;
    int m_watch = -1;
    std::vector<std::string> m_names;
};

class PrivatePixels : public TkTest {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        ASSERT_EQ(std::filesystem::path(g_get_tmp_dir()), g_shared_temp) << "the libraries must see the watched folder as TMPDIR";
        m_photo = write_sideways_photo(testing_support::test_output_folder("private-pixels"));
        m_watch.emplace(g_shared_temp);
        ASSERT_TRUE(m_watch->watching());
    }
    void TearDown() override
    {
        EXPECT_TRUE(m_watch->appeared().empty()) << "a file appeared in the shared temporary folder: " << m_watch->appeared().front();
        EXPECT_TRUE(std::filesystem::is_empty(g_shared_temp));
        m_watch.reset();
        TkTest::TearDown();
    }

    std::filesystem::path m_photo;
    std::optional<FolderWatch> m_watch;
};

TEST_F(PrivatePixels, TheAbhaWorkspaceOpensTheSidewaysPhotoUprightWithoutATemporaryFile)
{
    tk::Frame frame(host(), { { "-bg", "#0f172a" }, { "-width", 900 }, { "-height", 640 } });
    frame.pack({ { "-fill", "both" }, { "-expand", 1 } });
    kestrolane::PrintQueue queue;
    AbhaWorkspace* workspace = tk::open_window<AbhaWorkspace>(frame, host().as<tk::Toplevel>(), queue, [] {}, kestrolane::CardServices {});
    ASSERT_NE(workspace, nullptr);
    dialogs().answer_file(m_photo.string());
    press(workspace->window(), "📥 Upload ABHA File");
    pump();
    EXPECT_TRUE(message_boxes(dialogs().calls()).empty()) << message_boxes(dialogs().calls()).front().text;
    ASSERT_NE(workspace->original_front(), nullptr);
    // Upright, the front (with the blue photo) lies above the back (with the red bar); the card is wide.
    const imaging::Image& front = *workspace->original_front();
    const imaging::Image& back = *workspace->original_back();
    EXPECT_GT(front.width(), front.height());
    EXPECT_TRUE(near(colour_at(front, 0.25, 0.5), PERSON));
    EXPECT_TRUE(near(colour_at(back, 0.5, 0.2), BAR));
}

TEST_F(PrivatePixels, TheDocumentResizerOpensTheSidewaysPhotoUprightWithoutATemporaryFile)
{
    auto pages = doc_resize::load_document_pages(m_photo.string());
    ASSERT_TRUE(pages.ok()) << pages.message();
    ASSERT_EQ(pages->page_count(), 1);
    auto shown = doc_resize::document_page(*pages, 0);
    ASSERT_TRUE(shown.ok()) << shown.message();
    const imaging::Image& page = **shown;
    EXPECT_EQ(page.width(), UPRIGHT_W);
    EXPECT_EQ(page.height(), UPRIGHT_H);
    EXPECT_TRUE(near(*imaging::read_pixel(page, 1300, 2000), PERSON));
    EXPECT_TRUE(near(*imaging::read_pixel(page, 3000, 5000), BAR));
}

TEST_F(PrivatePixels, ThePhotoAndSignatureResizerOpensTheSidewaysPhotoUprightWithoutATemporaryFile)
{
    doc_resize::PhotoSignatureSession session;
    auto loaded = session.load(m_photo.string());
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    ASSERT_NE(session.image(), nullptr);
    const imaging::Image& image = *session.image();
    EXPECT_EQ(image.width(), UPRIGHT_W);
    EXPECT_EQ(image.height(), UPRIGHT_H);
    EXPECT_TRUE(near(*imaging::read_pixel(image, 1300, 2000), PERSON));
    EXPECT_TRUE(near(*imaging::read_pixel(image, 3000, 5000), BAR));
}

// Whatever opens a picture for reading in any order later (the library decodes those whole before
// the first pixel), the threshold set where the library starts keeps the pixels in memory.
TEST_F(PrivatePixels, APictureTheLibraryOpensForRandomAccessStaysInMemory)
{
    ASSERT_TRUE(imaging::decode_file(m_photo.string()).ok()); // starts the library as the program does
    vips::VImage opened = vips::VImage::new_from_file(m_photo.c_str(), vips::VImage::option()->set("access", VIPS_ACCESS_RANDOM));
    ASSERT_GT(static_cast<double>(VIPS_IMAGE_SIZEOF_IMAGE(opened.get_image())), static_cast<double>(100u << 20)) << "over the library's usual threshold";
    EXPECT_NEAR(opened.getpoint(2000, 4700)[2], PERSON.b, 30.0) << "the stored picture, sideways";
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A folder of this process's own, empty, before any library reads TMPDIR.
    g_shared_temp = std::filesystem::absolute(std::filesystem::path(KL_TEST_OUTPUT_DIR) / "private-pixels" / ("tmp-" + std::to_string(getpid())));
    std::filesystem::remove_all(g_shared_temp);
    std::filesystem::create_directories(g_shared_temp);
    setenv("TMPDIR", g_shared_temp.c_str(), 1);
    const int failed = RUN_ALL_TESTS();
    std::filesystem::remove_all(g_shared_temp);
    return failed;
}
