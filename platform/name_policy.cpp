/*
 * Implements the program's name rules: exact path comparison, case mapping of UTF-8 text and
 * wildcard matching of file masks. DecodeUtf8 turns text into code points and turns each invalid
 * byte into a value at or above kRawByteMark, so the byte passes through case mapping untouched
 * and EncodeUtf8 writes it back as it was. Case mapping uses one lazily created C.UTF-8 locale
 * object, maps ASCII directly and falls back to Latin-1 when the locale is missing. MaskMatches
 * upper-cases name and mask, splits each at its last dot, and matches base and extension
 * separately with WildcardMatch.
 */
#include "platform/name_policy.h"

#include <locale.h>
#include <clocale>
#include <cwctype>

namespace qb {
namespace {

// A C.UTF-8 locale object for case mapping; it never changes the process locale.
class CaseLocale {
 public:
  // newlocale returns a null locale_t when C.UTF-8 is unavailable; every use below checks for
  // that.
  CaseLocale() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {}
  ~CaseLocale() {
    if (locale_ != static_cast<locale_t>(nullptr)) freelocale(locale_);
  }
  CaseLocale(const CaseLocale&) = delete;
  CaseLocale& operator=(const CaseLocale&) = delete;

  // ASCII is mapped by arithmetic without the locale: 'a' (0x61) minus 32 gives 'A' (0x41).
  char32_t Upper(char32_t c) const {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    if (locale_ != static_cast<locale_t>(nullptr))
      return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale_));
    // Without the locale: Latin-1 letters at least.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    return c;
  }
  // Mirror of Upper; without the locale it lowers 0xC0 to 0xDE except 0xD7 by adding 32.
  char32_t Lower(char32_t c) const {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (locale_ != static_cast<locale_t>(nullptr))
      return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale_));
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    return c;
  }

 private:
  locale_t locale_;
};

// The function-local static is built on first use, only once even when first called from several
// threads, and lives until exit.
const CaseLocale& Case() {
  static const CaseLocale instance;
  return instance;
}

// Code points at or above this mark stand for a single invalid byte (mark + byte).
constexpr char32_t kRawByteMark = 0x110000;

// Pure-ASCII text is mapped byte by byte with no decoding. Any other text is decoded, mapped per
// code point with raw-byte marks left alone, and re-encoded, so the output length can differ from
// the input's.
template <typename Map>
std::string MapCase(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  bool ascii = true;
  for (unsigned char c : text)
    ascii = ascii && c < 0x80;
  if (ascii) {
    for (char c : text)
      out.push_back(static_cast<char>(map(static_cast<unsigned char>(c))));
    return out;
  }
  std::u32string points = DecodeUtf8(text);
  for (char32_t& p : points)
    if (p < kRawByteMark) p = map(p);
  return EncodeUtf8(points);
}

// Returns code points rather than bytes, so in MaskMatches a "?" matches one whole multi-byte
// letter.
std::u32string UpperPoints(std::string_view text) {
  std::u32string points = DecodeUtf8(text);
  for (char32_t& p : points)
    if (p < kRawByteMark) p = Case().Upper(p);
  return points;
}

// Splits at the last dot: "A.TAR.GZ" gives base "A.TAR" and extension "GZ", ".BASHRC" gives an
// empty base and "BASHRC", and text without a dot is all base with an empty extension.
void SplitAtLastDot(std::u32string_view s, std::u32string_view& base, std::u32string_view& ext,
                    bool& hasDot) {
  const auto dot = s.rfind(U'.');
  hasDot = dot != std::u32string_view::npos;
  if (!hasDot) {
    base = s;
    ext = {};
  } else {
    base = s.substr(0, dot);
    ext = s.substr(dot + 1);
  }
}

bool PartMatches(std::u32string_view text, std::u32string_view pattern) {
  // A lone "*" matches any part, an empty one included, without calling WildcardMatch.
  if (pattern == U"*") return true;
  return WildcardMatch(text, pattern);
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  // Exact byte comparison: names that differ only in case are different files.
  return a == b;
}

// A prefix counts only when it ends at a path boundary: "/a/b" is below "/a" but "/ab" is not.
// Folder "/a/" covers "/a/x" because its own last character is the slash.
bool IsSameOrBelow(std::string_view path, std::string_view folder) {
  if (folder.empty() || path.size() < folder.size()) return false;
  if (path.substr(0, folder.size()) != folder) return false;
  if (path.size() == folder.size()) return true;
  return folder.back() == '/' || path[folder.size()] == '/';
}

bool IsBelow(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && IsSameOrBelow(path, folder);
}

// Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF get no length and are always invalid.
std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    size_t len = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
      len = 1;
      cp = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
      cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      cp = b0 & 0x07;
    }
    // A sequence cut off by the end of the text is invalid; only its lead byte becomes a raw mark,
    // and decoding resumes at the next byte.
    bool valid = len > 0 && i + len <= text.size();
    for (size_t k = 1; valid && k < len; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong three-byte forms and surrogates are rejected: E0 80 80 would decode to 0, so it
    // becomes three raw marks, one per byte.
    if (valid && len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    // An F4 lead can reach past 0x10FFFF, so four-byte results above it, and overlong ones below
    // 0x10000, are rejected the same way.
    if (valid && len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) valid = false;
    if (!valid) {
      // The mark plus the byte keeps the byte recoverable: 0xFF becomes 0x1100FF.
      out.push_back(kRawByteMark + b0);
      ++i;
    } else {
      out.push_back(cp);
      i += len;
    }
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) {
    // A raw mark goes back out as the one byte it carries, so decoding then encoding returns the
    // original bytes.
    if (cp >= kRawByteMark) {
      out.push_back(static_cast<char>(cp - kRawByteMark));
    } else if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      // Two bytes for code points below 0x800: U+00E9 gives C3 A9.
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string UpperCase(std::string_view text) {
  return MapCase(text, [](char32_t c) { return Case().Upper(c); });
}

std::string LowerCase(std::string_view text) {
  return MapCase(text, [](char32_t c) { return Case().Lower(c); });
}

// Literal characters and "?" advance both positions. A "*" records the pattern position behind it,
// and anchor then finds the next literal in the text. On a later mismatch, or when text is left
// over, restart returns to that pattern position and to the text just past the last anchored
// character, so only the last star is retried. Example: "*BD" against "ABXBD" anchors B at 1,
// fails on X, re-anchors B at 3 and matches.
bool WildcardMatch(std::u32string_view s, std::u32string_view p) {
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t si = 0, pi = 0;
  size_t restartPattern = kNone;  // pattern position behind the last "*"
  size_t restartText = 0;         // text position behind the last anchor character

  // Resumes behind the last "*": skips further stars, lets each "?" take one character,
  // then anchors the next pattern character at its next occurrence in the text.
  // Returns 1 for a match, 0 for a failure, -1 to go on comparing.
  auto anchor = [&]() -> int {
    for (;;) {
      // Consecutive stars collapse into one; restartPattern points behind the last of them.
      while (pi < p.size() && p[pi] == U'*')
        restartPattern = ++pi;
      // A pattern ending in "*" matches whatever text remains.
      if (pi == p.size()) return 1;
      while (pi < p.size() && p[pi] == U'?') {
        if (si == s.size()) return 0;
        ++si;
        ++pi;
      }
      if (pi == p.size()) return 1;  // a trailing "?" run after "*" with enough text
      // A "*" after a "?" run sets a new restart point at the current text position.
      if (p[pi] == U'*') {
        restartText = si;
        continue;
      }
      // The literal is anchored at its first occurrence from si; later occurrences are tried only
      // through restart.
      const auto found = s.find(p[pi], si);
      if (found == std::u32string_view::npos) return 0;
      si = found + 1;
      restartText = si;
      ++pi;
      return -1;
    }
  };
  auto restart = [&]() -> int {
    // With no earlier "*" there is nothing to retry, so a mismatch is final.
    if (restartPattern == kNone) return 0;
    pi = restartPattern;
    si = restartText;
    return anchor();
  };

  for (;;) {
    int result = -1;
    // The pattern is used up but text remains: only a restart can still consume it.
    if (pi == p.size()) {
      if (si == s.size()) return true;
      result = restart();
    } else if (p[pi] == U'?') {
      if (si == s.size()) return false;
      ++si;
      ++pi;
    } else if (p[pi] != U'*') {
      if (si == s.size()) return false;
      if (p[pi] == s[si]) {
        ++si;
        ++pi;
      } else {
        result = restart();
      }
    } else {
      restartPattern = ++pi;
      restartText = si;
      result = anchor();
    }
    if (result >= 0) return result == 1;
  }
}

// A mask without a dot gets extension "*" when it ends in a star, and an empty one otherwise.
// "READ*" matches "readme.txt" (README against READ*, TXT against *), while "README" matches only
// names whose extension is empty, such as "readme" or "readme.".
bool MaskMatches(std::string_view mask, std::string_view fileName) {
  // Both parts "*" match any name (an empty part too): no need to look at the name.
  if (mask == "*.*" || mask == "*") return true;
  const std::u32string name = UpperPoints(fileName);
  const std::u32string pattern = UpperPoints(mask);
  std::u32string_view nameBase, nameExt, maskBase, maskExt;
  bool nameDot = false, maskDot = false;
  SplitAtLastDot(name, nameBase, nameExt, nameDot);
  SplitAtLastDot(pattern, maskBase, maskExt, maskDot);
  if (!maskDot) {
    maskExt = (!pattern.empty() && pattern.back() == U'*') ? std::u32string_view(U"*")
                                                           : std::u32string_view();
  }
  // Both parts must match.
  return PartMatches(nameExt, maskExt) && PartMatches(nameBase, maskBase);
}

}  // namespace qb
