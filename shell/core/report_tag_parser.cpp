/*
 * Expands the tags in a template text. Process scans for pairs of delimiters and hands each tag to
 * Tag. Across the scan, Tag keeps two pieces of state: whether text is being written, and how deep
 * the skipped conditions are nested. Function tags go through EvaluateFunction to
 * FunctionCallback, which starts as CallFunction. Variable tags go through VariableText to
 * ValueSource and then ValueText.
 */
#include "shell/core/report_tag_parser.h"

#include "platform/name_policy.h"
#include "platform/text.h"

namespace qb {
namespace {}  // namespace

PAR_TTagParser::PAR_TTagParser() {
  // Copying is deleted, so the captured this stays bound to the parser that owns the callback.
  FunctionCallback = [this](const std::string& name, const std::string& argument) {
    return CallFunction(name, argument);
  };
}

std::string PAR_TTagParser::Process(std::string_view text) {
  const std::size_t d = Delimiter.size();
  if (d == 0) return std::string(text);
  std::string out;
  out.reserve(text.size());
  bool output = true;
  int depth = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Example with "___": "a ___x___ b" writes "a ", then the text of x, then " b".
    if (text.compare(pos, d, Delimiter) == 0) {
      // The closing delimiter is searched only after the opening one, so a tag can never contain
      // the delimiter.
      const std::size_t close = text.find(Delimiter, pos + d);
      if (close == std::string_view::npos) {
        pos += d;  // a lone delimiter is dropped
      } else {
        Tag(text.substr(pos + d, close - pos - d), out, output, depth);
        pos = close + d;
      }
    }
    std::size_t next = text.find(Delimiter, pos);
    if (next == std::string_view::npos) next = text.size();
    // Plain text between tags is dropped while a false condition is being skipped.
    if (output) out.append(text.substr(pos, next - pos));
    pos = next;
  }
  return out;
}

void PAR_TTagParser::Tag(std::string_view tag, std::string& out, bool& output, int& depth) {
  const bool condition = !tag.empty() && tag.front() == ConditionPrefix;
  // While skipping, every condition tag other than an end opens a level. A false %if gives depth
  // 1, an inner %if gives 2, and two %end tags bring it back to 0, where writing resumes. Plain
  // and function tags are not evaluated while skipping.
  if (!output) {
    if (!condition) return;
    // This is a prefix test, so "%endif" also counts as an end.
    if (StartsWithNoCase(tag.substr(1), "end")) {
      if (depth > 0) --depth;
      if (depth == 0) output = true;
    } else {
      ++depth;
    }
    return;
  }
  if (condition) {
    const std::string_view rest = tag.substr(1);
    if (StartsWithNoCase(rest, "if:")) {
      // A true condition changes no state, so writing goes on and its %end is dropped below.
      output = EvaluateFunction(rest.substr(3)) == "1";
    } else if (StartsWithNoCase(rest, "ifnot:")) {
      output = EvaluateFunction(rest.substr(6)) == "0";
    }
    if (!output) depth = 1;
    return;  // other condition tags (an end met while writing) are dropped
  }
  if (!tag.empty() && tag.front() == FunctionPrefix) {
    out.append(EvaluateFunction(tag));
    return;
  }
  // Example: ___Title___ asks ValueSource for "title".
  out.append(VariableText(LowerCase(tag)));
}

std::string PAR_TTagParser::EvaluateFunction(std::string_view call) {
  if (!FunctionCallback) return {};
  // Example: "!isEmpty(Title)" gives the name "isempty" and the argument "Title". Without "(", the
  // name is empty and the whole call is the argument. The argument is cut at the first ")".
  if (!call.empty() && call.front() == FunctionPrefix) call.remove_prefix(1);
  const std::size_t open = call.find('(');
  std::string_view name;
  std::string_view argument = call;
  if (open != std::string_view::npos) {
    name = call.substr(0, open);
    argument = call.substr(open + 1);
  }
  if (const std::size_t close = argument.find(')'); close != std::string_view::npos)
    argument = argument.substr(0, close);
  return FunctionCallback(LowerCase(name), std::string(argument));
}

std::string PAR_TTagParser::CallFunction(const std::string& name, const std::string& argument) {
  // The argument is lower-cased like a variable name; a value that trims to nothing gives "1".
  if (name == "isempty") return Trim(VariableText(LowerCase(argument))).empty() ? "1" : "0";
  return {};
}

std::string PAR_TTagParser::VariableText(const std::string& name) {
  if (!ValueSource) return {};
  tTopValue value;
  // A source that does not know the name gives "", even if it wrote into value.
  if (!ValueSource(name, value)) return {};
  return ValueText(value);
}

}  // namespace qb
