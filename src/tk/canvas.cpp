/*
 * Turns each canvas operation into a Tcl command on the widget's window path and converts Tcl's
 * answer into numbers, ids or a box. The items live in Tk alone: no copy of their coordinates or
 * options is kept here, so each query asks Tk again. Creation goes through create_item, and the id
 * it returns is what the other methods take to address that item.
 */
#include "tk/canvas.hpp"

#include "tk/interpreter.hpp"

#include <cstdlib>

namespace tk {
namespace {

// An empty list gives an empty vector, which bbox relies on; a word strtod cannot read counts as 0
// and raises no error.
std::vector<double> numbers(const Word& list)
{
    std::vector<double> result;
    for (const std::string& item : split_list(list.object()))
        result.push_back(std::strtod(item.c_str(), nullptr));
    return result;
}

} // namespace

Canvas::Canvas(const Widget& parent, const Options& options) : Widget(create("canvas", parent, options)) {}

// Coordinates must precede the options, because Tk reads words as coordinates until the first
// option. A line through {0, 0, 10, 5} becomes "create line" with those four numbers, then the
// options.
static Canvas::Item create_item(const Canvas& canvas, const char* type, const std::vector<double>& coords, const Options& options)
{
    Words words { canvas.path(), "create", type };
    for (double c : coords)
        words.emplace_back(c);
    for (Word& word : option_words(options, canvas.path()))
        words.push_back(std::move(word));
    return tk::call_int(words);
}

Canvas::Item Canvas::create_image(double x, double y, const Options& options) const { return create_item(*this, "image", { x, y }, options); }
Canvas::Item Canvas::create_line(const std::vector<double>& coords, const Options& options) const { return create_item(*this, "line", coords, options); }
Canvas::Item Canvas::create_rectangle(double x1, double y1, double x2, double y2, const Options& options) const
{
    return create_item(*this, "rectangle", { x1, y1, x2, y2 }, options);
}
Canvas::Item Canvas::create_oval(double x1, double y1, double x2, double y2, const Options& options) const
{
    return create_item(*this, "oval", { x1, y1, x2, y2 }, options);
}
Canvas::Item Canvas::create_text(double x, double y, const Options& options) const { return create_item(*this, "text", { x, y }, options); }

void Canvas::coords(const Word& item, const std::vector<double>& coords) const
{
    // The coordinates travel as one list word, a form Tk accepts in place of separate words.
    Words list(coords.begin(), coords.end());
    call({ "coords", item, Word(list) });
}
std::vector<double> Canvas::coords(const Word& item) const { return numbers(call({ "coords", item })); }

void Canvas::itemconfigure(const Word& item, const Options& options) const
{
    Words words { m_path, "itemconfigure", item };
    for (Word& word : option_words(options, m_path))
        words.push_back(std::move(word));
    tk::call(words);
}
std::string Canvas::itemcget(const Word& item, std::string_view option) const { return call_text({ "itemcget", item, option }); }
void Canvas::erase(const Word& item) const { call({ "delete", item }); }
void Canvas::move(const Word& item, double dx, double dy) const { call({ "move", item, dx, dy }); }
void Canvas::raise(const Word& item) const { call({ "raise", item }); }
void Canvas::lower(const Word& item) const { call({ "lower", item }); }

std::optional<Canvas::Box> Canvas::bbox(const Word& item) const
{
    std::vector<double> values = numbers(call({ "bbox", item }));
    // Tk answers with an empty string when no item matches or the matches have nothing to show, so
    // the count tells that case from a real box.
    if (values.size() != 4)
        return std::nullopt;
    return Box { static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]), static_cast<int>(values[3]) };
}

static std::vector<Canvas::Item> items(const Word& list)
{
    std::vector<Canvas::Item> result;
    for (const std::string& item : split_list(list.object()))
        result.push_back(std::atoi(item.c_str()));
    return result;
}

std::vector<Canvas::Item> Canvas::find_all() const { return items(call({ "find", "all" })); }
std::vector<Canvas::Item> Canvas::find_withtag(const Word& tag) const { return items(call({ "find", "withtag", tag })); }
std::string Canvas::type(Item item) const { return call_text({ "type", item }); }

// The command is owned by the canvas window, not by the item: erasing the item leaves it
// registered until the canvas is destroyed.
void Canvas::tag_bind(const Word& item, std::string_view sequence, Handler handler) const
{
    // Canvas item bindings go through "<canvas> bind <item>", not the global bind command.
    std::string name = register_command(
        ArgsCommand([handler = std::move(handler)](const std::vector<std::string>& f) {
            // Only x and y are requested from Tk, so the other fields keep their defaults.
            Event event;
            if (f.size() >= 2) {
                event.x = std::atoi(f[0].c_str());
                event.y = std::atoi(f[1].c_str());
            }
            handler(event);
        }),
        m_path);
    call({ "bind", item, sequence, Word({ name, "%x", "%y" }).text() });
}

// With the view's left edge at canvas x 100, window x 5 gives 105.
double Canvas::canvasx(double x) const { return tk::call_double({ m_path, "canvasx", x }); }
double Canvas::canvasy(double y) const { return tk::call_double({ m_path, "canvasy", y }); }

} // namespace tk
