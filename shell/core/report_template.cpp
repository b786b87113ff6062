/*
 * Holds template texts and loads them from files. A TTextFileTemplate reads its whole file in
 * binary mode and turns every line end into CR LF through TextWithCrLfLines. TTopTemplateList owns
 * its templates and finds one by id, falling back to the first.
 */
#include "shell/core/report_template.h"

#include <fstream>
#include <iterator>

#include "platform/file_system.h"

namespace qb {

std::string TextWithCrLfLines(std::string_view text) {
  std::string result;
  result.reserve(text.size() + text.size() / 16 + 2);
  std::size_t pos = 0;
  // Examples: "a\nb" gives "a\r\nb\r\n"; "a\r\n" gives "a\r\n" with no extra line; "" gives "".
  while (pos < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      result.append(text.substr(pos));
      result.append("\r\n");
      break;
    }
    result.append(text.substr(pos, end - pos));
    result.append("\r\n");
    pos = end + 1;
    // CR LF counts as one line end, while LF CR counts as two, so "\n\r" gives two empty lines.
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return result;
}

TTextFileTemplate::TTextFileTemplate(int id, const std::string& fileName) : TTopTemplate(id) {
  if (!IsExistingFile(fileName)) return;
  // Binary mode keeps the CR bytes, so the conversion sees the file's own line ends.
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return;
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only a read error leaves the text empty; reaching the end of the file is not one.
  if (in.bad()) return;
  SetText(TextWithCrLfLines(content));
}

TTopTemplate& TTopTemplateList::Add(std::unique_ptr<TTopTemplate> item) {
  items_.push_back(std::move(item));
  return *items_.back();
}

TTopTemplate* TTopTemplateList::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

TTopTemplate* TTopTemplateList::Find(int id) const {
  for (const auto& item : items_)
    if (item->Id() == id) return item.get();
  // When no id matches, the first template is returned rather than nullptr.
  return items_.empty() ? nullptr : items_.front().get();
}

}  // namespace qb
