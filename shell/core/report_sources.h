#pragma once
// The values a report is filled from: named values and the data sources that answer for
// them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/date_time.h"
#include "shell/core/report_lists.h"

namespace qb {

// A date-time value of a report (written in the default date-time form).
struct tTopDate {
  tDateTime value = 0;
  bool operator==(const tTopDate&) const = default;
};

// A value of a report: null (std::monostate), text, a whole number, a number, a truth
// value or a date-time.
using tTopValue = std::variant<std::monostate, std::string, std::int64_t, double, bool, tTopDate>;

inline bool IsNullValue(const tTopValue& value) {
  return std::holds_alternative<std::monostate>(value);
}

// The text form of a value: null gives "", numbers in German form ("1,5"), truth values
// "True" or "False", a date-time as "DD.MM.YY hh:mm:ss" (the time left out at midnight).
std::string ValueText(const tTopValue& value);

// A named value.
class TTopStaticData : public ECl_TNamedObject {
 public:
  TTopStaticData(std::string name, tTopValue value)
      : ECl_TNamedObject(std::move(name)), Value(std::move(value)) {}
  tTopValue Value;
};

// Named values, owned by the list, found by name without regard to case.
class TTopStaticDataList : public ECl_TNamedObjList {
 public:
  TTopStaticDataList() : ECl_TNamedObjList(true) {}
  TTopStaticData* FindData(std::string_view name) const;
  TTopStaticData* Add(std::unique_ptr<TTopStaticData> data);
};

// A source of named values. The base knows none.
class TTopDataSource {
 public:
  virtual ~TTopDataSource() = default;
  TTopDataSource() = default;
  TTopDataSource(const TTopDataSource&) = delete;
  TTopDataSource& operator=(const TTopDataSource&) = delete;

  // The value of a name; true when the source answers for it.
  virtual bool GetValue(const std::string& name, tTopValue& value);
  // The second query of the same form (a source's alternative value of a name).
  virtual bool GetValue2(const std::string& name, tTopValue& value);

  // What users of a source call; they ask GetValue and GetValue2.
  bool QueryValue(const std::string& name, tTopValue& value) { return GetValue(name, value); }
  bool QueryValue2(const std::string& name, tTopValue& value) { return GetValue2(name, value); }
};

// Several sources asked in order: the first that answers gives the value.
class TTopMultiDataSource : public TTopDataSource {
 public:
  bool GetValue(const std::string& name, tTopValue& value) override;
  bool GetValue2(const std::string& name, tTopValue& value) override;

  void Add(std::shared_ptr<TTopDataSource> source);
  // The source at `index`; nullptr for an index out of range.
  std::shared_ptr<TTopDataSource> Item(int index) const;
  int Count() const { return static_cast<int>(sources_.size()); }
  // Removes the last source (nothing when there is none).
  void RemoveLast();

 private:
  std::vector<std::shared_ptr<TTopDataSource>> sources_;
};

// A source of fixed named values.
class TTopStaticDataSource : public TTopDataSource {
 public:
  // Replaces the value of a name that exists (found without regard to case), else appends.
  void SetValue(const std::string& name, tTopValue value);
  // The value of the name, or null when the name is unknown; true when it is not null.
  bool GetValue(const std::string& name, tTopValue& value) override;
  const TTopStaticDataList& Data() const { return data_; }

 private:
  TTopStaticDataList data_;
};

}  // namespace qb
