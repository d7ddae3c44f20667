// libFuzzer target for the JSON reader (not part of the CTest build). Build and
// run from the repository root:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. -Itests \
//     tests/updates/fuzz_json_reader.cpp updates/Json.cpp -o /tmp/fuzz_json_reader
//   /tmp/fuzz_json_reader -max_len=4096 -max_total_time=60
#include <cstdint>
#include <cstdlib>

#include "updates/JsonFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (!testsupport::JsonReaderPropertyHolds(data, size))
    std::abort();
  return 0;
}
