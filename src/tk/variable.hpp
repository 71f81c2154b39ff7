#pragma once
// Tcl variables linked to widgets (-textvariable, -variable). The variable lives as long as the C++
// object; widgets refer to it by name().
#include "tk/callbacks.hpp"

#include <string>
#include <string_view>

namespace tk {

class Variable {
public:
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;
    ~Variable();

    const std::string& name() const { return m_name; }
    // Calls `command` after every write, from Tcl or from C++.
    void on_write(Command command);

protected:
    Variable();
    std::string raw() const;
    void assign(const class Word& value) const;

private:
    std::string m_name;
    std::shared_ptr<Command> m_on_write;
};

class StringVar : public Variable {
public:
    explicit StringVar(std::string_view initial = "");
    std::string get() const;
    void set(std::string_view value) const;
};

class IntVar : public Variable {
public:
    explicit IntVar(int initial = 0);
    int get() const; // 0 when the text is not a number
    void set(int value) const;
};

class DoubleVar : public Variable {
public:
    explicit DoubleVar(double initial = 0.0);
    double get() const;
    void set(double value) const;
};

class BoolVar : public Variable {
public:
    explicit BoolVar(bool initial = false);
    bool get() const;
    void set(bool value) const;
};

} // namespace tk
