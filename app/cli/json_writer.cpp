/*
 * Builds JSON text by appending to text_, so calls must come in document order. Each value method
 * first calls BeforeValue, which uses the first_ stack (one flag per open object or array) to put
 * a comma between siblings. It writes no comma right after Key. Begin and End calls push and pop
 * that stack, and Text returns what has been written so far.
 */
#include "app/cli/json_writer.h"

#include <cmath>
#include <cstdio>

namespace qb::cli {

void tJsonWriter::BeforeValue() {
  // A value right after Key follows its colon, so it takes no comma. Clearing the flag lets the
  // next key of the object get one.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // At top level the stack is empty and no comma is written. Inside a container the first element
  // only clears its flag, and every later one is preceded by ','. For [1,2], 1 writes nothing and
  // 2 writes ','.
  if (!first_.empty()) {
    if (!first_.back()) text_ += ',';
    first_.back() = false;
  }
}

void tJsonWriter::BeginObject() {
  BeforeValue();
  text_ += '{';
  first_.push_back(true);
}

void tJsonWriter::EndObject() {
  first_.pop_back();
  text_ += '}';
}

void tJsonWriter::BeginArray() {
  BeforeValue();
  text_ += '[';
  first_.push_back(true);
}

void tJsonWriter::EndArray() {
  first_.pop_back();
  text_ += ']';
}

void tJsonWriter::Key(std::string_view key) {
  // The comma between members goes before the key, not before the value after it.
  BeforeValue();
  Quoted(key);
  text_ += ':';
  afterKey_ = true;
}

void tJsonWriter::String(std::string_view text) {
  BeforeValue();
  Quoted(text);
}

void tJsonWriter::Quoted(std::string_view text) {
  text_ += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        text_ += "\\\"";
        break;
      case '\\':
        text_ += "\\\\";
        break;
      case '\n':
        text_ += "\\n";
        break;
      case '\r':
        text_ += "\\r";
        break;
      case '\t':
        text_ += "\\t";
        break;
      default:
        if (byte < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          text_ += escaped;
        } else {
          text_ += c;
        }
    }
  }
  text_ += '"';
}

void tJsonWriter::Integer(std::int64_t value) {
  BeforeValue();
  text_ += std::to_string(value);
}

void tJsonWriter::Double(double value) {
  BeforeValue();
  // JSON has no NaN or infinity, so these are written as null.
  if (!std::isfinite(value)) {
    text_ += "null";
    return;
  }
  char number[40];
  // Seventeen significant digits let a double read back as the same value; 0.1 is written
  // 0.10000000000000001.
  std::snprintf(number, sizeof number, "%.17g", value);
  text_ += number;
}

void tJsonWriter::Null() {
  BeforeValue();
  text_ += "null";
}

void tJsonWriter::StringOrNull(std::string_view text) {
  if (text.empty())
    Null();
  else
    String(text);
}

void tJsonWriter::Boolean(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
}

}  // namespace qb::cli
