#pragma once
// The card sheet's full-size page, made ready while the operator looks at the preview. A fresh
// 600-dpi page is 100 MB that the system hands out only as it is first touched, zeroing each page
// of memory on the way: measured on the five-pair print, that zeroing was a quarter of the press.
// A worker allocates the page and paints it white when the sheet opens, so that the press finds it
// in place; the page belongs to the sheet until a press takes it, and goes with the sheet.
#include "imaging/image.hpp"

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

} // namespace kestrolane
