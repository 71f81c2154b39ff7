#include "tk/label_text_image.hpp"

#include "tk/callbacks.hpp"
#include "tk/interpreter.hpp"
#include "tk/photo.hpp"
#include "tk/pictographs.hpp"
#include "tk/tcl_tk.hpp"
#include "tk/window_system.hpp"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace tk {
namespace {

// What a widget showing its text as an image keeps: the image, and the size it was asked for in
// characters and lines, which Tk reads in pixels once the widget shows an image.
struct TextImage {
    Photo photo;
    int width_chars = 0;
    int height_lines = 0;
};

// Live while their widgets live (kept alive with them); the map only finds them.
std::map<std::string, std::weak_ptr<TextImage>>& text_images()
{
    static std::map<std::string, std::weak_ptr<TextImage>> images;
    return images;
}

std::shared_ptr<TextImage> find_text_image(const std::string& path)
{
    auto& images = text_images();
    auto it = images.find(path);
    if (it == images.end())
        return nullptr;
    std::shared_ptr<TextImage> image = it->second.lock();
    if (!image)
        images.erase(it);
    return image;
}

// A label showing a Tcl variable (-textvariable) takes a new text when the variable is written, not
// through configure: a trace of the variable draws it again. The trace holds only a weak pointer, so
// a widget that went first leaves nothing to call; the variable's end frees the pointer.
struct TextVariable {
    std::string path;
    std::string variable;
};

std::map<std::string, std::weak_ptr<TextVariable>>& text_variables()
{
    static std::map<std::string, std::weak_ptr<TextVariable>> variables;
    return variables;
}

char* on_text_variable(ClientData data, Tcl_Interp* tcl, const char* name, const char* element, int flags)
{
    auto* follower = static_cast<std::weak_ptr<TextVariable>*>(data);
    if (flags & (TCL_TRACE_DESTROYED | TCL_INTERP_DESTROYED)) {
        delete follower;
        return nullptr;
    }
    const std::shared_ptr<TextVariable> shown = follower->lock();
    if (!shown || shown->variable != name || !(flags & TCL_TRACE_WRITES))
        return nullptr;
    // Tk's own trace, set earlier, runs after this one: the widget's -text is still the old one.
    Tcl_Obj* value = Tcl_GetVar2Ex(tcl, name, element, TCL_GLOBAL_ONLY);
    const std::string text = value ? from_tcl(value) : std::string();
    guarded([&] { follow_label_text(Widget(shown->path), { { "-text", text } }, false); });
    return nullptr;
}

void follow_text_variable(const Widget& widget, const std::string& variable)
{
    auto& variables = text_variables();
    std::erase_if(variables, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<TextVariable>& known = variables[widget.path()];
    std::shared_ptr<TextVariable> shown = known.lock();
    if (shown && shown->variable == variable)
        return;
    if (shown) {
        shown->variable = variable; // the old variable's trace now passes its writes by
    } else {
        shown = std::make_shared<TextVariable>(TextVariable { widget.path(), variable });
        keep_alive_with(widget.path(), shown);
        known = shown;
    }
    Tcl_TraceVar2(interp(), variable.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_TRACE_WRITES | TCL_TRACE_UNSETS,
        on_text_variable, new std::weak_ptr<TextVariable>(shown));
}

constexpr std::string_view ALPHABET = "abcdefghijklmnopqurstuvwzyABCDEFGHIJKLMNOPQURSTUVWZY";

constexpr std::string_view LOOK_OPTIONS[] = { "-text", "-font", "-foreground", "-fg", "-background", "-bg", "-state",
    "-disabledforeground", "-width", "-height", "-wraplength", "-justify", "-textvariable", "-padx", "-pady" };

const Option* option_named(const Options& options, std::string_view name)
{
    for (const Option& option : options)
        if (option.name == name)
            return &option;
    return nullptr;
}

std::string text_of(const Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* word = std::get_if<Word>(&value))
        return word->text();
    return {};
}

int int_option(const Widget& widget, std::string_view option)
{
    const std::string text = widget.cget(option);
    return text.empty() ? 0 : std::atoi(text.c_str());
}

imaging::Color color_of(const Widget& widget, const std::string& color)
{
    const std::vector<std::string> rgb = split_list(call({ "winfo", "rgb", widget.path(), color }).object());
    if (rgb.size() != 3)
        return imaging::kBlack;
    auto level = [](const std::string& v) { return static_cast<std::uint8_t>(std::atoi(v.c_str()) / 257); };
    return { level(rgb[0]), level(rgb[1]), level(rgb[2]), 255 };
}

window_system::LabelLook look_of(const Widget& widget)
{
    window_system::LabelLook look;
    const std::string font = widget.cget("-font");
    const std::vector<std::string> actual = split_list(call({ "font", "actual", font }).object());
    for (std::size_t i = 0; i + 1 < actual.size(); i += 2) {
        const std::string& name = actual[i];
        const std::string& value = actual[i + 1];
        if (name == "-family")
            look.family = value;
        else if (name == "-weight")
            look.bold = value == "bold";
        else if (name == "-slant")
            look.italic = value == "italic";
        else if (name == "-size") {
            // Points at Tk's scaling, or pixels when negative.
            const int size = std::atoi(value.c_str());
            look.pixels = size < 0 ? -size : static_cast<int>(std::lround(size * call_double({ "tk", "scaling" })));
        }
    }
    look.ascent = call_int({ "font", "metrics", font, "-ascent" });
    look.descent = call_int({ "font", "metrics", font, "-descent" });
    look.disabled = widget.cget("-state") == "disabled";
    std::string foreground = widget.cget("-foreground");
    if (look.disabled && !widget.cget("-disabledforeground").empty())
        foreground = widget.cget("-disabledforeground");
    look.foreground = color_of(widget, foreground);
    look.background = color_of(widget, widget.cget("-background"));
    look.wrap_width = call_int({ "winfo", "pixels", widget.path(), widget.cget("-wraplength") });
    const std::string justify = widget.cget("-justify");
    look.justify = justify == "left" ? window_system::LabelLook::Justify::Left
        : justify == "right"         ? window_system::LabelLook::Justify::Right
                                     : window_system::LabelLook::Justify::Centre;
    return look;
}

bool shows_text(const Widget& widget)
{
    const std::string kind = widget.widget_class();
    return kind == "Label" || kind == "Button" || kind == "Checkbutton" || kind == "Radiobutton";
}

// Back to Tk's own text, in the size asked for in characters and lines.
void show_plain_text(const Widget& widget, const TextImage& image)
{
    call({ widget.path(), "configure", "-image", "", "-width", image.width_chars, "-height", image.height_lines });
    text_images().erase(widget.path());
}

} // namespace

void follow_label_text(const Widget& widget, const Options& options, bool created)
{
    if (!window_system::draws_label_images())
        return;
    std::shared_ptr<TextImage> image = find_text_image(widget.path());
    if (option_named(options, "-image")) {
        // The program shows an image of its own here; it wins.
        if (image)
            text_images().erase(widget.path());
        return;
    }
    bool touched = false;
    for (std::string_view name : LOOK_OPTIONS)
        touched = touched || option_named(options, name);
    if (!touched)
        return;
    const Option* text_option = option_named(options, "-text");
    const Option* variable_option = option_named(options, "-textvariable");
    if (variable_option && (created || shows_text(widget)) && !text_of(variable_option->value).empty())
        follow_text_variable(widget, text_of(variable_option->value));
    if (!image && !text_option && !variable_option)
        return;
    const std::string text = text_option ? text_of(text_option->value) : widget.cget("-text");
    if (!image && (!needs_text_image(text) || (!created && !shows_text(widget)) || !widget.cget("-image").empty()))
        return;

    const window_system::LabelLook look = look_of(widget);
    std::optional<imaging::Image> drawn = window_system::label_image(text, look);
    if (!drawn) {
        if (image)
            show_plain_text(widget, *image);
        return;
    }
    if (!image) {
        image = std::make_shared<TextImage>();
        image->width_chars = int_option(widget, "-width");
        image->height_lines = int_option(widget, "-height");
        keep_alive_with(widget.path(), image);
        text_images()[widget.path()] = image;
    } else {
        if (option_named(options, "-width"))
            image->width_chars = int_option(widget, "-width");
        if (option_named(options, "-height"))
            image->height_lines = int_option(widget, "-height");
    }
    // Tk on Windows places an image at the widget's border, not inside its -padx: the image carries
    // that padding itself, on both sides, in the widget's background (a centred image looks the same).
    const int padx = call_int({ "winfo", "pixels", widget.path(), widget.cget("-padx") });
    if (padx > 0 && drawn->channels() == 3) {
        imaging::Image padded(drawn->width() + 2 * padx, drawn->height(), imaging::Mode::RGB);
        for (int y = 0; y < padded.height(); ++y) {
            std::uint8_t* out = padded.pixel(0, y);
            for (int x = 0; x < padded.width(); ++x, out += 3)
                out[0] = look.background.r, out[1] = look.background.g, out[2] = look.background.b;
            std::memcpy(padded.pixel(padx, y), drawn->pixel(0, y), static_cast<std::size_t>(drawn->width()) * 3);
        }
        image->photo.put(padded);
    } else {
        image->photo.put(*drawn);
    }
    // Tk reads the size of a widget showing an image in pixels and pads only text: the widget is
    // given the pixels Tk would have given its text, in characters and lines as asked, with its
    // padding (a character as wide as Tk counts one for a label's or button's text: the average
    // letter of the alphabet, rounded).
    const std::string font = widget.cget("-font");
    const int letters = static_cast<int>(ALPHABET.size());
    const std::string kind = widget.widget_class();
    const window_system::FaceSize size = window_system::image_face_size({
        .kind = kind == "Button"    ? window_system::TextFace::Kind::Button
            : kind == "Label"       ? window_system::TextFace::Kind::Label
                                    : window_system::TextFace::Kind::Indicator,
        .image_width = drawn->width(),
        .image_height = drawn->height(),
        .width_chars = image->width_chars,
        .height_lines = image->height_lines,
        .average_char = (call_int({ "font", "measure", font, ALPHABET }) + letters / 2) / letters,
        .linespace = call_int({ "font", "metrics", font, "-linespace" }),
        .padx = padx,
        .pady = call_int({ "winfo", "pixels", widget.path(), widget.cget("-pady") }),
    });
    call({ widget.path(), "configure", "-image", image->photo.name(), "-width", size.width, "-height", size.height });
}

} // namespace tk
