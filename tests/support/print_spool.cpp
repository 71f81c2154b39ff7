/*
 * Finds documents arriving in a print server's spool folder and measures where the ink lies on
 * their first page. A SpoolWatch remembers the documents present when it was built; arrived()
 * lists later ones, filtered by queue through their control files, and next() polls it until one
 * is complete. ink_boxes() has Ghostscript render such a document, parses the image, groups its
 * dark pixels and converts the groups to millimetres. Spool paths stay Unix paths and go through
 * from_unix_path() just before a file is opened.
 */
#include "print_spool.hpp"

#include "test_system.hpp"
#include "util/path_text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

constexpr double MM_PER_INCH = 25.4;
constexpr unsigned char DARK_BELOW = 128;

// An unreadable file gives an empty string, which the callers here treat as not written yet.
std::string read_whole(const std::string& path)
{
    std::ifstream in(util::path_from_utf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> documents_in(const std::string& spool)
{
    std::vector<std::string> names;
    std::error_code ignored;
    // With the error code, a folder that cannot be opened yields no names instead of an exception.
    for (const auto& entry : fs::directory_iterator(util::path_from_utf8(from_unix_path(spool)), ignored)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("d") && name.ends_with("-001"))
            names.push_back(name);
    }
    // The order is needed by SpoolWatch, which searches its copy with a binary search.
    std::sort(names.begin(), names.end());
    return names;
}

// The queue a spooled job was sent to, read from its control file c<job> (IPP attributes, each a
// value tag, a two-byte name length, the name, a two-byte value length and the value): the last
// part of its printer-uri. Empty while the server has not written the file yet.
std::string queue_of(const std::string& spool, const std::string& document)
{
    // Drops the leading "d" and the "-001": "d00042-001" gives "00042".
    const std::string job = document.substr(1, document.size() - 1 - std::string("-001").size());
    const std::string control = read_whole(from_unix_path(spool + "/c" + job));
    // The two bytes are the name's length, 11, so a longer name ending in "printer-uri" does not
    // match. The explicit 2 is needed because the first byte is a NUL, where a plain C string
    // would end.
    const std::string name = std::string("\x00\x0b", 2) + "printer-uri";
    const std::size_t at = control.find(name);
    if (at == std::string::npos || at + name.size() + 2 > control.size())
        return {};
    const std::size_t start = at + name.size() + 2;
    // High byte first: 01 02 means 258. The casts keep bytes from 128 up from turning negative.
    const std::size_t length = static_cast<unsigned char>(control[start - 2]) * 256u + static_cast<unsigned char>(control[start - 1]);
    if (start + length > control.size())
        return {};
    const std::string uri = control.substr(start, length);
    return uri.substr(uri.rfind('/') + 1);
}

struct Gray {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

// A binary PGM as Ghostscript writes it: "P5", width, height, maximum, one blank, the rows.
std::optional<Gray> read_pgm(const std::string& bytes)
{
    std::size_t at = 0;
    auto token = [&]() -> std::string {
        while (at < bytes.size()) {
            if (bytes[at] == '#')
                at = bytes.find('\n', at);
            else if (std::isspace(static_cast<unsigned char>(bytes[at])))
                ++at;
            else
                break;
        }
        std::size_t start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        return bytes.substr(start, at - start);
    };
    if (token() != "P5")
        return std::nullopt;
    Gray gray;
    gray.width = std::atoi(token().c_str());
    gray.height = std::atoi(token().c_str());
    // A maximum of 255 means one byte per pixel, which the size computed below relies on.
    if (std::atoi(token().c_str()) != 255 || gray.width <= 0 || gray.height <= 0)
        return std::nullopt;
    // Exactly one blank is skipped, because pixel bytes may themselves have the value of a blank
    // or newline.
    ++at;
    std::size_t size = static_cast<std::size_t>(gray.width) * gray.height;
    if (bytes.size() < at + size)
        return std::nullopt;
    gray.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    return gray;
}

} // namespace

// Flood fill from each dark pixel not yet seen. Its own stack replaces recursion, which could run
// too deep on a page-sized area. The pixels must be w × h values, row by row.
std::vector<PixelBox> dark_areas(int w, int h, const std::vector<unsigned char>& pixels)
{
    std::vector<PixelBox> areas;
    std::vector<unsigned char> seen(pixels.size(), 0);
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < pixels.size(); ++start) {
        if (seen[start] || pixels[start] >= DARK_BELOW)
            continue;
        // Starts inside out, so that the first pixel sets all four edges.
        PixelBox box { w, h, -1, -1 };
        seen[start] = 1;
        stack.push_back(start);
        while (!stack.empty()) {
            std::size_t at = stack.back();
            stack.pop_back();
            // With w = 10, index 23 is x = 3, y = 2.
            int x = static_cast<int>(at % w), y = static_cast<int>(at / w);
            box = { std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y) };
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    std::size_t next = static_cast<std::size_t>(ny) * w + nx;
                    if (!seen[next] && pixels[next] < DARK_BELOW) {
                        // Marked when pushed, not when popped, so no pixel enters the stack twice.
                        seen[next] = 1;
                        stack.push_back(next);
                    }
                }
            }
        }
        areas.push_back(box);
    }
    return areas;
}

std::optional<std::string> print_spool_folder()
{
    const char* server = std::getenv("CUPS_SERVER");
    // The variable may also name a host, which leads to no folder. A socket "/tmp/t/cups.sock"
    // gives "/tmp/t/spool".
    if (!server || server[0] != '/')
        return std::nullopt;
    std::string socket = server;
    return socket.substr(0, socket.rfind('/')) + "/spool";
}

// m_seen is read through m_spool, so m_spool must stay declared before it.
SpoolWatch::SpoolWatch(std::string spool, std::string queue)
    : m_spool(std::move(spool)), m_queue(std::move(queue)), m_seen(documents_in(m_spool))
{
}

std::vector<std::string> SpoolWatch::arrived() const
{
    // Only a new document's control file is read: the spool holds every earlier job of the run.
    std::vector<std::string> fresh;
    for (const std::string& name : documents_in(m_spool))
        if (!std::binary_search(m_seen.begin(), m_seen.end(), name) && (m_queue.empty() || queue_of(m_spool, name) == m_queue))
            fresh.push_back(name);
    return fresh;
}

std::optional<std::string> SpoolWatch::next(std::chrono::milliseconds bound)
{
    auto end = std::chrono::steady_clock::now() + bound;
    // The spool is looked at once even when the bound is zero.
    do {
        for (const std::string& name : arrived()) {
            std::string path = m_spool + "/" + name;
            std::string content = read_whole(from_unix_path(path));
            if (content.find("%%EOF") != std::string::npos) {
                // Inserted at its sorted place, which keeps the binary search valid, so the next
                // call moves on to another document. One still being written stays unseen and is
                // read again next round.
                m_seen.insert(std::upper_bound(m_seen.begin(), m_seen.end(), name), name);
                return path;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

std::optional<std::vector<InkBox>> ink_boxes(const std::string& unix_document, int dpi)
{
    // Ghostscript is the Unix one everywhere, and the spooled document's path already is a Unix
    // one. The page comes back on its standard output, so that no copy of it is left anywhere.
    ChildRun gs = run_child({ "gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pgmraw", "-r" + std::to_string(dpi),
        "-dFirstPage=1", "-dLastPage=1", "-o", "-", unix_document });
    if (gs.exit_code != 0)
        return std::nullopt;
    std::optional<Gray> gray = read_pgm(gs.output);
    if (!gray)
        return std::nullopt;
    const double mm = MM_PER_INCH / dpi;
    std::vector<InkBox> boxes;
    // The far corner is an included pixel, so its outer edge lies one further: at 300 dpi, pixels
    // 0 to 299 span 0 to 25.4 mm.
    for (const PixelBox& p : dark_areas(gray->width, gray->height, gray->pixels))
        boxes.push_back({ p.x0 * mm, p.y0 * mm, (p.x1 + 1) * mm, (p.y1 + 1) * mm });
    sort_in_reading_order(boxes);
    return boxes;
}

void sort_in_reading_order(std::vector<InkBox>& boxes)
{
    std::sort(boxes.begin(), boxes.end(), [](const InkBox& a, const InkBox& b) {
        if (std::abs(a.top - b.top) > 1)
            return a.top < b.top;
        return a.left < b.left;
    });
}

double largest_edge_distance(const InkBox& a, const InkBox& b)
{
    // Taking the maximum lets one displaced edge show: differences of 0.1, 0, 0.1 and 0.5 give
    // 0.5.
    return std::max({ std::abs(a.left - b.left), std::abs(a.top - b.top), std::abs(a.right - b.right), std::abs(a.bottom - b.bottom) });
}

std::string describe(const InkBox& box)
{
    char text[96];
    // Corners first, then the size: "10.00 20.00 - 30.00 25.00 mm (20.00 x 5.00)".
    std::snprintf(text, sizeof text, "%.2f %.2f - %.2f %.2f mm (%.2f x %.2f)", box.left, box.top, box.right, box.bottom, box.right - box.left,
        box.bottom - box.top);
    return text;
}

} // namespace testing_support
