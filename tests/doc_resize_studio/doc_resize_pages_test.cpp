// The document resizer's pages on a real screen: a long PDF opens with its first page drawn, any page
// chosen in the selector is drawn then, and a page that cannot be shown says why while the page
// shown stays as it was, edits and all.
#include "doc_resize_studio/doc_resize_workspace.hpp"

#include "../workspaces/busy_probe.hpp"
#include "../workspaces/main_window_fixture.hpp"
#include "doc_resize_studio/doc_loading.hpp"
#include "doc_resize_studio/doc_session.hpp"
#include "imaging/geometry.hpp"

namespace {

using namespace workspace_testing;
using doc_resize::DocumentResizeStudio;

// Page i of 240 × 320 points (600 × 800 pixels as rendered), its lower-left quarter filled with red
// of value 2 × i.
pdf_fixtures::Page page_of_shade(int i)
{
    pdf_fixtures::Page page;
    page.media_box = { 0, 0, 240, 320 };
    page.fills.push_back({ { 0, 0, 120, 160 }, (2.0 * i) / 255.0, 0, 0.5 });
    return page;
}

int red_at_corner(const imaging::Image& page) { return page.pixel(5, page.height() - 5)[0]; }

class DocResizePages : public TkTest {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_studio = tk::open_window<DocumentResizeStudio>(host());
        ASSERT_NE(m_studio, nullptr);
        pump_for(300);
    }
    void load(const std::filesystem::path& path)
    {
        dialogs().answer_file(path.string());
        press(m_studio->window(), "▣\nOPEN");
        pump_for(250);
    }
    void choose_page(int index)
    {
        m_studio->page_combo().set_current(index);
        tk::call({ "event", "generate", m_studio->page_combo().path(), "<<ComboboxSelected>>" });
        pump();
    }

    pdf_fixtures::TempDir m_dir;
    DocumentResizeStudio* m_studio = nullptr;
};

TEST_F(DocResizePages, ALongDocumentShowsAnyPageChosenAndAPageThatCannotBeShownSaysWhy)
{
    std::vector<pdf_fixtures::Page> pages;
    for (int i = 0; i < 120; ++i)
        pages.push_back(page_of_shade(i));
    pages[100] = pdf_fixtures::Page {}; // nothing on it: a damaged page renders so
    pages[101].media_box = { 0, 0, 14400, 14400 }; // 1.3 gigapixels at scale 2.5
    pdf_fixtures::write_file(m_dir / "long.pdf", pdf_fixtures::build_pdf(pages));
    load(m_dir / "long.pdf");
    ASSERT_TRUE(m_studio->session().loaded()) << (dialogs().calls().empty() ? "" : dialogs().calls().back().text);
    EXPECT_EQ(m_studio->status(), "Loaded • 120 page(s) • Source file remains unchanged");
    EXPECT_EQ(m_studio->page_combo().values().size(), 120u);
    ASSERT_NE(m_studio->session().page_cache(), nullptr);
    EXPECT_EQ(m_studio->session().page_cache()->render_count(), 1) << "only the page shown is rendered";

    choose_page(87);
    EXPECT_EQ(m_studio->status(), "Page 88 selected • Source preserved");
    ASSERT_NE(m_studio->session().working(), nullptr);
    EXPECT_NEAR(red_at_corner(*m_studio->session().working()), 174, 2);
    press(m_studio->window(), "↻\nROTATE");
    ASSERT_EQ(m_studio->session().working()->width(), 800);

    const struct {
        int index;
        std::string reason;
    } refused[] = {
        { 100, "Failed to load page.\nNo content was found on page 101. The file may be damaged or not fully downloaded." },
        { 101, "Failed to load page.\nThe page is too large to render" },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.index);
        dialogs().clear();
        choose_page(c.index);
        const auto boxes = message_boxes(dialogs().calls());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Cannot Show Page");
        const std::string start = "Page " + std::to_string(c.index + 1) + " of the document could not be shown.\n\n" + c.reason;
        EXPECT_EQ(boxes[0].text.substr(0, start.size()), start) << boxes[0].text;
        EXPECT_EQ(m_studio->session().page_index(), 87);
        EXPECT_EQ(m_studio->page_combo().current(), 87) << "the selector names the page shown";
        ASSERT_NE(m_studio->session().working(), nullptr);
        EXPECT_EQ(m_studio->session().working()->width(), 800) << "the turn of the page shown stays";
    }
    choose_page(3);
    ASSERT_NE(m_studio->session().working(), nullptr);
    EXPECT_NEAR(red_at_corner(*m_studio->session().working()), 6, 2);
    EXPECT_LE(m_studio->session().page_cache()->kept_bytes(), doc_resize::kPageBudgetBytes);
}

bool same_pixels(const imaging::Image& a, const imaging::Image& b)
{
    return a.width() == b.width() && a.height() == b.height() && a.mode() == b.mode()
        && std::equal(a.data(), a.data() + a.byte_size(), b.data());
}

// Opening a document and drawing a chosen page run on a worker while the window waits busy: a page that
// takes long to draw (about 2.6 MB of drawing from a small file; more would pass the render bound in a sanitized build on a busy machine) leaves the window answering its events
// all the while, and what is shown then is the page as a plain load draws it.
TEST_F(DocResizePages, TheWindowAnswersEventsWhileAPageIsOpenedOrDrawn)
{
    pdf_fixtures::write_file(m_dir / "slow.pdf", pdf_fixtures::inflating_pdf(200'000));
    pdf_fixtures::write_file(m_dir / "slow second.pdf", pdf_fixtures::slow_second_page_pdf(200'000));
    {
        BusyProbe probe(m_studio->window());
        load(m_dir / "slow.pdf");
        EXPECT_GE(probe.sent(), 1) << "the window was held busy and looked at while the page was opened";
        EXPECT_EQ(probe.answered(), probe.sent());
        EXPECT_FALSE(probe.busy());
    }
    ASSERT_TRUE(m_studio->session().loaded()) << (dialogs().calls().empty() ? "" : dialogs().calls().back().text);
    EXPECT_EQ(m_studio->status(), "Loaded • 1 page(s) • Source file remains unchanged");
    doc_resize::DocumentSession plain;
    ASSERT_TRUE(plain.load((m_dir / "slow.pdf").string()).ok());
    EXPECT_TRUE(same_pixels(*m_studio->session().working(), *plain.working()));

    load(m_dir / "slow second.pdf");
    ASSERT_EQ(m_studio->session().page_count(), 2);
    {
        BusyProbe probe(m_studio->window());
        choose_page(1);
        EXPECT_GE(probe.sent(), 1) << "the window was held busy and looked at while the page was drawn";
        EXPECT_EQ(probe.answered(), probe.sent());
        EXPECT_FALSE(probe.busy());
    }
    EXPECT_EQ(m_studio->status(), "Page 2 selected • Source preserved");
    ASSERT_TRUE(plain.load((m_dir / "slow second.pdf").string()).ok());
    ASSERT_TRUE(plain.select_page(1).ok());
    EXPECT_TRUE(same_pixels(*m_studio->session().working(), *plain.working()));
}

// A second document opens on its first page and the selector says so, whichever page of the first
// was shown when it was opened.
TEST_F(DocResizePages, ASecondDocumentOpensOnPageOneWhateverPageWasShown)
{
    std::vector<pdf_fixtures::Page> pages;
    for (int i = 0; i < 4; ++i)
        pages.push_back(page_of_shade(i));
    pdf_fixtures::write_file(m_dir / "four.pdf", pdf_fixtures::build_pdf(pages));
    pdf_fixtures::write_file(m_dir / "two.pdf", pdf_fixtures::build_pdf({ page_of_shade(10), page_of_shade(11) }));
    load(m_dir / "four.pdf");
    ASSERT_TRUE(m_studio->session().loaded()) << (dialogs().calls().empty() ? "" : dialogs().calls().back().text);
    choose_page(2);
    ASSERT_EQ(m_studio->session().page_index(), 2);
    ASSERT_EQ(tk::call_text({ m_studio->page_combo().path(), "get" }), "Page 3");

    load(m_dir / "two.pdf");
    EXPECT_EQ(m_studio->status(), "Loaded • 2 page(s) • Source file remains unchanged");
    EXPECT_EQ(m_studio->session().page_index(), 0);
    EXPECT_EQ(m_studio->page_combo().current(), 0);
    EXPECT_EQ(tk::call_text({ m_studio->page_combo().path(), "get" }), "Page 1");
    ASSERT_NE(m_studio->session().working(), nullptr);
    EXPECT_NEAR(red_at_corner(*m_studio->session().working()), 20, 2);
}

// What comes in while a slow document opens (another file dropped, a page chosen) is let go: the
// document asked for first is the one shown, on its first page, and nothing else is opened.
TEST_F(DocResizePages, InputWhileADocumentOpensIsLetGo)
{
    pdf_fixtures::write_file(m_dir / "slow.pdf", pdf_fixtures::inflating_pdf(200'000));
    pdf_fixtures::write_file(m_dir / "two.pdf", pdf_fixtures::build_pdf({ page_of_shade(1), page_of_shade(2) }));
    pdf_fixtures::write_file(m_dir / "three.pdf", pdf_fixtures::build_pdf({ page_of_shade(1), page_of_shade(2), page_of_shade(3) }));
    load(m_dir / "two.pdf");
    ASSERT_EQ(m_studio->session().page_count(), 2);

    // Each look that finds the window held busy brings in a drop of a three-page file and a choice
    // of the second page, as the operator could while waiting, and notes what the window then shows:
    // a drop taken would have opened the three-page file there and then.
    int brought_in = 0;
    std::vector<std::vector<std::string>> selectors_seen;
    std::vector<std::string> statuses_seen;
    std::vector<tk::Timer> timers;
    std::function<void()> look = [&] {
        if (tk::call_text({ "tk", "busy", "status", m_studio->window().path() }) == "1") {
            m_studio->load_file((m_dir / "three.pdf").string());
            m_studio->page_combo().set_current(1);
            tk::call({ "event", "generate", m_studio->page_combo().path(), "<<ComboboxSelected>>" });
            selectors_seen.push_back(m_studio->page_combo().values());
            statuses_seen.push_back(m_studio->status());
            ++brought_in;
        }
        if (brought_in < 2)
            timers.push_back(m_studio->window().after(20, tk::Command(look)));
    };
    timers.push_back(m_studio->window().after(20, tk::Command(look)));
    load(m_dir / "slow.pdf");
    timers.clear();
    ASSERT_GE(brought_in, 1) << "the window was looked at while it was held busy";
    for (const std::vector<std::string>& seen : selectors_seen)
        EXPECT_EQ(seen, (std::vector<std::string> { "Page 1", "Page 2" })) << "no other file was opened meanwhile";
    for (const std::string& seen : statuses_seen)
        EXPECT_EQ(seen, "Loaded • 2 page(s) • Source file remains unchanged") << "no page was chosen meanwhile";

    ASSERT_TRUE(m_studio->session().loaded()) << (dialogs().calls().empty() ? "" : dialogs().calls().back().text);
    EXPECT_EQ(m_studio->status(), "Loaded • 1 page(s) • Source file remains unchanged");
    EXPECT_EQ(m_studio->session().page_count(), 1);
    EXPECT_EQ(m_studio->session().page_index(), 0);
    EXPECT_EQ(tk::call_text({ m_studio->page_combo().path(), "get" }), "Page 1");
    EXPECT_FALSE(find_by_text(m_studio->window(), "slow.pdf").empty());
    doc_resize::DocumentSession plain;
    ASSERT_TRUE(plain.load((m_dir / "slow.pdf").string()).ok());
    EXPECT_TRUE(same_pixels(*m_studio->session().working(), *plain.working()));
}

} // namespace
