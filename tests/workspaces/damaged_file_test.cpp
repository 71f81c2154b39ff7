// Damaged card files through the real card workspaces: files cut off at several lengths, a page tree
// pointing at a lost page, a broken content stream, an encrypted file that lost its /Encrypt entry and a
// page with nothing on it. Each is refused in the workspace's own error box with the reason, the card
// shown before stays whole, and nothing of the damaged file reaches the queue. A page that takes too
// long to draw is stopped and reported the same way.
#include "workspace_fixture.hpp"

#include "workspaces/ayushman_module.hpp"
#include "workspaces/bal_aadhaar_module.hpp"
#include "workspaces/mahaid_module.hpp"
#include "workspaces/pan_module.hpp"
#include "workspaces/uid_module.hpp"
#include "workspaces/voter_module.hpp"
#include "imaging/codec.hpp"

#include <algorithm>
#include <functional>

using namespace workspace_testing;
using kestrolane::CardWorkspace;
using kestrolane::CardWorkspaceSpec;
using DialogKind = testing_support::DialogCall::Kind;

namespace {

using card_fixtures::PageArea;
using card_fixtures::Rgb;

// A card printed where the workspace's table cuts its sides on an A4 page; the MahaID workspace finds
// its sides by their ink, so any card page serves it.
pdf_fixtures::Page card_page_for(const CardWorkspaceSpec& spec, const Rgb& person)
{
    if (spec.front_box.right <= spec.front_box.left)
        return card_fixtures::card_page(person);
    auto area = [](const kestrolane::FractionBox& box) { return PageArea { box.left, box.top, box.right, box.bottom }; };
    const PageArea front = area(spec.front_box);
    const PageArea back = area(spec.back_box);
    constexpr Rgb CARD { 0.93, 0.93, 0.93 };
    constexpr Rgb TEXT { 0.05, 0.05, 0.05 };
    pdf_fixtures::Page page;
    page.media_box = { 0, 0, card_fixtures::A4_W, card_fixtures::A4_H };
    auto add = [&page](const PageArea& side, const PageArea& inner, const Rgb& colour) {
        page.fills.push_back(card_fixtures::fill_in(side, inner, colour));
    };
    add(front, { 0, 0, 1, 1 }, CARD);
    add(front, card_fixtures::PHOTO_IN_FRONT, person);
    for (double row : { 0.35, 0.45, 0.55 })
        add(front, { 0.40, row, 0.90, row + 0.04 }, TEXT);
    add(back, { 0, 0, 1, 1 }, CARD);
    add(back, { 0.10, 0.20, 0.35, 0.80 }, TEXT);
    add(back, { 0.45, 0.10, 0.95, 0.18 }, person);
    return page;
}

std::string card_for(const CardWorkspaceSpec& spec, const Rgb& person)
{
    return pdf_fixtures::build_pdf({ card_page_for(spec, person) });
}

// The card with a JPEG photo over its photo box whose stream holds only the first half of the JPEG's
// data, in a file whose lengths and tables are all right: the photo would draw as a grey box.
std::string card_with_half_a_photo(const CardWorkspaceSpec& spec)
{
    pdf_fixtures::Page page = card_page_for(spec, card_fixtures::PERSON_A);
    const pdf_fixtures::Box box = page.fills[1].box; // the photo's fill
    const std::vector<std::uint8_t> pixels = pdf_fixtures::photo_pixels(240, 300);
    imaging::Image photo(240, 300, imaging::Mode::RGB);
    std::copy(pixels.begin(), pixels.end(), photo.data());
    auto jpeg = imaging::encode_jpeg(photo, { .quality = 90 });
    if (!jpeg)
        throw std::runtime_error(jpeg.message());
    page.pictures.push_back({ box, 240, 300, {}, "/DCTDecode", std::string(jpeg->begin(), jpeg->begin() + jpeg->size() / 2) });
    return pdf_fixtures::build_pdf({ page });
}

bool same_image(const imaging::Image& a, const imaging::Image& b)
{
    return a.width() == b.width() && a.height() == b.height() && a.mode() == b.mode()
        && std::equal(a.data(), a.data() + a.byte_size(), b.data());
}

struct Tool {
    const char* name;
    const CardWorkspaceSpec* spec;
    std::function<CardWorkspace*(const tk::Frame&, const tk::Toplevel&, kestrolane::PrintQueue&)> open;
};

template <class W>
std::function<CardWorkspace*(const tk::Frame&, const tk::Toplevel&, kestrolane::PrintQueue&)> opener()
{
    return [](const tk::Frame& frame, const tk::Toplevel& root, kestrolane::PrintQueue& queue) -> CardWorkspace* {
        return tk::open_window<W>(frame, root, queue, [] {}, kestrolane::CardServices {});
    };
}

const Tool TOOLS[] = {
    { "UID", &kestrolane::UID_WORKSPACE, opener<kestrolane::UIDWorkspace>() },
    { "Bal Aadhaar", &kestrolane::BAL_AADHAAR_WORKSPACE, opener<kestrolane::BalAadhaarWorkspace>() },
    { "MahaID", &kestrolane::MAHAID_WORKSPACE, opener<kestrolane::MahaIDWorkspace>() },
    { "PAN", &kestrolane::PAN_CARD_WORKSPACE, opener<kestrolane::PanCardWorkspace>() },
    { "Voter", &kestrolane::VOTER_WORKSPACE, opener<kestrolane::VoterWorkspace>() },
    { "Ayushman", &kestrolane::AYUSHMAN_WORKSPACE, opener<kestrolane::AyushmanWorkspace>() },
};

// Where a damaged file is stopped, and the reason the box gives after the workspace's own first line.
enum class Stop { AtOpen, AtPage };
struct Damaged {
    std::string what;
    std::string bytes;
    Stop stop;
    std::string reason; // the start of the reason
};

// `deflated_card` is the card with its content stream deflated.
std::vector<Damaged> damaged_versions(const CardWorkspaceSpec& spec, const std::string& card, const std::string& encrypted_card,
    const std::string& deflated_card)
{
    using namespace pdf_fixtures::damage;
    const std::string opening = "The file is not a PDF or is damaged (";
    const std::string unreadable = "The file is damaged or incomplete: page 1 could not be read (";
    // Cut in the middle of the content: the top of the card would draw, the rest would be missing.
    const std::size_t stream = deflated_card.find("stream\n");
    const std::size_t middle = (stream + deflated_card.find("endstream", stream)) / 2;
    pdf_fixtures::Page blank;
    blank.media_box = { 0, 0, card_fixtures::A4_W, card_fixtures::A4_H };
    return {
        { "the first 200 bytes", cut(card, 200), Stop::AtOpen, opening },
        { "half of an AES-256 file", cut_at(encrypted_card, 0.5), Stop::AtOpen, opening },
        { "a third of an AES-256 file", cut_at(encrypted_card, 1.0 / 3), Stop::AtPage, unreadable },
        { "a content stream cut in its middle", cut(deflated_card, middle), Stop::AtPage, unreadable },
        { "an AES-256 file without its /Encrypt entry", without_encrypt(encrypted_card), Stop::AtPage, unreadable },
        { "a page tree pointing at no page", without_page_object(card), Stop::AtPage, unreadable },
        { "a broken content stream", replaced(card, " re f\n", " re }\n"), Stop::AtPage, unreadable },
        { "a photo holding half its JPEG data", card_with_half_a_photo(spec), Stop::AtPage, unreadable },
        { "a page with nothing drawn", pdf_fixtures::build_pdf({ blank }), Stop::AtPage,
            "No card was found on page 1. The file may be damaged or not fully downloaded." },
    };
}

class DamagedCardFileTest : public TkTest, public ::testing::WithParamInterface<std::size_t> {
protected:
    CardWorkspace& open(const Tool& tool)
    {
        if (!m_frame.empty())
            m_frame.destroy();
        m_frame = tk::Frame(host(), { { "-bg", "#0f172a" }, { "-width", 900 }, { "-height", 640 } });
        m_frame.pack({ { "-fill", "both" }, { "-expand", 1 } });
        CardWorkspace* workspace = tool.open(m_frame, host().as<tk::Toplevel>(), queue);
        EXPECT_NE(workspace, nullptr);
        pump();
        return *workspace;
    }
    void upload(const CardWorkspace& workspace, const std::filesystem::path& path)
    {
        dialogs().answer_file(path.string());
        press(workspace.window(), workspace.spec().upload_text);
        pump();
    }
    std::vector<DialogCall> messages()
    {
        std::vector<DialogCall> found;
        for (const DialogCall& call : dialogs().calls())
            if (call.kind != DialogKind::OpenFile && call.kind != DialogKind::SaveFile)
                found.push_back(call);
        return found;
    }
    // The box's title and first line as the workspace words a failure of this kind.
    static std::pair<std::string, std::string> box_for(const CardWorkspaceSpec& spec, Stop stop)
    {
        if (spec.one_card)
            return { spec.one_card->failure_title, spec.one_card->failure_text };
        if (stop == Stop::AtOpen)
            return { "Error", std::string(kestrolane::OPEN_FAILURE_TEXT) + "\n" };
        return { "Error", std::string(spec.extraction_failure_text) + "\n" };
    }
    // What the queue button leaves in the queue: the card shown before, or nothing in a workspace
    // that lets its card go when a new file is chosen.
    void expect_queue_holds_only(CardWorkspace& workspace, const kestrolane::CardPair& card)
    {
        dialogs().clear();
        queue.clear();
        press(workspace.window(), workspace.spec().layout.queue_text);
        if (workspace.spec().one_card) {
            EXPECT_TRUE(queue.empty());
            return;
        }
        ASSERT_EQ(queue.size(), 1u);
        EXPECT_TRUE(same_image(queue[0].front, card.front));
        EXPECT_TRUE(same_image(queue[0].back, card.back));
    }
    static kestrolane::CardPair shown_card(const CardWorkspace& workspace)
    {
        return { workspace.img_front_raw()->copy(), workspace.img_back_raw()->copy() };
    }

    pdf_fixtures::TempDir m_dir;
    tk::Frame m_frame;
    kestrolane::PrintQueue queue;
    std::vector<tk::Timer> timers;
};

TEST_P(DamagedCardFileTest, EachDamagedFileIsRefusedByNameAndLeavesTheShownCardWhole)
{
    const Tool& tool = TOOLS[GetParam()];
    const std::string card = card_for(*tool.spec, card_fixtures::PERSON_A);
    const std::filesystem::path good = write_card_pdf(m_dir, std::string(tool.name) + "-good.pdf", card, false);
    const std::filesystem::path locked = write_card_pdf(m_dir, std::string(tool.name) + "-locked.pdf", card, true);
    const std::filesystem::path deflated = m_dir / (std::string(tool.name) + "-deflated.pdf");
    ASSERT_EQ(pdf_fixtures::run({ "qpdf", "--compress-streams=y", "--object-streams=disable", good.string(), deflated.string() }), 0);
    CardWorkspace& workspace = open(tool);
    for (const Damaged& damaged : damaged_versions(*tool.spec, card, pdf_fixtures::read_file(locked), pdf_fixtures::read_file(deflated))) {
        SCOPED_TRACE(damaged.what);
        upload(workspace, good);
        ASSERT_TRUE(messages().empty()) << messages().front().text;
        ASSERT_NE(workspace.img_front_raw(), nullptr);
        const kestrolane::CardPair shown = shown_card(workspace);
        const std::string label = workspace.file_label().cget("-text");
        dialogs().clear();

        std::filesystem::path path = m_dir / "damaged.pdf";
        pdf_fixtures::write_file(path, damaged.bytes);
        upload(workspace, path);
        EXPECT_TRUE(security_dialog().empty());
        ASSERT_EQ(messages().size(), 1u);
        auto [title, first_line] = box_for(*tool.spec, damaged.stop);
        EXPECT_EQ(messages()[0].kind, DialogKind::Error);
        EXPECT_EQ(messages()[0].title, title);
        EXPECT_EQ(messages()[0].text.substr(0, first_line.size() + damaged.reason.size()), first_line + damaged.reason)
            << messages()[0].text;

        if (tool.spec->one_card) {
            // The choice of a file ends the card before; the damaged one gives none.
            EXPECT_EQ(workspace.img_front_raw(), nullptr);
            EXPECT_EQ(canvas_items(workspace.front_canvas()).size(), 0u);
        } else {
            EXPECT_EQ(workspace.file_label().cget("-text"), label);
            ASSERT_NE(workspace.img_front_raw(), nullptr);
            EXPECT_TRUE(same_image(*workspace.img_front_raw(), shown.front));
            EXPECT_TRUE(same_image(*workspace.img_back_raw(), shown.back));
            EXPECT_EQ(canvas_items(workspace.front_canvas()).size(), 1u);
            EXPECT_EQ(canvas_items(workspace.back_canvas()).size(), 1u);
        }
        expect_queue_holds_only(workspace, shown);
        dialogs().clear();
    }
}

// Everything but the cross-reference table is there: the file is repaired and its card is whole.
TEST_P(DamagedCardFileTest, ARepairedFileWhosePageHasInkIsAcceptedAsBefore)
{
    const Tool& tool = TOOLS[GetParam()];
    const std::string card = card_for(*tool.spec, card_fixtures::PERSON_B);
    CardWorkspace& workspace = open(tool);
    upload(workspace, write_card_pdf(m_dir, "whole.pdf", card, false));
    ASSERT_NE(workspace.img_front_raw(), nullptr);
    const kestrolane::CardPair whole = shown_card(workspace);
    upload(workspace, write_card_pdf(m_dir, "repaired.pdf", pdf_fixtures::damage::cut(card, card.rfind("xref")), false));
    EXPECT_TRUE(messages().empty()) << messages().front().text;
    ASSERT_NE(workspace.img_front_raw(), nullptr);
    EXPECT_TRUE(same_image(*workspace.img_front_raw(), whole.front));
    EXPECT_TRUE(same_image(*workspace.img_back_raw(), whole.back));
    dialogs().clear();
}

// A page far smaller than a card (a thumbnail, a strip cut off a scan) still holds ink, but no card
// fits on it: it is refused as a failed extraction, never shown, queued or printed as a smear.
TEST_P(DamagedCardFileTest, APageFarSmallerThanACardIsRefused)
{
    const Tool& tool = TOOLS[GetParam()];
    CardWorkspace& workspace = open(tool);
    auto grey_page = [](double width, double height) {
        pdf_fixtures::Page page;
        page.media_box = { 0, 0, width, height };
        page.fills.push_back({ { 0, 0, width, height }, 0.5, 0.5, 0.5 });
        page.fills.push_back({ { width * 0.1, height * 0.3, width * 0.3, height * 0.7 }, 0.1, 0.1, 0.1 });
        return pdf_fixtures::build_pdf({ page });
    };
    const std::pair<const char*, std::string> pages[] = {
        { "a page of 20 x 20 points", grey_page(20, 20) },
        { "a strip 3 points high", grey_page(card_fixtures::A4_W, 3) },
        { "a strip 3 points wide", grey_page(3, card_fixtures::A4_H) },
    };
    const std::filesystem::path good = write_card_pdf(m_dir, "good.pdf", card_for(*tool.spec, card_fixtures::PERSON_A), false);
    for (const auto& [what, bytes] : pages) {
        SCOPED_TRACE(what);
        upload(workspace, good);
        ASSERT_TRUE(messages().empty()) << messages().front().text;
        const kestrolane::CardPair shown = shown_card(workspace);
        dialogs().clear();
        upload(workspace, write_card_pdf(m_dir, "small.pdf", bytes, false));
        ASSERT_EQ(messages().size(), 1u) << "a card of " << workspace.img_front_raw()->width() << " x " << workspace.img_front_raw()->height()
                                         << " pixels was taken";
        auto [title, first_line] = box_for(*tool.spec, Stop::AtPage);
        EXPECT_EQ(messages()[0].kind, DialogKind::Error);
        EXPECT_EQ(messages()[0].title, title);
        EXPECT_TRUE(messages()[0].text.starts_with(first_line)) << messages()[0].text;
        if (!tool.spec->one_card) {
            ASSERT_NE(workspace.img_front_raw(), nullptr);
            EXPECT_TRUE(same_image(*workspace.img_front_raw(), shown.front));
        } else {
            EXPECT_EQ(workspace.img_front_raw(), nullptr);
        }
        expect_queue_holds_only(workspace, shown);
        dialogs().clear();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCardWorkspace, DamagedCardFileTest, ::testing::Range(std::size_t { 0 }, std::size(TOOLS)),
    [](const ::testing::TestParamInfo<std::size_t>& info) {
        std::string name = TOOLS[info.param].name;
        std::erase(name, ' ');
        return name;
    });

using DamagedCardFileOnce = DamagedCardFileTest;

TEST_F(DamagedCardFileOnce, APageThatTakesTooLongToDrawIsStoppedAndReported)
{
    const Tool& tool = TOOLS[0];
    CardWorkspace& workspace = open(tool);
    workspace.set_document_limits({ .max_render_time = std::chrono::milliseconds(100) });
    upload(workspace, write_card_pdf(m_dir, "good.pdf", card_for(*tool.spec, card_fixtures::PERSON_A), false));
    ASSERT_TRUE(messages().empty()) << messages().front().text;
    const kestrolane::CardPair shown = shown_card(workspace);

    // About 26 MB of drawing (within what a page may hold) from about 60 KB of file: over a second unbounded.
    upload(workspace, write_card_pdf(m_dir, "slow.pdf", pdf_fixtures::inflating_pdf(2'000'000), false));
    expect_messages(messages(), { { DialogKind::Error, "Error",
        "Failed to extract document:\nThe document takes too long to render (page 1 was stopped after 0.1 seconds)." } });
    ASSERT_NE(workspace.img_front_raw(), nullptr);
    EXPECT_TRUE(same_image(*workspace.img_front_raw(), shown.front));
    expect_queue_holds_only(workspace, shown);
}

// A card whose photo box holds no ink (its photo did not come through) gives no photo to enhance.
TEST_F(DamagedCardFileOnce, ABlankPhotoBoxIsRefusedBeforeTheEnhancerOpens)
{
    pdf_fixtures::Page page = card_fixtures::card_page(card_fixtures::PERSON_A);
    page.fills.erase(page.fills.begin() + 1); // the photo
    int enhancer_opened = 0;
    kestrolane::CardServices services;
    services.face_enhancer = [&enhancer_opened](const tk::Widget&, const imaging::Image&, imaging::Size, kestrolane::CardServices::ApplyFace) {
        ++enhancer_opened;
    };
    if (!m_frame.empty())
        m_frame.destroy();
    m_frame = tk::Frame(host(), { { "-bg", "#0f172a" }, { "-width", 900 }, { "-height", 640 } });
    m_frame.pack({ { "-fill", "both" }, { "-expand", 1 } });
    auto* workspace = tk::open_window<kestrolane::UIDWorkspace>(m_frame, host().as<tk::Toplevel>(), queue, [] {}, services);
    ASSERT_NE(workspace, nullptr);
    upload(*workspace, write_card_pdf(m_dir, "no-photo.pdf", pdf_fixtures::build_pdf({ page }), false));
    ASSERT_TRUE(messages().empty()) << messages().front().text;
    press(workspace->window(), "✨ HD Photo / Color Fix");
    pump();
    expect_messages(messages(), { { DialogKind::Error, "Error",
        "Could not launch Enhancer:\nNo photo was found on the card. The file may be damaged or not fully downloaded." } });
    EXPECT_EQ(enhancer_opened, 0);
}

} // namespace

namespace {

// Opening and drawing run on a worker while the window waits busy: a page that takes long to draw leaves
// the window answering its events (here a timer and an event sent to the workspace) all the while, and
// the answer is then shown as before.
TEST_F(DamagedCardFileOnce, TheWindowAnswersEventsWhileAPageIsWorkedOn)
{
    const Tool& tool = TOOLS[0];
    CardWorkspace& workspace = open(tool);
    workspace.set_document_limits({ .max_render_time = std::chrono::milliseconds(1500) });
    const std::string top = workspace.window().toplevel().path();
    int probes = 0;
    int answered_while_busy = 0;
    workspace.window().bind("<<Probe>>", tk::Command([&probes] { ++probes; }));
    std::function<void()> look = [&] {
        if (tk::call_text({ "tk", "busy", "status", top }) == "1") {
            tk::call({ "event", "generate", workspace.window().path(), "<<Probe>>" });
            ++answered_while_busy;
        }
        if (answered_while_busy < 3)
            timers.push_back(host().after(20, tk::Command(look)));
    };
    timers.push_back(host().after(20, tk::Command(look)));
    // About 26 MB of drawing: over a second of work, stopped at the limit.
    upload(workspace, write_card_pdf(m_dir, "slow.pdf", pdf_fixtures::inflating_pdf(2'000'000), false));
    EXPECT_GE(answered_while_busy, 1);
    EXPECT_EQ(probes, answered_while_busy);
    EXPECT_EQ(tk::call_text({ "tk", "busy", "status", top }), "0");
    expect_messages(messages(), { { DialogKind::Error, "Error",
        "Failed to extract document:\nThe document takes too long to render (page 1 was stopped after 1.5 seconds)." } });
    timers.clear();
}

} // namespace
