// The Windows build cuts its pictograph font down to what scripts/pictograph-font finds in the
// program's texts; the labels draw from it what tk::split_pictographs finds. Should the two rules
// part, a label would ask the font for a pictograph the build left out: both are asked here.
#include "tk/pictographs.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

TEST(PictographFontRule, TheBuildScriptFindsWhatTheLabelsDraw)
{
    const std::vector<std::string> texts = {
        "👁 View Final Output", "🖨️ PRINT NOW", "➕ Add to Multi Queue", "⚙️ Set Print Quality", "⚙ gear",
        "✓ done → next", "👨‍🎓 Document Production Module", "🚀 NEW UPDATE 🚀", "🟩  Extract Back Side", "👍🏽👋",
        "नमस्ते 📄 दस्तावेज़", "✨ High-Glossy Mode", "🗳️ Election ID Card", "#️⃣ keycap", "🇮🇳 flag", "plain",
    };
    const std::filesystem::path folder = std::filesystem::path(KL_TEST_OUTPUT_DIR) / "pictograph-rule";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::string expected;
    {
        std::ofstream source(folder / "texts.cpp");
        source << "// 🦄 in a comment is no text\n";
        for (std::size_t i = 0; i < texts.size(); ++i) {
            source << "const char* text" << i << " = \"" << texts[i] << "\"; /* 🦄 */\n";
            for (const tk::TextRun& r : tk::split_pictographs(texts[i]))
                if (r.pictograph)
                    expected += r.text;
        }
    }
    const std::string script = std::string(KL_TEST_SUPPORT_DIR) + "/../../scripts/pictograph-font";
    std::string listed = run("'" + script + "' --list '" + folder.string() + "'");
    ASSERT_FALSE(listed.empty()) << "the script gave nothing";
    std::erase(listed, '\n');
    EXPECT_EQ(listed, expected);
}

} // namespace
