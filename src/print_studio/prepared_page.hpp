#pragma once
// The card sheet's full-size page, made ready while the operator looks at the preview. A fresh
// 600-dpi page is 100 MB that the system hands out only as it is first touched, zeroing each page
// of memory on the way: measured on the five-pair print, that zeroing was a quarter of the press.
// A worker allocates the page and paints it white when the sheet opens, so that the press finds it
// in place; the page belongs to the sheet until a press takes it, and goes with the sheet.
#include "imaging/band_source.hpp"
#include "imaging/image.hpp"

#include <memory>
#include <thread>

namespace kestrolane {

class PreparedPage {
public:
    // Starts making a white RGB page of `width` × `height` pixels on a worker of its own.
    PreparedPage(int width, int height);
    PreparedPage(const PreparedPage&) = delete;
    PreparedPage& operator=(const PreparedPage&) = delete;
    ~PreparedPage(); // waits for the worker; the page, if not taken, is freed

    // The white page, waiting for the worker when it has not finished; taken once. An empty image
    // when it could not be made (no memory, no thread) or was already taken: the caller then makes
    // its own.
    imaging::Image take();

private:
    imaging::Image m_page;
    std::jthread m_worker;
};

// The same for a page that goes into a PDF, which is drawn band by band and never whole: the band
// images its encoding threads draw in (one of imaging::BAND_ROWS rows for each worker thread, and
// one for the short last band), made on a worker of their own when the sheet opens. They stay the
// sheet's for every press, and go with it.
class PreparedBands {
public:
    // Starts making the bands of an RGB page of `width` × `height` pixels.
    PreparedBands(int width, int height);
    PreparedBands(const PreparedBands&) = delete;
    PreparedBands& operator=(const PreparedBands&) = delete;
    ~PreparedBands(); // waits for the worker

    // The bands, waiting for the worker when it has not finished. Those that could not be made are
    // missing: the encoder makes its own in their place.
    std::shared_ptr<imaging::BandBuffers> buffers();

private:
    std::shared_ptr<imaging::BandBuffers> m_buffers = std::make_shared<imaging::BandBuffers>();
    std::jthread m_worker;
};

} // namespace kestrolane
