/*
 * Turns report values into text and answers names from data sources. ValueText visits the variant
 * and sends numbers through NumberText and date-times through DateText. The base TTopDataSource
 * answers nothing. TTopMultiDataSource asks its sources in order. TTopStaticDataSource keeps named
 * values in an owning list, where names are found without regard to case.
 */
#include "shell/core/report_sources.h"

#include <cmath>
#include <cstdio>

namespace qb {
namespace {

// A number with up to 15 significant digits and a decimal comma ("1,5", "1E+20").
std::string NumberText(double number) {
  // NaN and infinity are checked before formatting so they get fixed spellings.
  if (std::isnan(number)) return "NAN";
  if (std::isinf(number)) return number > 0 ? "INF" : "-INF";
  char buffer[64];
  // %.15G keeps 15 significant digits and drops trailing zeros, so 0.1+0.2 prints "0.3" and 1e20
  // prints "1E+20"; each "." is then replaced by ",".
  std::snprintf(buffer, sizeof buffer, "%.15G", number);
  std::string text = buffer;
  for (char& c : text)
    if (c == '.') c = ',';
  return text;
}

std::string DateText(tDateTime value) {
  const tDateParts parts = DecodeDateTime(value);
  // Only an exact midnight drops the time; 00:00:01 keeps it.
  const bool midnight = parts.hour == 0 && parts.minute == 0 && parts.second == 0;
  return midnight ? FormatShortDate(value) : FormatDateTime(value);
}

}  // namespace

std::string ValueText(const tTopValue& value) {
  struct tVisitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(const std::string& text) const { return text; }
    // Whole numbers are printed without grouping, e.g. -42 as "-42".
    std::string operator()(std::int64_t number) const { return std::to_string(number); }
    std::string operator()(double number) const { return NumberText(number); }
    std::string operator()(bool flag) const { return flag ? "True" : "False"; }
    std::string operator()(const tTopDate& date) const { return DateText(date.value); }
  };
  return std::visit(tVisitor{}, value);
}

// ---- TTopStaticDataList ----

TTopStaticData* TTopStaticDataList::FindData(std::string_view name) const {
  // Find returns the first entry of that name; the cast gives nullptr for an entry of another
  // type.
  return dynamic_cast<TTopStaticData*>(Find(name));
}

TTopStaticData* TTopStaticDataList::Add(std::unique_ptr<TTopStaticData> data) {
  // The base Add returns the object just added, which is a TTopStaticData, so the downcast holds.
  // The list was built as owning, so the base Add does not throw.
  return static_cast<TTopStaticData*>(ECl_TObjList::Add(std::move(data)));
}

// ---- TTopDataSource ----

bool TTopDataSource::GetValue(const std::string& /*name*/, tTopValue& /*value*/) {
  // The base knows no names; a source pushed by PushDefaultSource therefore misses every lookup.
  return false;
}

bool TTopDataSource::GetValue2(const std::string& /*name*/, tTopValue& /*value*/) {
  return false;
}

// ---- TTopMultiDataSource ----

bool TTopMultiDataSource::GetValue(const std::string& name, tTopValue& value) {
  for (const auto& source : sources_)
    if (source && source->QueryValue(name, value)) return true;
  return false;
}

bool TTopMultiDataSource::GetValue2(const std::string& name, tTopValue& value) {
  for (const auto& source : sources_)
    if (source && source->QueryValue2(name, value)) return true;
  return false;
}

void TTopMultiDataSource::Add(std::shared_ptr<TTopDataSource> source) {
  sources_.push_back(std::move(source));
}

std::shared_ptr<TTopDataSource> TTopMultiDataSource::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return sources_[static_cast<std::size_t>(index)];
}

void TTopMultiDataSource::RemoveLast() {
  // An empty list is left as it is.
  if (!sources_.empty()) sources_.pop_back();
}

// ---- TTopStaticDataSource ----

void TTopStaticDataSource::SetValue(const std::string& name, tTopValue value) {
  // The entry keeps the spelling of its first SetValue. SetValue("Name", 1) followed by
  // SetValue("NAME", 2) leaves one entry "Name" holding 2.
  if (TTopStaticData* data = data_.FindData(name)) {
    data->Value = std::move(value);
    return;
  }
  data_.Add(std::make_unique<TTopStaticData>(name, std::move(value)));
}

bool TTopStaticDataSource::GetValue(const std::string& name, tTopValue& value) {
  const TTopStaticData* data = data_.FindData(name);
  value = data ? data->Value : tTopValue{};
  // A name set to null reads the same as an unknown name.
  return !IsNullValue(value);
}

}  // namespace qb
