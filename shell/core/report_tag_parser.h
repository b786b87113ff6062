#pragma once
// The tag parser of the template report. Tags stand between two delimiters ("___" by
// default): ___name___ writes a value, ___!func(arg)___ the result of a function, and
// ___%if:func(arg)___ ... ___%end___ / ___%ifnot:func(arg)___ ... ___%end___ write their
// section only when the function gives "1" (if) or "0" (ifnot). Conditions nest.
//
// Names are lower-cased before they are looked up. An unknown name writes nothing. A
// delimiter without a closing one after it is dropped, and the rest is plain text. The
// only built-in function is isempty(name): "1" when the value of the name is empty after
// trimming, else "0"; unknown functions give "".

#include <functional>
#include <string>
#include <string_view>

#include "shell/core/report_sources.h"

namespace qb {

class PAR_TTagParser {
 public:
  // Answers the value of a (lower-cased) name; true when it knows the name.
  using tValueSource = std::function<bool(const std::string& name, tTopValue& value)>;
  // Calls a function: the lower-cased name and the argument text; returns the result.
  using tFunctionCallback =
      std::function<std::string(const std::string& name, const std::string& argument)>;

  // The function callback starts as the parser's own CallFunction.
  PAR_TTagParser();
  PAR_TTagParser(const PAR_TTagParser&) = delete;
  PAR_TTagParser& operator=(const PAR_TTagParser&) = delete;

  tValueSource ValueSource;
  tFunctionCallback FunctionCallback;
  std::string Delimiter = "___";
  char ConditionPrefix = '%';
  char FunctionPrefix = '!';

  // The text with every tag replaced. An empty delimiter leaves the text unchanged.
  std::string Process(std::string_view text);

  // The built-in functions: "isempty"; others give "".
  std::string CallFunction(const std::string& name, const std::string& argument);
  // The text of a variable ("" when unknown or without a value source).
  std::string VariableText(const std::string& name);

 private:
  void Tag(std::string_view tag, std::string& out, bool& output, int& depth);
  // A function call tag (prefix optional): "" without a function callback.
  std::string EvaluateFunction(std::string_view call);
};

}  // namespace qb
