// What every card workspace hands on and how it tells a document that gives no card: the card type
// each passes to the A4 and 4x6 sheets (it decides the corners on a single A4 sheet), the words for
// a document without pages, and a card whose previews cannot be drawn.
#include "main_window_fixture.hpp"

#include "workspaces/abha_module.hpp"
#include "workspaces/ayushman_module.hpp"
#include "workspaces/bal_aadhaar_module.hpp"
#include "workspaces/mahaid_module.hpp"
#include "workspaces/pan_module.hpp"
#include "workspaces/uid_module.hpp"
#include "workspaces/voter_module.hpp"

#include <functional>

using namespace workspace_testing;
using kestrolane::CardServices;
using DialogKind = testing_support::DialogCall::Kind;

namespace {

// An A4 page striped in greys from edge to edge: ink and detail in every box any workspace cuts,
// with thin white rows between the stripes where a workspace may look for the gap between sides.
std::string striped_page_pdf()
{
    pdf_fixtures::Page page;
    page.media_box = { 0, 0, card_fixtures::A4_W, card_fixtures::A4_H };
    constexpr int STRIPES = 40;
    for (int i = 0; i < STRIPES; ++i) {
        double shade = i % 2 ? 0.35 : 0.75;
        double y0 = card_fixtures::A4_H * i / STRIPES, y1 = card_fixtures::A4_H * (i + 1) / STRIPES - 1;
        page.fills.push_back({ { 0, y0, card_fixtures::A4_W, y1 }, shade, shade * 0.9, shade * 0.8 });
        page.fills.push_back({ { card_fixtures::A4_W * 0.3, y0, card_fixtures::A4_W * 0.4, y1 }, 0.6, 0.1, 0.1 });
    }
    return pdf_fixtures::build_pdf({ page });
}

class CardOutcomes : public TkTest {
public:
    template <class W>
    tk::Frame open(CardServices services)
    {
        m_frame = tk::Frame(host(), { { "-bg", "#0f172a" }, { "-width", 900 }, { "-height", 640 } });
        m_frame.pack({ { "-fill", "both" }, { "-expand", 1 } });
        W* workspace = tk::open_window<W>(m_frame, host().as<tk::Toplevel>(), m_queue, [] {}, std::move(services));
        EXPECT_NE(workspace, nullptr);
        pump();
        return m_frame;
    }
    // Presses the first button whose text holds `part`.
    void press_containing(const tk::Widget& top, const std::string& part)
    {
        for (const tk::Widget& widget : descendants(top)) {
            if (widget.widget_class() == "Button" && widget.cget("-text").find(part) != std::string::npos) {
                widget.as<tk::Button>().invoke();
                pump();
                return;
            }
        }
        ADD_FAILURE() << "no button with \"" << part << "\"";
    }

protected:
    void upload(const tk::Widget& workspace, const std::filesystem::path& path)
    {
        dialogs().answer_file(path.string());
        press_containing(workspace, "Upload");
    }
    std::vector<DialogCall> messages() { return message_boxes(dialogs().calls()); }

    pdf_fixtures::TempDir m_dir;
    tk::Frame m_frame;
    kestrolane::PrintQueue m_queue;
};

struct Workspace {
    const char* name;
    std::function<tk::Frame(CardOutcomes&, CardServices)> open;
    const char* card_type;
};

template <class W>
std::function<tk::Frame(CardOutcomes&, CardServices)> opener()
{
    return [](CardOutcomes& test, CardServices services) { return test.template open<W>(std::move(services)); };
}

} // namespace

// The types are those the sheets know: a wrong one changes the corners of a single A4 sheet.
TEST_F(CardOutcomes, EachWorkspaceHandsItsOwnCardTypeToBothSheets)
{
    const Workspace workspaces[] = {
        { "Aadhaar", opener<kestrolane::UIDWorkspace>(), "national_id" },
        { "child Aadhaar", opener<kestrolane::BalAadhaarWorkspace>(), "child_id" },
        { "MahaID", opener<kestrolane::MahaIDWorkspace>(), "child_id" },
        { "PAN", opener<kestrolane::PanCardWorkspace>(), "pancard" },
        { "Voter ID", opener<kestrolane::VoterWorkspace>(), "voterid" },
        { "Ayushman", opener<kestrolane::AyushmanWorkspace>(), "ayushmancard" },
        { "ABHA", opener<kestrolane::AbhaWorkspace>(), "abha" },
    };
    std::filesystem::path file = m_dir / "card.pdf";
    pdf_fixtures::write_file(file, striped_page_pdf());
    for (const Workspace& w : workspaces) {
        std::vector<std::pair<std::string, std::string>> handed;
        CardServices services;
        services.a4_single = [&](const tk::Widget&, const kestrolane::CardPair&, const std::string& type) { handed.emplace_back("a4", type); };
        services.photo_4x6 = [&](const tk::Widget&, const kestrolane::CardPair&, const std::string& type) { handed.emplace_back("4x6", type); };
        dialogs().clear();
        tk::Frame frame = w.open(*this, std::move(services));
        upload(frame, file);
        EXPECT_TRUE(messages().empty()) << w.name << ": " << (messages().empty() ? "" : messages()[0].text);
        press_containing(frame, "Quick Print");
        press_containing(frame, "4x6 Photo Print");
        using Handed = std::vector<std::pair<std::string, std::string>>;
        EXPECT_EQ(handed, (Handed { { "a4", w.card_type }, { "4x6", w.card_type } })) << w.name;
        frame.destroy();
        pump();
    }
}

TEST_F(CardOutcomes, ADocumentWithoutPagesIsToldInEachWorkspacesWords)
{
    struct Case {
        const char* name;
        std::function<tk::Frame(CardOutcomes&, CardServices)> open;
        const char* text_start;
    };
    const Case cases[] = {
        // PAN and Voter ID cut the card from an opened document: it has no page to cut.
        { "PAN", opener<kestrolane::PanCardWorkspace>(), "Extraction failed:\n" },
        { "Voter ID", opener<kestrolane::VoterWorkspace>(), "Extraction failed:\n" },
        // The others cannot open such a document at all.
        { "Aadhaar", opener<kestrolane::UIDWorkspace>(), "Failed to open document:\n" },
        { "MahaID", opener<kestrolane::MahaIDWorkspace>(), "Failed to open document:\n" },
    };
    std::filesystem::path file = m_dir / "empty.pdf";
    pdf_fixtures::write_file(file, pdf_fixtures::build_pdf({}));
    for (const Case& c : cases) {
        dialogs().clear();
        tk::Frame frame = c.open(*this, {});
        upload(frame, file);
        ASSERT_EQ(messages().size(), 1u) << c.name;
        EXPECT_EQ(messages()[0].kind, DialogKind::Error) << c.name;
        EXPECT_EQ(messages()[0].title, "Error") << c.name;
        EXPECT_TRUE(messages()[0].text.starts_with(c.text_start)) << c.name << ": " << messages()[0].text;
        EXPECT_TRUE(security_dialog().empty()) << "no password opens a document without pages";
        frame.destroy();
        pump();
    }
}

// A preview that cannot be drawn (here: canvases with no room) says so in the extraction's words;
// a workspace that holds one card at a time then holds none, rather than one it cannot print.
TEST_F(CardOutcomes, ACardWhosePreviewCannotBeDrawnIsReported)
{
    struct Case {
        const char* name;
        const kestrolane::CardWorkspaceSpec* spec;
        const char* title;
        const char* text_start;
        bool keeps_card;
    };
    const Case cases[] = {
        { "MahaID", &kestrolane::MAHAID_WORKSPACE, "Error", "PDF Extraction failed:\n", true },
        { "Ayushman", &kestrolane::AYUSHMAN_WORKSPACE, kestrolane::AYUSHMAN_WORKSPACE.one_card->failure_title,
            kestrolane::AYUSHMAN_WORKSPACE.one_card->failure_text, false },
    };
    std::filesystem::path file = m_dir / "card.pdf";
    pdf_fixtures::write_file(file, striped_page_pdf());
    for (const Case& c : cases) {
        kestrolane::CardWorkspaceSpec spec = *c.spec;
        spec.canvas_size = { 0, 0 };
        spec.preview = kestrolane::PreviewStyle::RoundedStretched; // a stretch to no pixels fails
        m_frame = tk::Frame(host(), { { "-bg", "#0f172a" } });
        m_frame.pack({ { "-fill", "both" }, { "-expand", 1 } });
        auto* workspace = tk::open_window<kestrolane::CardWorkspace>(spec, m_frame, host().as<tk::Toplevel>(), m_queue, [] {}, CardServices {});
        ASSERT_NE(workspace, nullptr);
        pump();
        dialogs().clear();
        upload(workspace->window(), file);
        ASSERT_EQ(messages().size(), 1u) << c.name;
        EXPECT_EQ(messages()[0].kind, DialogKind::Error) << c.name;
        EXPECT_EQ(messages()[0].title, c.title) << c.name;
        EXPECT_TRUE(messages()[0].text.starts_with(c.text_start)) << c.name << ": " << messages()[0].text;
        EXPECT_EQ(workspace->img_front_raw() != nullptr, c.keeps_card) << c.name;
        if (!c.keeps_card) {
            for (const tk::Widget& widget : descendants(workspace->window())) {
                if (widget.widget_class() == "Button" && widget.cget("-text").find("Queue") != std::string::npos) {
                    EXPECT_EQ(widget.cget("-state"), "disabled") << c.name;
                }
            }
        }
        m_frame.destroy();
        pump();
    }
}
