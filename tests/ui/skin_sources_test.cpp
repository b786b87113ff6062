// The skin's SVG sources keep to the look's rules: only the palette's colours, named once in
// each file's <style>; no gradients; no baked-in text; and no element that sets a stroke or
// fill of its own beside its class (Qt SVG then drops the class's stroke, and the line
// vanishes from the picture).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "ui/skin_atlas.h"

namespace qb {
namespace {

const std::set<std::string> kPalette = {
    "#1F2A33",  // ink
    "#F6F7F9",  // surface
    "#FFFFFF",  // panel
    "#D9DEE4",  // line
    "#1C6E8C",  // accent (backup)
    "#2E7D4F",  // accent (restore)
    "#C9822B",  // warning
    "#B3261E",  // danger
    "#8B1A1A",  // marked file
    "#E9E9E9",  // marked file's ground
};

std::filesystem::path SkinFolder() {
  return std::filesystem::path(QUILLBANK_SOURCE_DIR) / "data" / "skin";
}

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::filesystem::path> Sources() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(SkinFolder()))
    if (entry.path().extension() == ".svg") files.push_back(entry.path());
  return files;
}

TEST(SkinSourcesTest, EverySpriteOfTheAtlasHasItsSource) {
  for (const ui::tSpriteEntry& entry : ui::kAtlas) {
    if (entry.source == nullptr) continue;
    EXPECT_TRUE(std::filesystem::is_regular_file(SkinFolder() / entry.source)) << entry.source;
  }
}

TEST(SkinSourcesTest, SourcesKeepToThePalette) {
  const std::regex colour("#[0-9A-Fa-f]{6}\\b|#[0-9A-Fa-f]{3}\\b");
  const std::regex gradient("<(linear|radial)Gradient");
  const std::regex text("<text\\b");
  const std::regex style("<style\\b[^>]*>([^<]*)</style>");
  // An element with a class and a stroke or fill attribute of its own.
  const std::regex ownPaint(
      "<[a-z]+\\s[^>]*\\bclass=\"[^\"]*\"[^>]*\\s(stroke|stroke-width|fill|style)=|"
      "<[a-z]+\\s[^>]*\\s(stroke|stroke-width|fill|style)=\"[^\"]*\"[^>]*\\bclass=");
  const std::vector<std::filesystem::path> files = Sources();
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::string svg = Read(path);
    std::smatch styleMatch;
    ASSERT_TRUE(std::regex_search(svg, styleMatch, style)) << "no <style> naming its colours";
    const std::string styleText = styleMatch[1];
    const std::string outside = svg.substr(0, styleMatch.position(0)) +
                                svg.substr(styleMatch.position(0) + styleMatch.length(0));
    for (auto it = std::sregex_iterator(styleText.begin(), styleText.end(), colour);
         it != std::sregex_iterator(); ++it) {
      std::string c = it->str();
      for (char& ch : c)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_TRUE(kPalette.count(c)) << c << " is not a colour of the palette";
    }
    EXPECT_FALSE(std::regex_search(outside, colour)) << "a colour outside the <style>";
    EXPECT_FALSE(std::regex_search(svg, gradient)) << "a gradient";
    EXPECT_FALSE(std::regex_search(svg, text)) << "baked-in text";
    std::smatch own;
    EXPECT_FALSE(std::regex_search(svg, own, ownPaint)) << own.str();
  }
}

}  // namespace
}  // namespace qb
