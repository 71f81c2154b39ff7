// Where the cards land on paper when the sheets print through the whole program: the sheet's
// "PRINT" button, the print engine (or the passport sheet's own job), a print job through the
// spooler, the test print server's queue. The document the queue received is rendered by
// Ghostscript and every card's ink box is held against where the composed page put it, carried
// onto the paper the way the job places the page: at its physical size from the printable area's
// corner (the card sheets) or stretched over the printable area (the passport sheet).
#include "tk_harness.hpp"

#include "../passport_module/passport_fixture.hpp"
#include "print_fixtures.hpp"
#include "print_spool.hpp"
#include "sheet_test_support.hpp"
#include "win/printer_paper.hpp"

#include "imaging/geometry.hpp"
#include "passport_module/passport_layout.hpp"
#include "platform/print_job.hpp"
#include "platform/printers.hpp"
#include "print_studio/a4_print_preview_studio.hpp"
#include "print_studio/photo_4x6_print_studio.hpp"
#include "print_studio/secure_print_engine.hpp"
#include "tk/lifetime.hpp"

#include <cstdio>
#include <functional>

using namespace kestrolane;
using namespace testing_support;

namespace {

constexpr double PLACEMENT_TOLERANCE_MM = 0.2;

// Dark card sides, so that each card's ink box is the card and its frame.
PrintQueue dark_pairs(int count)
{
    PrintQueue cards;
    for (int i = 0; i < count; ++i)
        cards.push_back({ print_fixtures::card({ 20, 30, 60 + 10 * i }), print_fixtures::card({ 40, 40, 40 }) });
    return cards;
}

std::vector<PixelBox> dark_areas_of(const imaging::Image& page)
{
    std::vector<unsigned char> gray(static_cast<std::size_t>(page.width()) * page.height());
    const int channels = page.channels();
    for (int y = 0; y < page.height(); ++y) {
        const std::uint8_t* p = page.pixel(0, y);
        for (int x = 0; x < page.width(); ++x, p += channels)
            gray[static_cast<std::size_t>(y) * page.width() + x] = static_cast<unsigned char>((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000);
    }
    return dark_areas(page.width(), page.height(), gray);
}

// The page's dark areas carried onto the paper through the device box the page was drawn into.
std::vector<InkBox> on_paper(const imaging::Image& page, const platform::PixelRect& device_box, const PrinterPaper& paper)
{
    const double sx = static_cast<double>(device_box.width) / page.width(), sy = static_cast<double>(device_box.height) / page.height();
    std::vector<InkBox> boxes;
    for (const PixelBox& p : dark_areas_of(page))
        boxes.push_back(paper.on_paper(device_box.x + p.x0 * sx, device_box.y + p.y0 * sy, (p.x1 + 1 - p.x0) * sx, (p.y1 + 1 - p.y0) * sy));
    sort_in_reading_order(boxes);
    return boxes;
}

class PrintPlacement : public passport_testing::PassportTest {
protected:
    void SetUp() override
    {
        PassportTest::SetUp();
        if (IsSkipped())
            return;
        const char* queue = std::getenv("KL_CUPS_FILE_QUEUE");
        m_spool = print_spool_folder();
        if (!queue || !*queue || !m_spool)
            GTEST_SKIP() << "no test print server (tests/support/test-services starts one)";
        m_queue = queue;
        config.set_printer(m_queue);
        auto job = platform::PrintJob::open(m_queue);
        ASSERT_TRUE(job.ok()) << job.message();
        m_area = job->printable_area();
        job->abort();
        auto paper = PrinterPaper::of(m_queue);
        ASSERT_TRUE(paper);
        m_paper = *paper;
        std::printf("paper of %s: %.2f x %.2f mm at %d x %d dpi, printable area from %.2f, %.2f mm\n", m_queue.c_str(), m_paper.width,
            m_paper.height, m_paper.dpi_x, m_paper.dpi_y, m_paper.offset_left, m_paper.offset_top);

        // The operator's default is another printer than the one the sheets print on, so that the
        // engine's switch to the configured printer shows if it is not undone.
        auto before = platform::default_printer();
        ASSERT_TRUE(before.ok());
        m_operator_default = *before;
        auto printers = platform::list_printers();
        ASSERT_TRUE(printers.ok());
        for (const std::string& name : *printers) {
            if (name != m_queue)
                m_other = name;
        }
        if (m_other) {
            ASSERT_TRUE(platform::set_default_printer(*m_other).ok());
        }
    }
    void TearDown() override
    {
        if (m_operator_default && m_operator_default != m_other)
            (void)platform::set_default_printer(*m_operator_default);
        PassportTest::TearDown();
    }

    // Presses `print` and checks the document that reaches the queue against `expected`.
    void expect_on_paper(const char* name, const std::function<void()>& print, const std::vector<InkBox>& expected, std::size_t cards)
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(expected.size(), cards) << "the composed page holds each card as one dark area";
        SpoolWatch watch(*m_spool);
        print();
        auto document = watch.next();
        ASSERT_TRUE(document) << "nothing reached " << m_queue;
        auto ink = ink_boxes(*document);
        ASSERT_TRUE(ink) << "Ghostscript could not render " << *document;
        ASSERT_EQ(ink->size(), expected.size());
        double worst = 0;
        for (std::size_t i = 0; i < ink->size(); ++i) {
            double off = largest_edge_distance((*ink)[i], expected[i]);
            worst = std::max(worst, off);
            EXPECT_LE(off, PLACEMENT_TOLERANCE_MM) << "card " << i + 1 << ": wanted " << describe(expected[i]) << ", inked " << describe((*ink)[i]);
        }
        std::printf("placement %s: %zu cards, first inked %s, largest edge offset %.3f mm\n", name, ink->size(), describe(ink->front()).c_str(), worst);
        EXPECT_EQ(*platform::default_printer(), m_other ? m_other : m_operator_default) << "the operator's default printer is as it was";
    }

    PrintHost printing_host() const
    {
        PrintHost host = print_studio_host();
        host.printer_support = true;
        return host;
    }
    platform::PixelRect engine_box(const imaging::Image& page) const { return page_box_on(m_area, page.width(), page.height()); }

    sheet_support::TestConfig config;
    std::string m_queue;
    std::optional<std::string> m_spool;
    platform::PrintableArea m_area;
    PrinterPaper m_paper;
    std::optional<std::string> m_operator_default;
    std::optional<std::string> m_other;
};

} // namespace

TEST_F(PrintPlacement, EveryCardOfEverySheetLandsWhereTheLayoutPutsIt)
{
    struct Case {
        const char* name;
        SheetMode mode;
        int pairs;
    };
    for (const Case& c : { Case { "A4 one pair", SheetMode::Single, 1 }, Case { "A4 five pairs", SheetMode::Multi, 5 } }) {
        auto page = compose_a4_page(dark_pairs(c.pairs), c.mode, "national_id");
        ASSERT_TRUE(page.ok()) << page.message();
        sheet_support::FakeOwner owner { tk::Toplevel(host()) };
        owner.queue = dark_pairs(c.pairs);
        expect_on_paper(c.name,
            [&] {
                auto* sheet = c.mode == SheetMode::Single
                    ? tk::open_window<A4PrintPreviewStudio>(host(), c.mode, dark_pairs(c.pairs), "national_id", printing_host())
                    : tk::open_window<A4PrintPreviewStudio>(host(), owner, printing_host());
                ASSERT_NE(sheet, nullptr);
                pump();
                press(sheet->window(), PRINT_NOW_TEXT);
                pump();
            },
            on_paper(*page, engine_box(*page), m_paper), 2 * static_cast<std::size_t>(c.pairs));
    }

    auto page = compose_4x6_page(dark_pairs(1));
    ASSERT_TRUE(page.ok()) << page.message();
    expect_on_paper("4x6",
        [&] {
            auto* sheet = tk::open_window<Photo4x6PrintStudio>(host(), dark_pairs(1), "national_id", printing_host());
            ASSERT_NE(sheet, nullptr);
            pump();
            press(sheet->window(), PRINT_NOW_TEXT);
            pump();
        },
        on_paper(*page, engine_box(*page), m_paper), 2);
}

TEST_F(PrintPlacement, EveryPassportPhotoLandsWhereTheSheetPutsIt)
{
    struct Case {
        int layout;
        std::size_t photos;
    };
    for (const Case& c : { Case { 0, 6 }, Case { 3, 30 } }) {
        PassportWorkspace& w = open({ .printer_support = true });
        choose_photo(write_photo("face.jpg", { 60, 50, 40 }));
        pick_layout(c.layout);
        ASSERT_NE(w.final_sheet_img(), nullptr);
        // The job turns the sheet to the paper's orientation and stretches it over the printable area.
        imaging::Image sheet = w.final_sheet_img()->copy();
        if (needs_quarter_turn({ m_area.width, m_area.height }, { sheet.width(), sheet.height() }))
            sheet = imaging::rotate(sheet, 1);
        expect_on_paper(PASSPORT_LAYOUTS[c.layout],
            [&] {
                w.print_btn().invoke();
                pump();
            },
            on_paper(sheet, { 0, 0, m_area.width, m_area.height }, m_paper), c.photos);
        w.window().destroy();
        pump();
    }
}
