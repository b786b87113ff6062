/*
 * Encodes bytes, or a text's characters taken unchanged as bytes, into one Base64 line using
 * Crypto++.
 */
#include "platform/base64.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

namespace qb {

std::string Base64(std::span<const std::uint8_t> bytes) {
  std::string encoded;
  // With pumpAll true, all input goes through at once; the source owns and deletes the encoder and
  // sink it is given.
  CryptoPP::StringSource source(bytes.data(), bytes.size(), true,
                                new CryptoPP::Base64Encoder(new CryptoPP::StringSink(encoded),
                                                            /*insertLineBreaks=*/false));
  return encoded;
}

std::string Base64(std::string_view text) {
  return Base64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace qb
