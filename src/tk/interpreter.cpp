#include "tk/interpreter.hpp"

#include "tk/tcl_tk.hpp"
#include "tk/window_system.hpp"

#include <set>
#include <string>

namespace tk {
namespace {

Tcl_Interp* g_interp = nullptr;
bool g_quit = false;
// The font descriptions handed out, each held open in Tk for as long as the interpreter lives.
std::set<std::string>* g_held_fonts = nullptr;

// 96 pixels per inch: a 10-point font is 13 px on every screen, as on the counters' Windows desktops.
constexpr double kPixelsPerPoint = 96.0 / 72.0;

} // namespace

util::Status initialize(const std::string& application_name)
{
    if (g_interp)
        return {};
    if (util::Status reachable = window_system::reachable(); !reachable.ok())
        return reachable;

    window_system::prepare_fonts();
    Tcl_FindExecutable(nullptr);
    Tcl_Interp* interp = Tcl_CreateInterp();
    Tcl_Obj* argv0 = Tcl_NewStringObj(application_name.c_str(), -1);
    Tcl_SetVar2Ex(interp, "argv0", nullptr, argv0, TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(interp, "argv", nullptr, Tcl_NewListObj(0, nullptr), TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(interp, "argc", nullptr, Tcl_NewIntObj(0), TCL_GLOBAL_ONLY);
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
        std::string reason = from_tcl(Tcl_GetObjResult(interp));
        Tcl_DeleteInterp(interp);
        return util::Status::failure("Cannot start the window system: " + reason);
    }
    // Without a UTF-8 locale Tcl falls back to iso8859-1 and UTF-8 file names are not found.
    Tcl_SetSystemEncoding(interp, "utf-8");
    g_interp = interp;
    g_quit = false;
    g_held_fonts = new std::set<std::string>(); // Tk frees the held fonts with the interpreter
    call({ "namespace", "eval", "::kl", "" }); // our commands, variables and images live here
    call({ "tk", "scaling", kPixelsPerPoint });
    call({ "tk", "appname", application_name });
    // The windows ask for "Segoe UI"; Tk's named fonts follow so that unstyled widgets match.
    // They are also held open, as font() holds the windows' own: every label, button and entry opens
    // its class's default font before it takes the one it was given, so with nothing holding the
    // default each new widget matched it again (about a millisecond a widget, most of the wait for a
    // password dialog).
    Tk_Window main = Tk_MainWindow(interp);
    for (const char* named : { "TkDefaultFont", "TkTextFont", "TkMenuFont", "TkHeadingFont", "TkCaptionFont" }) {
        call({ "font", "configure", named, "-family", resolve_family("Segoe UI") });
        Word name(named);
        if (main && Tk_AllocFontFromObj(interp, main, name.object()))
            g_held_fonts->insert(named);
        else
            Tcl_ResetResult(interp);
    }
    return {};
}

bool initialized() { return g_interp != nullptr; }
Tcl_Interp* interp() { return g_interp; }

Word call(const Words& words)
{
    if (!g_interp)
        throw Error("the window system is not started");
    std::vector<Tcl_Obj*> objects;
    objects.reserve(words.size());
    for (const Word& word : words)
        objects.push_back(word.object());
    if (Tcl_EvalObjv(g_interp, static_cast<int>(objects.size()), objects.data(), TCL_EVAL_GLOBAL) != TCL_OK)
        throw Error(from_tcl(Tcl_GetObjResult(g_interp)));
    return Word::adopt(Tcl_GetObjResult(g_interp));
}

std::string call_text(const Words& words) { return call(words).text(); }

int call_int(const Words& words)
{
    Word result = call(words);
    int value = 0;
    if (Tcl_GetIntFromObj(g_interp, result.object(), &value) != TCL_OK) {
        double real = 0;
        if (Tcl_GetDoubleFromObj(g_interp, result.object(), &real) != TCL_OK)
            throw Error("expected a number, got \"" + result.text() + "\"");
        value = static_cast<int>(real);
    }
    return value;
}

double call_double(const Words& words)
{
    Word result = call(words);
    double value = 0;
    if (Tcl_GetDoubleFromObj(g_interp, result.object(), &value) != TCL_OK)
        throw Error("expected a number, got \"" + result.text() + "\"");
    return value;
}

util::Result<std::string> try_call(const Words& words)
{
    try {
        return call_text(words);
    } catch (const Error& error) {
        return util::Error { error.what() };
    }
}

void run_event_loop()
{
    g_quit = false;
    while (!g_quit && Tk_GetNumMainWindows() > 0)
        Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

void quit() { g_quit = true; }

void update() { call({ "update" }); }
void update_idletasks() { call({ "update", "idletasks" }); }

Word font(std::string_view family, int size, std::string_view style)
{
    Words words { resolve_family(family), size };
    std::string_view rest = style;
    while (!rest.empty()) {
        auto space = rest.find(' ');
        std::string_view part = rest.substr(0, space);
        if (!part.empty())
            words.emplace_back(part);
        if (space == std::string_view::npos)
            break;
        rest.remove_prefix(space + 1);
    }
    Word description(words);
    // Tk opens a font when the first widget asks for it and closes it with the last one that used
    // it: every dialog then paid for matching its fonts again (some milliseconds a font, most of the
    // time a password dialog took to open). Holding each one open keeps that to the first use.
    if (g_interp && g_held_fonts) {
        Tk_Window main = Tk_MainWindow(g_interp);
        const std::string text = description.text();
        if (main && !g_held_fonts->contains(text)) {
            if (Tk_AllocFontFromObj(g_interp, main, description.object()))
                g_held_fonts->insert(text);
            else
                Tcl_ResetResult(g_interp); // the widget that uses it will say what is wrong
        }
    }
    return description;
}

} // namespace tk
