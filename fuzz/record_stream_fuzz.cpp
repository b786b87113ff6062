// The record stream: a header, then records of the kinds the input's first bytes choose,
// read from the rest, plain or scrambled.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "model/record_stream.h"
#include "model/record_stream_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::fuzz::tInput input(data, size);
  std::uint8_t plan[16];
  for (std::uint8_t& step : plan)
    step = input.Byte();
  const auto rest = input.Rest();
  qb::ACS_TACCustomMemoryStream stream(rest);
  try {
    stream.ReadHeader();
    (void)stream.VersionText();
    for (int round = 0; round < 64; ++round) {
      switch (plan[round % 16] % 6) {
        case 0:
          (void)stream.ReadInteger();
          break;
        case 1:
          (void)stream.ReadBoolean();
          break;
        case 2:
          (void)stream.ReadByte();
          break;
        case 3:
          (void)stream.ReadDouble();
          break;
        case 4:
          (void)stream.ReadString();
          break;
        case 5: {
          std::uint8_t block[7];
          stream.ReadBuffer(block);
          break;
        }
      }
    }
  } catch (const qb::EStreamError&) {
  }
  return 0;
}
