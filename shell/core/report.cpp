/*
 * Renders a report as the text of its blocks, in order. Each block picks its template through
 * TTopTemplateList::Find by its own id and falls back to the first template. The custom block
 * passes that template through the tag parser, which answers names from the source on top of the
 * block's lazily made source stack. TTopReport keeps the joined text and returns it again while
 * caching is on, until ClearCache. CreateReportFile joins one file template and one source into a
 * one-block report and writes the result.
 */
#include "shell/core/report.h"

#include "platform/file_system.h"
#include "shell/core/report_tag_parser.h"

namespace qb {

// ---- TTopBlock ----

void TTopBlock::RenderTemplate(const TTopTemplate& item, std::string& text) {
  text = item.Text();
}

void TTopBlock::Render(std::string& text) {
  // Cleared first, so a block with no templates gives "".
  text.clear();
  if (const TTopTemplate* item = templates_.Find(id_)) RenderTemplate(*item, text);
}

// ---- TTopCustomBlock ----

TTopMultiDataSource& TTopCustomBlock::Sources() {
  // The stack is made only here; the const TopSource does not create it and reports nullptr
  // instead.
  if (!sources_) sources_ = std::make_unique<TTopMultiDataSource>();
  return *sources_;
}

void TTopCustomBlock::PushSource(std::shared_ptr<TTopDataSource> source) {
  Sources().Add(std::move(source));
}

void TTopCustomBlock::PushDefaultSource() {
  PushSource(std::make_shared<TTopDataSource>());
}

void TTopCustomBlock::PopSource() {
  Sources().RemoveLast();
}

std::shared_ptr<TTopDataSource> TTopCustomBlock::TopSource() const {
  if (!sources_ || sources_->Count() == 0) return nullptr;
  return sources_->Item(sources_->Count() - 1);
}

void TTopCustomBlock::RenderTemplate(const TTopTemplate& item, std::string& text) {
  PAR_TTagParser parser;
  parser.Delimiter = "___";
  // The shared_ptr is captured by value, so the lambda holds its own reference to the source. Only
  // the top source is asked, never the lower entries of the stack. Without a source, ValueSource
  // stays empty and every variable tag writes "".
  if (std::shared_ptr<TTopDataSource> top = TopSource()) {
    parser.ValueSource = [top](const std::string& name, tTopValue& value) {
      return top->QueryValue(name, value);
    };
  }
  text = parser.Process(item.Text());
}

// ---- TTopBlockList ----

TTopBlock& TTopBlockList::Add(std::unique_ptr<TTopBlock> block) {
  items_.push_back(std::move(block));
  return *items_.back();
}

TTopBlock* TTopBlockList::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

// ---- TTopReport ----

std::string TTopReport::GetText() {
  // With caching on, a second call returns the first text even if the sources changed since;
  // ClearCache forces a new render.
  if (caching_ && cached_) return cachedText_;
  std::string text;
  for (int i = 0; i < blocks_.Count(); ++i) {
    std::string part;
    blocks_.Item(i)->Render(part);
    text += part;
  }
  // The text is stored even with caching off, so turning caching on later returns this older text
  // until ClearCache.
  cachedText_ = text;
  cached_ = true;
  return text;
}

void TTopReport::ClearCache() {
  cachedText_.clear();
  cached_ = false;
}

// ---- CreateReportFile ----

bool CreateReportFile(const std::string& templateFile, const std::string& outputFile,
                      std::shared_ptr<TTopDataSource> source) {
  if (!IsExistingFile(templateFile) || !source) return false;
  TTopReport report;
  // Block id 0 matches template id 0 below. A template file that cannot be read leaves the
  // template empty, and an empty output is then written.
  auto block = std::make_unique<TTopCustomBlock>(0);
  block->PushSource(std::move(source));
  block->Templates().Add(std::make_unique<TTextFileTemplate>(0, templateFile));
  report.Blocks().Add(std::move(block));
  return ReplaceFileAtomically(outputFile, report.GetText());
}

}  // namespace qb
