/*
 * Keeps Tcl values alive through counted references and turns Tcl's internal text into plain
 * UTF-8. Each Word owns one reference to its object, taken on construction and given back on
 * destruction, so copies share the object instead of duplicating it. Text read from a Word or from
 * a list's elements passes through the same byte decoder.
 */
#include "tk/word.hpp"

#include "tk/tcl_tk.hpp"

namespace tk {

// A new Tcl object starts with a count of zero, so this makes the Word its first owner; for an
// adopted object the caller's own reference stays as it was.
Word::Word(Tcl_Obj* object, AdoptTag)
    : m_object(object)
{
    Tcl_IncrRefCount(m_object);
}

Word::Word(std::string_view text)
    : Word(Tcl_NewStringObj(text.data(), static_cast<int>(text.size())), AdoptTag {})
{
}

Word::Word(int value) : Word(Tcl_NewIntObj(value), AdoptTag {}) {}
Word::Word(long value) : Word(Tcl_NewLongObj(value), AdoptTag {}) {}
Word::Word(double value) : Word(Tcl_NewDoubleObj(value), AdoptTag {}) {}

Word::Word(std::initializer_list<Word> list)
    : Word(Tcl_NewListObj(0, nullptr), AdoptTag {})
{
    // Appending is allowed only on an unshared list, which this one is while the new Word alone
    // holds it. The list takes its own reference to each element, so the source words may go away
    // afterwards.
    for (const Word& word : list)
        Tcl_ListObjAppendElement(nullptr, m_object, word.object());
}

Word::Word(const std::vector<Word>& list)
    : Word(Tcl_NewListObj(0, nullptr), AdoptTag {})
{
    for (const Word& word : list)
        Tcl_ListObjAppendElement(nullptr, m_object, word.object());
}

Word Word::adopt(Tcl_Obj* object) { return Word(object, AdoptTag {}); }

Word::Word(const Word& other)
    : m_object(other.m_object)
{
    Tcl_IncrRefCount(m_object);
}

Word& Word::operator=(const Word& other)
{
    // Taken before the old reference is released: on self-assignment the release could otherwise
    // free the object.
    Tcl_IncrRefCount(other.m_object);
    Tcl_DecrRefCount(m_object);
    m_object = other.m_object;
    return *this;
}

Word::~Word() { Tcl_DecrRefCount(m_object); }

std::string Word::text() const { return from_tcl(m_object); }

std::string from_tcl(const char* bytes, int length)
{
    auto at = [&](int i) { return static_cast<unsigned char>(bytes[i]); };
    // A surrogate half encoded on its own: ED A0..BF xx (high) or ED B0..BF xx (low).
    auto surrogate = [&](int i, unsigned char lo, unsigned char hi) {
        return i + 2 < length && at(i) == 0xED && at(i + 1) >= lo && at(i + 1) <= hi && (at(i + 2) & 0xC0) == 0x80;
    };
    std::string out;
    out.reserve(static_cast<std::size_t>(length));
    for (int i = 0; i < length;) {
        // Tcl writes a NUL inside text as C0 80, so that its strings can end in a zero byte.
        if (at(i) == 0xC0 && i + 1 < length && at(i + 1) == 0x80) {
            out += '\0';
            i += 2;
        } else if (surrogate(i, 0xA0, 0xAF) && surrogate(i + 3, 0xB0, 0xBF)) {
            // The mask keeps the bit that tells high from low. ED A0 BD ED B8 80 gives D83D and
            // DE00, hence U+1F600, written as F0 9F 98 80.
            char32_t high = 0xD000 | ((at(i + 1) & 0x3F) << 6) | (at(i + 2) & 0x3F);
            char32_t low = 0xD000 | ((at(i + 4) & 0x3F) << 6) | (at(i + 5) & 0x3F);
            char32_t cp = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
            i += 6;
        } else if (surrogate(i, 0xA0, 0xBF)) {
            out += "\xEF\xBF\xBD"; // a lone half: not a character
            i += 3;
        } else {
            // Other bytes, ordinary multi-byte characters included, pass through unchanged.
            out += bytes[i];
            ++i;
        }
    }
    return out;
}

std::string from_tcl(Tcl_Obj* object)
{
    int length = 0;
    // The bytes belong to the object; the decoder copies them into the result.
    const char* bytes = Tcl_GetStringFromObj(object, &length);
    return from_tcl(bytes, length);
}

std::vector<std::string> split_list(Tcl_Obj* object)
{
    int count = 0;
    Tcl_Obj** elements = nullptr;
    std::vector<std::string> result;
    // With no interpreter given, a value that is not a list leaves no error message, just an empty
    // result. The element array belongs to the list object and is not freed here.
    if (Tcl_ListObjGetElements(nullptr, object, &count, &elements) != TCL_OK)
        return result;
    result.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        result.push_back(from_tcl(elements[i]));
    return result;
}

} // namespace tk
