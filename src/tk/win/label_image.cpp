// Tk 8.6 on Windows draws a box for every character beyond the BMP, so a label or button whose text
// has pictographs shows its text as an image: the pictographs from the colour font shipped with the
// program, the rest shaped by Uniscribe in the label's own font, on one baseline and the label's colours.
#include "tk/pictographs.hpp"
#include "tk/win/gdi_text.hpp"
#include "tk/win/pictograph_font.hpp"
#include "tk/window_system.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tk::window_system {
namespace {

struct Piece {
    std::wstring text;            // drawn by GDI
    PictographFont::Drawn drawn;  // or this
    int x = 0;
    int width = 0;
};

struct Line {
    std::vector<Piece> pieces;
    int width = 0;
    int ascent = 0;
    int descent = 0;
};

// Where a line may be cut inside a word: before any character but one inside a run of pictographs,
// so that a pictograph keeps its selector and whatever is joined to it.
std::vector<std::size_t> cuts_in(std::string_view word)
{
    std::vector<std::size_t> cuts;
    for (const TextRun& run : split_pictographs(word)) {
        const std::size_t start = static_cast<std::size_t>(run.text.data() - word.data());
        if (run.pictograph) {
            cuts.push_back(start);
            continue;
        }
        for (std::size_t i = 0; i < run.text.size(); ++i)
            if ((static_cast<unsigned char>(run.text[i]) & 0xC0) != 0x80)
                cuts.push_back(start + i);
    }
    return cuts;
}

// The lines of the text: its own, each broken where a word would pass `wrap_width` (Tk's
// -wraplength) at the spaces before that word, and a word wider than the whole width inside it.
template <class Measure>
std::vector<std::string> wrapped(std::string_view text, int wrap_width, Measure measure)
{
    std::vector<std::string> lines;
    for (;;) {
        const auto end = text.find('\n');
        const std::string_view paragraph = text.substr(0, end);
        if (wrap_width <= 0) {
            lines.emplace_back(paragraph);
        } else {
            std::string line;
            std::size_t at = 0;
            do {
                const std::size_t word_start = std::min(paragraph.find_first_not_of(' ', at), paragraph.size());
                const std::size_t word_end = std::min(paragraph.find(' ', word_start), paragraph.size());
                std::string_view piece = paragraph.substr(at, word_end - at); // the spaces before a word, and the word
                if (!line.empty() && measure(line + std::string(piece)) > wrap_width) {
                    lines.push_back(line);
                    line.clear();
                    piece.remove_prefix(std::min(piece.find_first_not_of(' '), piece.size()));
                }
                while (line.empty() && piece.size() > 1 && measure(piece) > wrap_width) {
                    // The longest start of the word that fits, one character at least.
                    const std::vector<std::size_t> cuts = cuts_in(piece);
                    std::size_t fits = cuts.size() > 1 ? cuts[1] : piece.size();
                    for (std::size_t c = 2; c < cuts.size() && measure(piece.substr(0, cuts[c])) <= wrap_width; ++c)
                        fits = cuts[c];
                    lines.emplace_back(piece.substr(0, fits));
                    piece.remove_prefix(fits);
                }
                line += piece;
                at = word_end;
            } while (at < paragraph.size());
            lines.push_back(line);
        }
        if (end == std::string_view::npos)
            return lines;
        text.remove_prefix(end + 1);
    }
}

std::uint8_t mix(unsigned under, unsigned over, unsigned amount)
{
    return static_cast<std::uint8_t>((under * (255 - amount) + over * amount + 127) / 255);
}

} // namespace

bool draws_label_images() { return true; }

std::optional<imaging::Image> label_image(std::string_view text, const LabelLook& look)
{
    if (!needs_text_image(text))
        return std::nullopt;
    const PictographFont& font = shipped_pictograph_font();
    gdi::Canvas canvas;
    canvas.select_font(look.family, look.pixels, look.bold, look.italic);
    TEXTMETRICW metrics {};
    GetTextMetricsW(canvas.dc, &metrics);

    // Pictographs are drawn once; measuring a line while wrapping draws nothing else.
    std::map<std::string, PictographFont::Drawn, std::less<>> pictographs;
    auto pictograph = [&](std::string_view run) -> const PictographFont::Drawn& {
        auto it = pictographs.find(run);
        if (it == pictographs.end())
            it = pictographs.emplace(std::string(run), font.draw(run, look.pixels)).first;
        return it->second;
    };
    auto measure = [&](std::string_view line) {
        int width = 0;
        for (const TextRun& run : split_pictographs(line))
            width += run.pictograph ? pictograph(run.text).image.width()
                                    : static_cast<int>(gdi::ShapedLine(canvas.dc, gdi::wide_of(run.text)).size().cx);
        return width;
    };

    // Lay out: each line's pieces side by side; its baseline low enough for the tallest of them.
    std::vector<Line> lines;
    int width = 1, height = 0;
    for (const std::string& source : wrapped(text, look.wrap_width, measure)) {
        Line line;
        line.ascent = std::max(look.ascent, static_cast<int>(metrics.tmAscent));
        line.descent = std::max(look.descent, static_cast<int>(metrics.tmDescent));
        for (const TextRun& run : split_pictographs(source)) {
            Piece piece;
            if (run.pictograph) {
                piece.drawn.image = pictograph(run.text).image.copy();
                piece.drawn.ascent = pictograph(run.text).ascent;
                piece.width = piece.drawn.image.width();
                line.ascent = std::max(line.ascent, piece.drawn.ascent);
                line.descent = std::max(line.descent, piece.drawn.image.height() - piece.drawn.ascent);
            } else {
                piece.text = gdi::wide_of(run.text);
                piece.width = static_cast<int>(gdi::ShapedLine(canvas.dc, piece.text).size().cx);
            }
            piece.x = line.width;
            line.width += piece.width;
            line.pieces.push_back(std::move(piece));
        }
        width = std::max(width, line.width);
        height += line.ascent + line.descent;
        lines.push_back(std::move(line));
    }
    height = std::max(height, 1);

    // The text: white coverage on black, the lines justified against each other as Tk does.
    canvas.make_bitmap(width, height);
    int top = 0;
    for (Line& line : lines) {
        const int room = width - line.width;
        const int shift = look.justify == LabelLook::Justify::Left ? 0 : look.justify == LabelLook::Justify::Right ? room : room / 2;
        for (Piece& piece : line.pieces) {
            piece.x += shift;
            if (piece.text.empty())
                continue;
            gdi::ShapedLine(canvas.dc, piece.text).draw(piece.x, top + line.ascent - static_cast<int>(metrics.tmAscent));
        }
        top += line.ascent + line.descent;
    }
    GdiFlush();

    imaging::Image image(width, height, imaging::Mode::RGB);
    const imaging::Color& bg = look.background;
    const imaging::Color& ink = look.foreground;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = image.row(y);
        for (int x = 0; x < width; ++x, out += 3) {
            const unsigned cover = canvas.coverage(width, x, y);
            out[0] = mix(bg.r, ink.r, cover);
            out[1] = mix(bg.g, ink.g, cover);
            out[2] = mix(bg.b, ink.b, cover);
        }
    }
    // The pictographs over it; a disabled label greys them as its text is greyed: no colour, and
    // half as strong against the background.
    top = 0;
    for (const Line& line : lines) {
        for (const Piece& piece : line.pieces) {
            const imaging::Image& picture = piece.drawn.image;
            const int y0 = top + line.ascent - piece.drawn.ascent;
            for (int y = 0; y < picture.height(); ++y) {
                if (y0 + y < 0 || y0 + y >= height)
                    continue;
                for (int x = 0; x < picture.width() && piece.x + x < width; ++x) {
                    const std::uint8_t* in = picture.pixel(x, y);
                    std::uint8_t* out = image.pixel(piece.x + x, y0 + y);
                    unsigned alpha = in[3];
                    if (look.disabled) {
                        const std::uint8_t grey = imaging::grey_level(in[0], in[1], in[2]);
                        alpha /= 2;
                        for (int c = 0; c < 3; ++c)
                            out[c] = mix(out[c], grey, alpha);
                    } else {
                        for (int c = 0; c < 3; ++c)
                            out[c] = mix(out[c], in[c], alpha);
                    }
                }
            }
        }
        top += line.ascent + line.descent;
    }
    return image;
}

// Tk's own geometry for text (tkWinButton.c, TkpComputeButtonGeometry), applied to the image's
// extent: a push button's face is its text plus 6 dialog units less the 10 pixels of its frame, a
// check or radio button's its text plus 2 units less 4; all three take the padding, and the focus
// ring's pixel on each side that Tk gives text buttons only. A size asked for in characters or
// lines replaces the text's own, as it does for text.
FaceSize image_face_size(const TextFace& face)
{
    const double horizontal_unit = face.average_char / 4.0, vertical_unit = face.linespace / 8.0;
    auto units = [](double count, double unit) { return static_cast<int>(0.5 + count * unit); };
    int width = face.width_chars > 0 ? face.width_chars * face.average_char : face.image_width;
    int height = face.height_lines > 0 ? face.height_lines * face.linespace : face.image_height;
    int focus_ring = 0;
    switch (face.kind) {
    case TextFace::Kind::Button:
        if (face.width_chars <= 0)
            width += units(6, horizontal_unit) - 10;
        height += units(6, vertical_unit) - 10;
        focus_ring = 1;
        break;
    case TextFace::Kind::Indicator:
        height += units(2, vertical_unit) - 4;
        focus_ring = 1;
        break;
    case TextFace::Kind::Label:
        break;
    }
    return { std::max(1, width + 2 * face.padx + 2 * focus_ring), std::max(1, height + 2 * face.pady + 2 * focus_ring) };
}

} // namespace tk::window_system
