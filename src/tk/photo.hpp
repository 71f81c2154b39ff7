#pragma once
// A Tk photo image filled from an imaging::Image. Replacing its pixels updates every label and canvas
// item that shows it, in place.
#include "imaging/image.hpp"

#include <string>

namespace tk {

class Photo {
public:
    Photo(); // an empty photo
    explicit Photo(const imaging::Image& image);
    Photo(Photo&& other) noexcept;
    Photo& operator=(Photo&& other) noexcept;
    Photo(const Photo&) = delete;
    Photo& operator=(const Photo&) = delete;
    ~Photo();

    const std::string& name() const { return m_name; }
    bool empty() const { return m_name.empty(); }
    int width() const;
    int height() const;

    // Replaces the pixels and the size. RGBA keeps its alpha; L shows as grey.
    void put(const imaging::Image& image);
    // The photo's pixels as RGBA (with_alpha) or RGB.
    imaging::Image get(bool with_alpha = false) const;

private:
    void release();
    std::string m_name;
};

} // namespace tk
