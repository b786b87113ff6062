#pragma once
// The templates of a report: a text with an id, loaded from a file or given.

#include <memory>
#include <string>
#include <vector>

namespace qb {

class TTopTemplate {
 public:
  explicit TTopTemplate(int id, std::string text = {}) : id_(id), text_(std::move(text)) {}
  virtual ~TTopTemplate() = default;
  TTopTemplate(const TTopTemplate&) = delete;
  TTopTemplate& operator=(const TTopTemplate&) = delete;

  int Id() const { return id_; }
  const std::string& Text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

 private:
  int id_;
  std::string text_;
};

// A template loaded from a text file: the file's lines, each ending in CR LF (the last
// one too); lines may end in CR LF, LF or CR in the file. A file that is missing or cannot
// be read leaves the text empty.
class TTextFileTemplate : public TTopTemplate {
 public:
  TTextFileTemplate(int id, const std::string& fileName);
};

// The lines of a text, each ending in CR LF.
std::string TextWithCrLfLines(std::string_view text);

// Templates found by id; they belong to the list.
class TTopTemplateList {
 public:
  TTopTemplate& Add(std::unique_ptr<TTopTemplate> item);
  int Count() const { return static_cast<int>(items_.size()); }
  // The template at `index`; nullptr out of range.
  TTopTemplate* Item(int index) const;
  // The template with the id; the first template when none has it; nullptr for an empty
  // list.
  TTopTemplate* Find(int id) const;
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TTopTemplate>> items_;
};

}  // namespace qb
