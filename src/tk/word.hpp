#pragma once
// One word of a Tcl command, held as its own Tcl_Obj. Commands are always lists of words handed to
// Tcl_EvalObjv, so a file name like "[exec rm -rf ~].pdf" stays a file name.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

typedef struct Tcl_Obj Tcl_Obj;

namespace tk {

class Word {
public:
    Word(std::string_view text);
    Word(const char* text) : Word(std::string_view(text)) {}
    Word(const std::string& text) : Word(std::string_view(text)) {}
    Word(int value);
    Word(long value);
    Word(double value);
    // A Tcl list of words, e.g. the file types of a dialog.
    Word(std::initializer_list<Word> list);
    explicit Word(const std::vector<Word>& list);
    // Takes a reference on an existing object.
    static Word adopt(Tcl_Obj* object);

    Word(const Word& other);
    Word& operator=(const Word& other);
    ~Word();

    Tcl_Obj* object() const { return m_object; }
    std::string text() const;

private:
    struct AdoptTag {};
    Word(Tcl_Obj* object, AdoptTag);
    Tcl_Obj* m_object;
};

using Words = std::vector<Word>;

// Tcl's own text is "modified UTF-8" and, for characters outside the BMP that went through its string
// operations, surrogate pairs encoded one by one. This turns it back into plain UTF-8.
std::string from_tcl(const char* bytes, int length);
std::string from_tcl(Tcl_Obj* object);

// The elements of a Tcl list value (empty when it is not a list).
std::vector<std::string> split_list(Tcl_Obj* object);

} // namespace tk
