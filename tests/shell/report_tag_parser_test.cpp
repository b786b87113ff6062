// The tag parser of the template report: variables, functions and conditions.

#include "shell/core/report_tag_parser.h"

#include <gtest/gtest.h>

#include <map>

namespace qb {
namespace {

struct TagCase {
  // Used as the test name by the instantiation below, so each must be unique and a valid
  // identifier.
  const char* name;
  const char* text;
  const char* expected;
};

// Values: schluessel = "Geheim42", leer = "  ", zahl = 7; everything else is unknown.
class TagParserTest : public ::testing::TestWithParam<TagCase> {};

// Builds a fresh parser for every call; the lambda copies the map, so the parser never refers to a
// local that is gone. withKeyWord false drops schluessel so sections can be checked with and
// without it.
std::string Fill(std::string_view text, bool withKeyWord = true) {
  std::map<std::string, tTopValue> values = {{"leer", std::string("  ")},
                                             {"zahl", std::int64_t{7}}};
  if (withKeyWord) values["schluessel"] = std::string("Geheim42");
  PAR_TTagParser parser;
  // Returning false marks a name as unknown; names arrive lower-cased, which is why the UPPER and
  // Mixed case rows match the lower-case keys.
  parser.ValueSource = [values](const std::string& name, tTopValue& value) {
    const auto found = values.find(name);
    if (found == values.end()) return false;
    value = found->second;
    return true;
  };
  return parser.Process(text);
}

TEST_P(TagParserTest, FillsTheTemplate) {
  EXPECT_EQ(Fill(GetParam().text), GetParam().expected);
}

// A tag between two delimiters is a variable, '!' calls a function, '%if:' or '%ifnot:' opens a
// section and any tag starting with '%end' (as in "%EnDe") closes it. A delimiter without a
// partner is dropped. isempty counts a value of spaces as empty. Inside a suppressed section,
// nested ifs only count levels, so their %end does not reopen output. A section never ended stays
// off to the end.
const TagCase kCases[] = {
    {"PlainText", "nur Text", "nur Text"},
    {"Empty", "", ""},
    {"Variable", "Wort: ___schluessel___!", "Wort: Geheim42!"},
    {"UpperCaseName", "___SCHLUESSEL___", "Geheim42"},
    {"MixedCaseName", "___Schluessel___", "Geheim42"},
    {"NumberValue", "[___zahl___]", "[7]"},
    {"UnknownVariable", "a___gibtsnicht___b", "ab"},
    {"EmptyTag", "a______b", "ab"},
    {"LoneDelimiter", "abc___def", "abcdef"},
    {"OnlyADelimiter", "___", ""},
    {"DelimiterAfterTag", "___zahl___ und ___ Rest", "7 und  Rest"},
    {"FunctionCall", "___!isempty(leer)___ ___!isempty(schluessel)___", "1 0"},
    {"UnknownFunction", "<___!gibtsnicht(x)___>", "<>"},
    {"FunctionWithoutParenthesis", "<___!isempty___>", "<>"},
    {"FunctionWithoutClosingParenthesis", "<___!isempty(leer___>", "<1>"},
    {"IfTrue", "A___%if:isempty(leer)___B___%end___C", "ABC"},
    {"IfFalse", "A___%if:isempty(schluessel)___B___%end___C", "AC"},
    {"IfNotWithKeyWord", "A___%ifnot:isempty(schluessel)___[___schluessel___]___%end___C",
     "A[Geheim42]C"},
    {"IfCaseInsensitive", "A___%IFNOT:ISEMPTY(schluessel)___B___%END___C", "ABC"},
    {"IfUnknownFunctionSuppresses", "A___%if:gibtsnicht(x)___B___%end___C", "AC"},
    {"NestedInsideSuppressed",
     "A___%if:isempty(schluessel)___B___%if:isempty(leer)___C___%end___D___%end___E", "AE"},
    {"NestedNotEndedStaysOff", "A___%if:isempty(schluessel)___B___%if:x___C___%end___D", "A"},
    {"NestedBothTrue", "A___%if:isempty(leer)___B___%if:isempty(leer)___C___%end___D___%end___E",
     "ABCDE"},
    {"EndWhileWriting", "A___%end___B", "AB"},
    {"OtherConditionDropped", "A___%sonst___B", "AB"},
    {"EndAnyCase", "A___%if:isempty(zahl)___B___%EnDe___C", "AC"},
    {"VariablesSkippedWhileOff", "___%if:isempty(zahl)______schluessel______%end___x", "x"},
    {"UnbalancedEndsAreHarmless", "___%end______%end___x___%if:isempty(leer)___y", "xy"},
    {"LoneDelimiterWhileOff", "___%if:isempty(zahl)___a___b", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, TagParserTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Without the key word, isempty finds an unknown name and so counts as true, and ifnot drops
// everything up to %end.
TEST(TagParser, KeyWordSectionOnlyWithAKeyWord) {
  const std::string text = "___%ifnot:isempty(schluessel)___Wort: ___schluessel______%end___.";
  EXPECT_EQ(Fill(text, true), "Wort: Geheim42.");
  EXPECT_EQ(Fill(text, false), ".");
}

TEST(TagParser, WithoutValueSourceVariablesAreEmpty) {
  PAR_TTagParser parser;
  // Without ValueSource every variable prints nothing, and isempty on it gives 1.
  EXPECT_EQ(parser.Process("a___x___b ___!isempty(x)___"), "ab 1");
}

TEST(TagParser, CustomDelimiterAndFunctionCallback) {
  PAR_TTagParser parser;
  parser.Delimiter = "##";
  std::vector<std::string> calls;
  // The callback gets the lower-cased name and the argument as written; its "1" is printed for a
  // call and read as true for a condition.
  parser.FunctionCallback = [&calls](const std::string& name, const std::string& argument) {
    calls.push_back(name + "|" + argument);
    return std::string("1");
  };
  EXPECT_EQ(parser.Process("##!Gross(Wert)## ##%if:Egal(x)##ja##%end##"), "1 ja");
  EXPECT_EQ(calls, (std::vector<std::string>{"gross|Wert", "egal|x"}));

  // With no callback, the function prints nothing and the condition counts as false.
  parser.FunctionCallback = nullptr;
  EXPECT_EQ(parser.Process("<##!gross(x)##>##%if:a(b)##nein##%end##"), "<>");
  // An empty delimiter turns tag processing off, so the text comes back unchanged.
  parser.Delimiter.clear();
  EXPECT_EQ(parser.Process("___x___"), "___x___");
}

TEST(TagParser, ValuesOfEveryKind) {
  // A null value gives empty text, a float uses a decimal comma and true prints as True. A date
  // without a time prints as dd.mm.yy, and one with a time adds hh:mm:ss.
  EXPECT_EQ(ValueText(tTopValue{}), "");
  EXPECT_EQ(ValueText(tTopValue{1.5}), "1,5");
  EXPECT_EQ(ValueText(tTopValue{true}), "True");
  EXPECT_EQ(ValueText(tTopValue{std::int64_t{-3}}), "-3");
  EXPECT_EQ(ValueText(tTopValue{tTopDate{EncodeDateTime(2026, 3, 7)}}), "07.03.26");
  EXPECT_EQ(ValueText(tTopValue{tTopDate{EncodeDateTime(2026, 3, 7, 9, 5, 2)}}),
            "07.03.26 09:05:02");
}

}  // namespace
}  // namespace qb
