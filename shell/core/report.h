#pragma once
// The template report: a report is a list of blocks; a block renders one of its templates;
// the custom block fills its template with the tag parser from the top of a stack of data
// sources. CreateReportFile fills one template file from one data source into a file.

#include <memory>
#include <string>
#include <vector>

#include "shell/core/report_sources.h"
#include "shell/core/report_template.h"

namespace qb {

class TTopBlock {
 public:
  explicit TTopBlock(int id) : id_(id) {}
  virtual ~TTopBlock() = default;
  TTopBlock(const TTopBlock&) = delete;
  TTopBlock& operator=(const TTopBlock&) = delete;

  int Id() const { return id_; }
  TTopTemplateList& Templates() { return templates_; }

  // The text of a template; the base writes it unchanged.
  virtual void RenderTemplate(const TTopTemplate& item, std::string& text);
  // Renders the block's template (found by the block's id); "" without templates.
  virtual void Render(std::string& text);

 private:
  int id_;
  TTopTemplateList templates_;
};

// A block whose templates are filled by the tag parser ("___" tags) from the source on
// top of its source stack.
class TTopCustomBlock : public TTopBlock {
 public:
  using TTopBlock::TTopBlock;

  void PushSource(std::shared_ptr<TTopDataSource> source);
  // Pushes a source that knows no names.
  void PushDefaultSource();
  // Removes the top source (nothing when the stack is empty).
  void PopSource();
  // The top source; nullptr when the stack is empty.
  std::shared_ptr<TTopDataSource> TopSource() const;
  // The stack, made on first use.
  TTopMultiDataSource& Sources();

  void RenderTemplate(const TTopTemplate& item, std::string& text) override;

 private:
  std::unique_ptr<TTopMultiDataSource> sources_;
};

// The blocks of a report, owned by the list.
class TTopBlockList {
 public:
  TTopBlock& Add(std::unique_ptr<TTopBlock> block);
  int Count() const { return static_cast<int>(items_.size()); }
  TTopBlock* Item(int index) const;
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TTopBlock>> items_;
};

class TTopReport {
 public:
  TTopBlockList& Blocks() { return blocks_; }

  // The rendered text of all blocks in order. With caching on, the first result is kept
  // and returned until ClearCache.
  std::string GetText();
  void ClearCache();
  bool Caching() const { return caching_; }
  void SetCaching(bool on) { caching_ = on; }

 private:
  TTopBlockList blocks_;
  std::string cachedText_;
  bool cached_ = false;
  bool caching_ = true;
};

// Fills the template file from the data source and writes the result unchanged to the
// output file (created with mode 0600, or replaced as a whole: a failed write leaves an
// existing file as it was). False when the template file does not exist, no source is
// given, or the output file cannot be written.
bool CreateReportFile(const std::string& templateFile, const std::string& outputFile,
                      std::shared_ptr<TTopDataSource> source);

}  // namespace qb
