// The template report: object lists, data sources, templates, blocks, the report's cache
// and CreateReportFile.

#include "shell/core/report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_tree.h"

namespace qb {
namespace {

using test::ReadWholeFile;
using test::TempTree;

// Counts how many of its objects are alive.
struct Counted : ECl_TNamedObject {
  // Increments the shared counter when constructed and decrements it in the destructor; the int
  // must outlive every instance.
  Counted(std::string name, int& alive) : ECl_TNamedObject(std::move(name)), alive_(alive) {
    ++alive_;
  }
  ~Counted() override { --alive_; }
  int& alive_;
};

// An owning list destroys its objects on Delete and when it is destroyed itself. A referring list,
// built with false, only stores references. Each kind throws logic_error for the other kind of
// entry.
TEST(ReportLists, AnOwningListFreesItsObjectsAndAReferringListDoesNot) {
  int alive = 0;
  Counted kept("kept", alive);
  {
    ECl_TNamedObjList owning;
    owning.Add(std::make_unique<Counted>("Eins", alive));
    owning.Add(std::make_unique<ECl_TObject>());  // not named: skipped by Find
    owning.Add(std::make_unique<Counted>("Zwei", alive));
    EXPECT_EQ(alive, 3);
    // Destroys Eins, so the count falls to 2 and the unnamed object moves to index 0.
    owning.Delete(0);
    EXPECT_EQ(alive, 2);
    owning.Delete(7);  // out of range: nothing
    EXPECT_EQ(owning.Count(), 2);

    ECl_TNamedObjList referring(false);
    referring.AddReference(kept);
    EXPECT_THROW(referring.Add(std::make_unique<Counted>("x", alive)), std::logic_error);
    EXPECT_THROW(owning.AddReference(kept), std::logic_error);
    // Find matches without case and returns the address of the referenced object itself.
    EXPECT_EQ(referring.Find("KEPT"), &kept);
  }
  EXPECT_EQ(alive, 1);  // only `kept`
}

TEST(ReportLists, NamesCompareWithoutRegardToCaseBeyondAscii) {
  ECl_TNamedObjList list;
  list.Add(std::make_unique<ECl_TObject>());
  list.Add(std::make_unique<ECl_TNamedObject>("Schlüssel"));
  // Index 1 because the unnamed object at 0 is passed over, not removed; case folding covers 'Ü'
  // and 'ü' as well.
  EXPECT_EQ(list.IndexOf("SCHLÜSSEL"), 1);
  EXPECT_EQ(list.IndexOf("schlüssel"), 1);
  // No transliteration is done: "ue" does not match 'ü'.
  EXPECT_EQ(list.Find("Schluessel"), nullptr);
  EXPECT_EQ(list.Item(5), nullptr);
  // Out-of-range indexes give nullptr, negative ones included.
  EXPECT_EQ(list.Item(-1), nullptr);
}

TEST(ReportSources, StaticSourceReplacesOrAppendsAndAnswersForNonNullValues) {
  TTopStaticDataSource source;
  source.SetValue("Datum", std::string("01.02.26"));
  // A name already present in any case is replaced, so Count ends at 2: the date and the null
  // entry.
  source.SetValue("DATUM", std::string("03.04.26"));  // replaces: same name
  source.SetValue("nichts", tTopValue{});
  EXPECT_EQ(source.Data().Count(), 2);
  tTopValue value = std::string("alt");
  EXPECT_TRUE(source.QueryValue("datum", value));
  EXPECT_EQ(std::get<std::string>(value), "03.04.26");
  // The null value is stored but never answered; a failed query resets the output to null instead
  // of leaving the old value.
  EXPECT_FALSE(source.QueryValue("nichts", value));
  EXPECT_TRUE(IsNullValue(value));
  EXPECT_FALSE(source.QueryValue("unbekannt", value));
  EXPECT_TRUE(IsNullValue(value));
  // QueryValue2 answers false even for a name QueryValue knows.
  EXPECT_FALSE(source.QueryValue2("datum", value));
}

TEST(ReportSources, MultiSourceAsksInOrderAndStopsAtTheFirstAnswer) {
  auto first = std::make_shared<TTopStaticDataSource>();
  first->SetValue("a", std::string("erste"));
  auto second = std::make_shared<TTopStaticDataSource>();
  second->SetValue("a", std::string("zweite"));
  second->SetValue("b", std::string("nur zweite"));
  TTopMultiDataSource multi;
  // The base TTopDataSource answers nothing, so the search falls through to first; b is found only
  // in second.
  multi.Add(std::make_shared<TTopDataSource>());
  multi.Add(first);
  multi.Add(second);
  tTopValue value;
  ASSERT_TRUE(multi.QueryValue("a", value));
  EXPECT_EQ(std::get<std::string>(value), "erste");
  ASSERT_TRUE(multi.QueryValue("b", value));
  EXPECT_EQ(std::get<std::string>(value), "nur zweite");
  EXPECT_FALSE(multi.QueryValue("c", value));
  EXPECT_FALSE(multi.QueryValue2("a", value));
  // Item indexes the sources in the order added; out of range on either side gives nullptr.
  EXPECT_EQ(multi.Item(1), first);
  EXPECT_EQ(multi.Item(3), nullptr);
  EXPECT_EQ(multi.Item(-1), nullptr);
}

TEST(ReportTemplates, FileTemplateEndsEveryLineWithCrLf) {
  struct Case {
    const char* content;
    // Every \n, \r or \r\n becomes \r\n, a last line without an ending gets one, blank lines are
    // kept and an empty file stays empty.
    const char* text;
  } cases[] = {
      {"", ""},
      {"abc", "abc\r\n"},
      {"abc\r\n", "abc\r\n"},
      {"a\nb", "a\r\nb\r\n"},
      {"a\rb\r", "a\r\nb\r\n"},
      {"a\n\nb\r\n\r\n", "a\r\n\r\nb\r\n\r\n"},
  };
  TempTree tree;
  for (const Case& c : cases) {
    const std::string file = tree.WriteFile("vorlage.txt", c.content);
    EXPECT_EQ(TTextFileTemplate(3, file).Text(), c.text) << c.content;
  }
  // A missing file gives empty text without failing, and Id still reports the number given.
  TTextFileTemplate missing(4, tree.Path("fehlt.txt"));
  EXPECT_EQ(missing.Text(), "");
  EXPECT_EQ(missing.Id(), 4);
}

TEST(ReportTemplates, ListFindsByIdOrFallsBackToTheFirst) {
  TTopTemplateList list;
  // An empty list gives nullptr; otherwise an unknown id falls back to the first template added.
  EXPECT_EQ(list.Find(0), nullptr);
  list.Add(std::make_unique<TTopTemplate>(5, "fünf"));
  list.Add(std::make_unique<TTopTemplate>(6, "sechs"));
  EXPECT_EQ(list.Find(6)->Text(), "sechs");
  EXPECT_EQ(list.Find(9)->Text(), "fünf");
}

TEST(Report, CustomBlockFillsFromTheTopOfItsSourceStack) {
  auto lower = std::make_shared<TTopStaticDataSource>();
  lower->SetValue("name", std::string("unten"));
  auto upper = std::make_shared<TTopStaticDataSource>();
  upper->SetValue("name", std::string("oben"));

  TTopCustomBlock block(1);
  block.Templates().Add(std::make_unique<TTopTemplate>(1, "[___name___]"));
  std::string text;
  // Render replaces the string's content rather than appending to it.
  block.Render(text);
  EXPECT_EQ(text, "[]");  // no source
  block.PushSource(lower);
  block.PushSource(upper);
  block.Render(text);
  // Only the top of the stack is asked, so upper hides lower.
  EXPECT_EQ(text, "[oben]");
  block.PushDefaultSource();  // the top knows nothing; lower sources are not asked
  block.Render(text);
  EXPECT_EQ(text, "[]");
  block.PopSource();
  block.PopSource();
  block.Render(text);
  EXPECT_EQ(text, "[unten]");
  block.PopSource();
  block.PopSource();  // on an empty stack: nothing
  // After popping past the bottom, TopSource gives nullptr and Render has no source again.
  EXPECT_EQ(block.TopSource(), nullptr);
}

TEST(Report, TextIsCachedUntilClearedOrWhenCachingIsOff) {
  TTopReport report;
  TTopBlock& plain = report.Blocks().Add(std::make_unique<TTopBlock>(0));
  // Add returns a reference to the stored template, kept here to change its text later.
  TTopTemplate& item = plain.Templates().Add(std::make_unique<TTopTemplate>(0, "a___x___"));
  report.Blocks().Add(std::make_unique<TTopBlock>(2));  // no template: renders nothing
  auto custom = std::make_unique<TTopCustomBlock>(0);
  // The custom block fills its template even without a source, so ___x___ becomes empty; the block
  // without templates adds nothing.
  custom->Templates().Add(std::make_unique<TTopTemplate>(0, "|b___x___"));
  report.Blocks().Add(std::move(custom));

  EXPECT_EQ(report.GetText(), "a___x___|b");  // the plain block writes its template as it is
  item.SetText("neu");
  // The text from the first call is cached, so the change stays unseen until ClearCache.
  EXPECT_EQ(report.GetText(), "a___x___|b");
  report.ClearCache();
  EXPECT_EQ(report.GetText(), "neu|b");
  report.SetCaching(false);
  item.SetText("ohne Cache");
  // With caching off, each call renders the blocks again.
  EXPECT_EQ(report.GetText(), "ohne Cache|b");
}

TEST(Report, CreateReportFileWritesTheFilledTemplate) {
  TempTree tree;
  // Traced: line endings become \r\n, giving "{\rtf1 ___Wert___}\r\n___%end___\r\n"; Wert matches
  // the stored wert without case, and the unpaired %end is dropped, which leaves "{\rtf1
  // 42}\r\n\r\n".
  const std::string templ = tree.WriteFile("vorlage.rtf", "{\\rtf1 ___Wert___}\n___%end___");
  auto source = std::make_shared<TTopStaticDataSource>();
  source->SetValue("wert", std::string("42"));
  const std::string out = tree.Path("aus.rtf");
  // The old, longer content must go entirely, or its tail would remain after the shorter report.
  tree.WriteFile("aus.rtf", "alter, längerer Inhalt der Datei");
  ASSERT_TRUE(CreateReportFile(templ, out, source));
  EXPECT_EQ(ReadWholeFile(out), "{\\rtf1 42}\r\n\r\n");

  // An empty template gives an empty file.
  const std::string empty = tree.WriteFile("leer.rtf", "");
  ASSERT_TRUE(CreateReportFile(empty, out, source));
  struct stat info {};
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);
  // The output ends up readable and writable by its owner only, even though the file already
  // existed.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Report, CreateReportFileFailsWithoutTemplateSourceOrWritableOutput) {
  TempTree tree;
  const std::string templ = tree.WriteFile("vorlage.rtf", "x");
  auto source = std::make_shared<TTopStaticDataSource>();
  const std::string out = tree.Path("aus.rtf");
  // A missing template, a folder given as the template and a null source all fail before any
  // output is written.
  EXPECT_FALSE(CreateReportFile(tree.Path("fehlt.rtf"), out, source));
  EXPECT_FALSE(CreateReportFile(tree.MakeFolder("ordner"), out, source));
  EXPECT_FALSE(CreateReportFile(templ, out, nullptr));
  struct stat info {};
  EXPECT_NE(stat(out.c_str(), &info), 0);  // nothing written
  // A missing output folder is not created; the call fails instead.
  EXPECT_FALSE(CreateReportFile(templ, tree.Path("fehlt/aus.rtf"), source));
}

}  // namespace
}  // namespace qb
