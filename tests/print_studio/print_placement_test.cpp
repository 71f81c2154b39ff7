// Where the cards land on paper when the sheets print through the whole program: the sheet's
// "PRINT" button, the print engine (or the passport sheet's own job), a print job through the
// spooler, the test print server's queue. The document the queue received is rendered by
// Ghostscript and every card's ink box is held against where the composed page put it, carried
// onto the paper in millimetres written here, from the queue's A4 paper and hardware margins: the
// card sheets at their physical size (shrunk to fit), the passport sheet stretched over the
// printable area.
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

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace kestrolane;
using namespace testing_support;

namespace {

constexpr double PLACEMENT_TOLERANCE_MM = 0.2;

// The paper the test print server's queue prints on under wine, and where its printable area lies:
// A4 in whole pixels of the 300-dpi device (2479 x 3508), with the quarter-inch (75-pixel) hardware
// margins of wine's PostScript driver on every side.
constexpr double MM_PER_INCH = 25.4, DEVICE_DPI = 300;
constexpr double PAPER_WIDTH_MM = 2479 * MM_PER_INCH / DEVICE_DPI, PAPER_HEIGHT_MM = 3508 * MM_PER_INCH / DEVICE_DPI;
constexpr double MARGIN_MM = 75 * MM_PER_INCH / DEVICE_DPI;
constexpr double PRINTABLE_WIDTH_MM = PAPER_WIDTH_MM - 2 * MARGIN_MM, PRINTABLE_HEIGHT_MM = PAPER_HEIGHT_MM - 2 * MARGIN_MM;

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

// The page's dark areas on the paper, in mm, when the page's `width_mm` x `height_mm` start at the
// printable area's corner.
std::vector<InkBox> on_paper(const imaging::Image& page, double width_mm, double height_mm)
{
    const double sx = width_mm / page.width(), sy = height_mm / page.height();
    std::vector<InkBox> boxes;
    for (const PixelBox& p : dark_areas_of(page))
        boxes.push_back({ MARGIN_MM + p.x0 * sx, MARGIN_MM + p.y0 * sy, MARGIN_MM + (p.x1 + 1) * sx, MARGIN_MM + (p.y1 + 1) * sy });
    sort_in_reading_order(boxes);
    return boxes;
}

// The card sheets (composed at 600 dpi) print at their physical size from the printable area's
// corner, shrunk with their proportions kept only where they do not fit: the 4x6 sheet as it is,
// the A4 sheet to the printable width (197.19 mm for its 209.97).
constexpr double SHEET_DPI = 600;
std::vector<InkBox> at_physical_size(const imaging::Image& page)
{
    double width = page.width() * MM_PER_INCH / SHEET_DPI, height = page.height() * MM_PER_INCH / SHEET_DPI;
    const double shrink = std::min({ 1.0, PRINTABLE_WIDTH_MM / width, PRINTABLE_HEIGHT_MM / height });
    return on_paper(page, width * shrink, height * shrink);
}

// A passport sheet stretched over the whole printable area.
std::vector<InkBox> over_printable_area(const imaging::Image& sheet) { return on_paper(sheet, PRINTABLE_WIDTH_MM, PRINTABLE_HEIGHT_MM); }

class PrintPlacement : public passport_testing::PassportTest {
protected:
    void SetUp() override
    {
        PassportTest::SetUp();
        if (IsSkipped())
            return;
        const char* queue = m_own_queue.name().c_str();
        m_spool = print_spool_folder();
        if (!*queue || !m_spool)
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
        // The expected places below are written for this paper.
        ASSERT_NEAR(m_paper.width, PAPER_WIDTH_MM, 0.05);
        ASSERT_NEAR(m_paper.height, PAPER_HEIGHT_MM, 0.05);
        ASSERT_NEAR(m_paper.offset_left, MARGIN_MM, 0.05);
        ASSERT_NEAR(m_paper.offset_top, MARGIN_MM, 0.05);

        // The operator's default is another printer than the one the sheets print on, so that the
        // engine's switch to the configured printer shows if it is not undone.
        auto before = platform::default_printer();
        ASSERT_TRUE(before.ok());
        m_operator_default = *before;
        auto printers = platform::list_printers();
        ASSERT_TRUE(printers.ok());
        // Not a queue another test program has of its own: it goes when that test ends.
        for (const std::string& name : *printers) {
            if (name != m_queue && !name.starts_with("kl-spool-") && !name.starts_with("kl-engine-"))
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
        SpoolWatch watch(*m_spool, m_queue);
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

    sheet_support::TestConfig config;
    SpoolQueue m_own_queue;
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
            at_physical_size(*page), 2 * static_cast<std::size_t>(c.pairs));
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
        at_physical_size(*page), 2);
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
        // The job turns the sheet to the paper's orientation (A4 stands upright) and stretches it
        // over the printable area.
        imaging::Image sheet = w.final_sheet_img()->copy();
        if (sheet.width() > sheet.height())
            sheet = imaging::rotate(sheet, 1);
        expect_on_paper(PASSPORT_LAYOUTS[c.layout],
            [&] {
                w.print_btn().invoke();
                pump();
            },
            over_printable_area(sheet), c.photos);
        w.window().destroy();
        pump();
    }
}
