#pragma once
// Base64 in the standard alphabet with "=" padding and no line breaks, as HTTP's Basic
// authentication and the stored content checks use it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qb {

std::string Base64(std::span<const std::uint8_t> bytes);
std::string Base64(std::string_view text);

}  // namespace qb
