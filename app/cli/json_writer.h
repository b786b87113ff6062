#pragma once
// A small writer of JSON text: objects, arrays, strings, numbers and booleans, in order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb::cli {

class tJsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The key of the next value inside an object.
  void Key(std::string_view key);
  void String(std::string_view text);
  void Integer(std::int64_t value);
  // Written so that reading it back gives the same double.
  void Double(double value);
  void Boolean(bool value);
  void Null();
  // The text, or null for an empty one.
  void StringOrNull(std::string_view text);

  const std::string& Text() const { return text_; }

 private:
  void BeforeValue();
  void Quoted(std::string_view text);
  std::string text_;
  std::vector<bool> first_;  // per open container: no element written yet
  bool afterKey_ = false;
};

}  // namespace qb::cli
