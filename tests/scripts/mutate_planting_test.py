#!/usr/bin/env python3
"""The faults scripts/mutate plants: for each source fragment, the exact lines it turns it into."""

import importlib.machinery
import importlib.util
import os
import sys
import unittest

HERE = os.path.dirname(os.path.realpath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "mutate")
loader = importlib.machinery.SourceFileLoader("mutate", SCRIPT)
spec = importlib.util.spec_from_loader("mutate", loader)
mutate = importlib.util.module_from_spec(spec)
loader.exec_module(mutate)

# One statement inside a function body → every line the tool makes of it (order of the text).
IN_A_FUNCTION = [
    ("if (a < b)\n    go();", [
        "if (!(a < b))", "if (a <= b)", "{}"]),
    ("while (n >= 2 && ok)\n    --n;", [
        "while (!(n >= 2 && ok))", "while (n > 2 && ok)", "while (n >= 1 && ok)", "while (n >= 3 && ok)",
        "while (n >= 2 || ok)", "++n;"]),
    ("x = y == z;", ["x = y != z;"]),
    ("x = y != z;", ["x = y == z;"]),
    ("x = a > b || c <= d;", ["x = a >= b || c <= d;", "x = a > b && c <= d;", "x = a > b || c < d;"]),
    ("total += width - 1;", ["total -= width - 1;", "total += width + 1;", "total += width - 0;",
                             "total += width - 2;"]),
    ("bool shown = true;", ["bool shown = false;"]),
    ("double f = 0.485 * 2.5f;", ["double f = 1.485 * 2.5f;", "double f = -0.515 * 2.5f;",
                                  "double f = 0.485 * 3.5f;", "double f = 0.485 * 1.5f;"]),
    ("mask = 0xff;", ["mask = 0x100;", "mask = 0xfe;"]),
    ("return width + 2;", ["return {};", "return width - 2;", "return width + 3;", "return width + 1;"]),
    ("canvas.delete_items(\"all\");", ["{}"]),
    ("m_view->redraw(tk::Word({ 1, 2 }));",
     ["{}", "m_view->redraw(tk::Word({ 2, 2 }));", "m_view->redraw(tk::Word({ 0, 2 }));",
      "m_view->redraw(tk::Word({ 1, 3 }));", "m_view->redraw(tk::Word({ 1, 1 }));"]),
    # Already what "return {}" gives back, and a value-less return: nothing to remove.
    ("return std::nullopt;", []),
    ("return;", []),
    # Comments, strings and characters are text, not code.
    ("label = \"a < b && 1 + 2 true\"; // x < 3 || true", []),
    ("c = '<'; /* 1 + 2 == 3 */", []),
    # Template brackets, shifts, pointers and the sizes in declarations are no operators or values.
    ("std::array<int, 4> table {};", []),
    ("auto v = std::get<0>(pair);", []),
    ("p->next = q;", []),
    ("std::uint8_t row[3];", []),
    ("out << 5;", ["out << 6;", "out << 4;"]),
    # An if with an initializer keeps its declaration; only its comparison changes.
    ("if (auto it = m.find(k); it != m.end())\n    use(it);", ["if (auto it = m.find(k); it == m.end())", "{}"]),
    # An assignment and a declaration are no call statements.
    ("value = compute(3);", ["value = compute(4);", "value = compute(2);"]),
    ("Widget made(parent);", []),
    ("i++;", ["i--;"]),
    # Text joined to a literal cannot take a "-".
    ("name = \"card \" + side;", []),
]

# A whole file's text → the lines of its faults, each as "line number: changed line".
WHOLE_FILES = [
    ("#include <vector>\n#define LIMIT 3\nint limit(int a = 4);\n", []),
    ("namespace k {\nenum class Side { Front = 1, Back = 2 };\nstruct Box {\n    int left = 0;\n    int right() const { return left + 5; }\n};\n}\n",
     ["4:    int left = -1;", "4:    int left = 1;", "5:    int right() const { return {}; }",
      "5:    int right() const { return left - 5; }", "5:    int right() const { return left + 6; }",
      "5:    int right() const { return left + 4; }"]),
    ("const Spec SPEC {\n    .size = { 350, 220 },\n    .sharp = false,\n};\n",
     ["2:    .size = { 351, 220 },", "2:    .size = { 349, 220 },", "2:    .size = { 350, 221 },",
      "2:    .size = { 350, 219 },", "3:    .sharp = true,"]),
    ("Thing::Thing(int a)\n    : m_a(a + 1)\n{\n    start(2);\n}\n",
     ["2:    : m_a(a - 1)", "2:    : m_a(a + 2)", "2:    : m_a(a + 0)", "4:    {}", "4:    start(3);",
      "4:    start(1);"]),
    ("void f(const std::string& s = \"x\", int n = 2);\nstatic_assert(sizeof(int) == 4);\n", []),
]


def lines_of(text, faults):
    out = []
    for fault in faults:
        mutated = fault.apply(text)
        changed = mutated.split("\n")[fault.line - 1]
        out.append((fault.line, changed))
    return out


class Planting(unittest.TestCase):
    def test_each_statement_gives_the_faults_of_its_table_row(self):
        for statement, expected in IN_A_FUNCTION:
            with self.subTest(statement=statement):
                text = "void f()\n{\n    " + statement.replace("\n", "\n    ") + "\n}\n"
                got = [changed.strip() for _, changed in lines_of(text, mutate.plant(text))]
                self.assertCountEqual(got, expected)

    def test_whole_files_plant_only_inside_code_and_initializers(self):
        for text, expected in WHOLE_FILES:
            with self.subTest(text=text):
                got = [f"{line}:{changed}" for line, changed in lines_of(text, mutate.plant(text))]
                self.assertCountEqual(got, expected)

    def test_the_mask_keeps_offsets_and_blanks_every_kind_of_text(self):
        text = 'a = "x < y"; // c\nb = R"(1 + 2)" + \'\\\'\';\n#include "z.hpp"\nn = 120\'000;\n'
        masked = mutate.mask(text)
        self.assertEqual(len(masked), len(text))
        self.assertEqual(masked.split("\n"), ["a =        ;     ", "b =" + " " * 12 + "+     ;", " " * 16, "n = 120'000;", ""])

    def test_a_sample_is_spread_over_the_file_and_fixed_by_its_seed(self):
        body = "\n".join(f"    x = {k * 10};" for k in range(1, 41))
        text = "void f()\n{\n" + body + "\n}\n"
        faults = mutate.plant(text)
        self.assertEqual(len(faults), 80)
        first = mutate.sample(faults, 10, "7", "a.cpp")
        self.assertEqual([f.start for f in first], [f.start for f in mutate.sample(faults, 10, "7", "a.cpp")])
        self.assertEqual(len(first), 10)
        # One from each tenth of the file: eight faults (four lines) a stretch.
        for k, fault in enumerate(first):
            self.assertIn(fault.line - 3, range(4 * k, 4 * k + 4))
        self.assertNotEqual([f.start for f in first], [f.start for f in mutate.sample(faults, 10, "8", "a.cpp")])
        self.assertEqual(len(mutate.sample(faults, 200, "7", "a.cpp")), 80)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
