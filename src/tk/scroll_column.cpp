#include "tk/scroll_column.hpp"

#include "tk/interpreter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tk {

namespace {

// One wheel step or one arrow click moves the column by this many pixels; a page is the view.
constexpr int STEP_PX = 30;
constexpr int SCROLLBAR_WIDTH = 12;
constexpr const char* SCROLLBAR_COLOR = "#475569";

// Whether a window takes the wheel for itself, by a binding of its own or of its class (a combobox
// turns its values, a list or text scrolls itself): over those the column leaves the wheel alone.
bool uses_wheel_itself(const Widget& widget, const std::string& cls)
{
    for (const std::string& target : { widget.path(), cls })
        for (const char* sequence : { "<MouseWheel>", "<Button-4>", "<Button-5>" })
            if (!tk::call_text({ "bind", target, sequence }).empty())
                return true;
    return false;
}

} // namespace

// The controls sit in a frame placed inside a clipping viewport at a negative y: the placer follows
// the frame's requested height by itself, so a column that grows or shrinks tells us through the
// frame's <Configure>, whatever scrolled state it is in.
ScrollColumn::ScrollColumn(const Widget& parent, const std::string& background)
    : Frame(parent, { { "-bg", background }, { "-bd", 0 }, { "-highlightthickness", 0 } })
{
    // Set first: the callbacks below hold copies of the column.
    m_wheel_tag = "ScrollColumn" + path();
    m_viewport = Frame(*this, { { "-bg", background }, { "-bd", 0 }, { "-highlightthickness", 0 }, { "-width", 1 }, { "-height", 1 } });
    m_viewport.pack({ { "-side", "left" }, { "-fill", "both" }, { "-expand", 1 } });
    m_content = Frame(m_viewport, { { "-bg", background } });
    m_content.place({ { "-x", 0 }, { "-y", 0 }, { "-relwidth", 1.0 } });
    // Flat and dark, in the slate of the panels; like the buttons it keeps its colour under the mouse.
    m_scrollbar = create("scrollbar", *this, { { "-orient", "vertical" }, { "-width", SCROLLBAR_WIDTH }, { "-bd", 0 },
                                                   { "-highlightthickness", 0 }, { "-relief", "flat" }, { "-bg", SCROLLBAR_COLOR },
                                                   { "-activebackground", SCROLLBAR_COLOR }, { "-troughcolor", background },
                                                   { "-elementborderwidth", 0 } });

    ScrollColumn self = *this;
    // The scroll bar speaks the yview protocol: "moveto fraction" or "scroll n units|pages".
    std::string yview = register_command(ArgsCommand([self](const std::vector<std::string>& args) {
        if (args.size() >= 2 && args[0] == "moveto") {
            self.scroll_to(static_cast<int>(std::lround(std::atof(args[1].c_str()) * self.m_content.req_height())));
        } else if (args.size() >= 3 && args[0] == "scroll") {
            int count = std::atoi(args[1].c_str());
            int step = args[2] == "pages" ? std::max(STEP_PX, self.m_viewport.height() - STEP_PX) : STEP_PX;
            self.scroll_to(self.offset() + count * step);
        }
    }), m_scrollbar.path());
    m_scrollbar.configure({ { "-command", yview } });
    m_content.bind("<Configure>", Command([self] { self.fit(); }));
    m_viewport.bind("<Configure>", Command([self] { self.fit(); }));

    ScrollColumn column = *this;
    tk::bind_wheel(m_wheel_tag, [column](const Event& event) {
        if (column.overflows())
            column.scroll_to(column.offset() + (event.delta > 0 ? -STEP_PX : STEP_PX));
    }, path());
    // Controls packed right after the constructor are reached at the first <Configure>; those put in
    // while the column is shown, at the <Configure> their size causes.
    follow_wheel();
}

// Every window inside the column carries the column's wheel tag, buttons, scales and entries as
// much as frames and labels, so that the wheel scrolls wherever the pointer rests on the column.
// Run again whenever the controls change size, which is when controls come or go.
void ScrollColumn::follow_wheel() const
{
    if (!m_viewport.exists())
        return;
    std::vector<Widget> pending { m_viewport };
    while (!pending.empty()) {
        Widget widget = pending.back();
        pending.pop_back();
        std::vector<std::string> tags = split_list(tk::call({ "bindtags", widget.path() }).object());
        if (std::find(tags.begin(), tags.end(), m_wheel_tag) == tags.end() && !uses_wheel_itself(widget, widget.widget_class())) {
            Words list(tags.begin(), tags.end());
            list.emplace_back(m_wheel_tag);
            tk::call({ "bindtags", widget.path(), Word(list) });
        }
        for (Widget& child : widget.children())
            pending.push_back(std::move(child));
    }
}

bool ScrollColumn::overflows() const { return m_content.req_height() > m_viewport.height(); }

// Read from the placer rather than from the window, which moves only once the placer has run:
// several wheel steps before the next redraw each count.
int ScrollColumn::offset() const
{
    std::vector<std::string> info = split_list(tk::call({ "place", "info", m_content.path() }).object());
    for (std::size_t i = 0; i + 1 < info.size(); i += 2) {
        if (info[i] == "-y")
            return -std::atoi(info[i + 1].c_str());
    }
    return 0;
}

void ScrollColumn::scroll_to(int offset) const
{
    int needed = m_content.req_height(), view = m_viewport.height();
    offset = std::clamp(offset, 0, std::max(0, needed - view));
    m_content.place({ { "-y", -offset } });
    if (needed > 0)
        m_scrollbar.call({ "set", static_cast<double>(offset) / needed, std::min(1.0, static_cast<double>(offset + view) / needed) });
}

void ScrollColumn::fit() const
{
    if (!m_viewport.exists())
        return;
    follow_wheel();
    bool shown = !tk::call_text({ "winfo", "manager", m_scrollbar.path() }).empty();
    if (overflows() && !shown)
        m_scrollbar.pack({ { "-side", "right" }, { "-fill", "y" }, { "-before", m_viewport.path() } });
    else if (!overflows() && shown)
        m_scrollbar.pack_forget();
    // Keeps the view within the controls after they grew or shrank.
    scroll_to(offset());
}

} // namespace tk
