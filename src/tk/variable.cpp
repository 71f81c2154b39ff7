/*
 * Gives each object a global Tcl variable of its own and converts between that variable's value
 * and C++ types. The base class handles the name, writes, the write trace and cleanup, and the
 * typed classes add the conversions. The object owns its write handler, while the trace holds a
 * heap-allocated weak_ptr to it, which the destructor must delete together with the trace.
 */
#include "tk/variable.hpp"

#include "tk/interpreter.hpp"

#include "tk/tcl_tk.hpp"

#include <cstdlib>

namespace tk {
namespace {

char* on_trace(ClientData data, Tcl_Interp*, const char*, const char*, int flags)
{
    if (flags & TCL_TRACE_WRITES) {
        auto* weak = static_cast<std::weak_ptr<Command>*>(data);
        if (auto command = weak->lock(); command && *command) {
            // Runs a copy, because the handler may call on_write and so replace the stored command
            // while it is running.
            Command keep = *command;
            guarded(keep);
        }
    }
    // Null tells Tcl the trace succeeded; any other result would make the write fail.
    return nullptr;
}

} // namespace

Variable::Variable()
{
    static unsigned long counter = 0;
    // The counter only goes up, so a name is not reused after its variable is gone. Tcl does not
    // create namespaces for variables, so ::kl must exist before the first write.
    m_name = "::kl::var" + std::to_string(++counter);
}

Variable::~Variable()
{
    if (!interp())
        return;
    if (m_on_write) {
        // The trace's client data is found again by its callback pointer; remove every trace we set.
        ClientData data = nullptr;
        // Null as the previous data asks for the first matching trace; each pass removes that one,
        // so the search can start over.
        while ((data = Tcl_VarTraceInfo(interp(), m_name.c_str(), TCL_GLOBAL_ONLY, on_trace, nullptr)) != nullptr) {
            // The flags must match those given in on_write, or Tcl would not find the trace to
            // remove.
            Tcl_UntraceVar(interp(), m_name.c_str(), TCL_GLOBAL_ONLY | TCL_TRACE_WRITES, on_trace, data);
            delete static_cast<std::weak_ptr<Command>*>(data);
        }
    }
    Tcl_UnsetVar(interp(), m_name.c_str(), TCL_GLOBAL_ONLY);
}

void Variable::on_write(Command command)
{
    // The trace is set only once; later calls replace the command it reaches, so just the latest
    // handler runs.
    if (!m_on_write) {
        m_on_write = std::make_shared<Command>();
        Tcl_TraceVar(interp(), m_name.c_str(), TCL_GLOBAL_ONLY | TCL_TRACE_WRITES, on_trace, new std::weak_ptr<Command>(m_on_write));
    }
    *m_on_write = std::move(command);
}

std::string Variable::raw() const
{
    Tcl_Obj* value = Tcl_GetVar2Ex(interp(), m_name.c_str(), nullptr, TCL_GLOBAL_ONLY);
    // A variable that is not set reads as an empty string.
    return value ? from_tcl(value) : std::string();
}

void Variable::assign(const Word& value) const
{
    // TCL_LEAVE_ERR_MSG puts the reason for a failed write in the interpreter's result, which the
    // Error then carries.
    if (!Tcl_SetVar2Ex(interp(), m_name.c_str(), nullptr, value.object(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
        throw Error(from_tcl(Tcl_GetObjResult(interp())));
}

StringVar::StringVar(std::string_view initial) { set(initial); }
std::string StringVar::get() const { return raw(); }
void StringVar::set(std::string_view value) const { assign(Word(value)); }

IntVar::IntVar(int initial) { set(initial); }
int IntVar::get() const
{
    std::string text = raw();
    char* end = nullptr;
    // Parsing as a double lets "12.7" give 12. If strtod reads no number it leaves `end` at the
    // start of the text.
    double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? 0 : static_cast<int>(value);
}
void IntVar::set(int value) const { assign(Word(value)); }

DoubleVar::DoubleVar(double initial) { set(initial); }
// Text that does not start with a number gives 0.0.
double DoubleVar::get() const { return std::strtod(raw().c_str(), nullptr); }
void DoubleVar::set(double value) const { assign(Word(value)); }

BoolVar::BoolVar(bool initial) { set(initial); }
bool BoolVar::get() const
{
    int value = 0;
    Tcl_Obj* object = Tcl_GetVar2Ex(interp(), name().c_str(), nullptr, TCL_GLOBAL_ONLY);
    // Accepts Tcl's boolean words such as "yes" and "off"; a missing or unreadable value is false.
    // The null interpreter keeps a failed conversion from leaving an error message.
    return object && Tcl_GetBooleanFromObj(nullptr, object, &value) == TCL_OK && value;
}
void BoolVar::set(bool value) const { assign(Word(value ? 1 : 0)); }

} // namespace tk
