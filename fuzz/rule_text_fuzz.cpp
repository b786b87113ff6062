// A rule text as a user types it, and the text the rule gives back.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "model/generic_node.h"
#include "model/regel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto set = std::make_unique<qb::tGenericNode>(static_cast<qb::tGenericNode*>(nullptr));
  qb::tRegel* rule = qb::tGenericNode::NewChild<qb::tRegel>(*set);
  if (rule->SetAsText(text) && rule->Count() > 0) {
    (void)rule->GetAsText();
    (void)rule->Matches("/home/anna/Daten/brief.txt");
    (void)rule->Coverage("/home/anna");
  }
  return 0;
}
