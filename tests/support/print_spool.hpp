#pragma once
// What reached the private test print server, read back the way the server keeps it: every
// document a queue receives stays in the server's spool folder (d<job>-001) beside its socket, on
// Linux and under wine alike, and its ink is measured on Ghostscript's rendering of it.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The test print server's spool folder as a Unix path; nullopt without a server on a socket.
std::optional<std::string> print_spool_folder();

// A queue on the test print server whose documents only this test sends. On Linux it is one of the
// test's own (a raw queue, as the server's file queue is), removed with the object, since test
// programs print side by side. Under wine it is the server's file queue: wine knows only the
// printers the server had when wine started, and the Windows programs run one at a time.
class SpoolQueue {
public:
    SpoolQueue();
    ~SpoolQueue();
    SpoolQueue(const SpoolQueue&) = delete;
    SpoolQueue& operator=(const SpoolQueue&) = delete;
    // Empty without a test print server.
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
    bool m_own = false;
};

// Watches the spool from its construction: next() is the first document to arrive after it. The
// spool holds every queue's documents, and other test programs print at the same time: given a
// queue, the watch sees only the documents sent to it.
class SpoolWatch {
public:
    explicit SpoolWatch(std::string spool, std::string queue = {});
    // The Unix path of the first new document once it is complete (PostScript and PDF both end
    // with "%%EOF"), waiting up to `bound`; nullopt when none came.
    std::optional<std::string> next(std::chrono::milliseconds bound = std::chrono::seconds(60));
    // The documents that arrived since, complete or not.
    std::vector<std::string> arrived() const;

private:
    std::string m_spool;
    std::string m_queue;
    std::vector<std::string> m_seen;
};

// A box of ink in millimetres from the paper's top-left corner.
struct InkBox {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// A box of pixels, both corners included.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The areas of dark pixels (under half grey; touching pixels, eight neighbours, are one area) of a
// grey image of `width` × `height`, in the order their first pixels come row by row.
std::vector<PixelBox> dark_areas(int width, int height, const std::vector<unsigned char>& gray);

// The areas of dark ink, as dark_areas finds them, on the first page of a
// spooled document as Ghostscript renders it at `dpi`, in reading order. nullopt when it cannot be
// rendered.
std::optional<std::vector<InkBox>> ink_boxes(const std::string& unix_document, int dpi = 300);

// Puts boxes in reading order: top to bottom and, within a band of a millimetre, left to right.
void sort_in_reading_order(std::vector<InkBox>& boxes);

// The largest distance, in millimetres, between the matching edges of two boxes.
double largest_edge_distance(const InkBox& a, const InkBox& b);

std::string describe(const InkBox& box);

} // namespace testing_support
