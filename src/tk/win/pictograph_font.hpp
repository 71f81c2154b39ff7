#pragma once
// The colour pictograph font the Windows build ships beside the executable (scripts/pictograph-font
// cuts it down from Noto Color Emoji): pictographs drawn through FreeType from its PNG bitmaps, the
// same on every Windows PC and under wine, where Tk would draw boxes.
#include "imaging/image.hpp"

#include <filesystem>
#include <memory>
#include <string_view>

namespace tk {

class PictographFont {
public:
    // Reads the whole file (the face keeps pointing into it); an unreadable or foreign file gives a
    // font that draws nothing.
    explicit PictographFont(const std::filesystem::path& file);
    ~PictographFont();
    PictographFont(const PictographFont&) = delete;
    PictographFont& operator=(const PictographFont&) = delete;

    bool usable() const;

    struct Drawn {
        imaging::Image image; // RGBA, straight alpha; empty when nothing of the run could be drawn
        int ascent = 0;       // rows above the baseline
    };
    // A run of pictographs at `pixels` em size. Pictographs the font lacks are left out, box and all.
    Drawn draw(std::string_view run, int pixels) const;

private:
    struct Face;
    std::unique_ptr<Face> m_face;
};

// The font beside the executable (fonts/NotoColorEmoji.ttf), loaded on first use; never from the
// current folder.
const PictographFont& shipped_pictograph_font();
std::filesystem::path shipped_pictograph_font_file();

} // namespace tk
