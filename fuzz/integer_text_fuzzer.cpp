// The edit fields' integer conversion against a second, plain reading of
// the same rule built on std::from_chars: both must agree on every text, a
// text that does not convert must fail with its message, and the decimal
// text of every value must convert back to it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "effects/integer_text.h"
#include "fuzz/fuzz_support.h"
#include "picture/messages.h"
#include "tests/support/plain_integer_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> converted = parseInteger(text);
  fuzz::expect(converted == plainIntegerReading(text), "agrees with the plain reading");
  if (converted) {
    fuzz::expect(readInteger(text) == *converted, "readInteger gives the same value");
    fuzz::expect(parseInteger(std::to_string(*converted)) == converted,
                 "its decimal text converts back");
    return 0;
  }
  try {
    readInteger(text);
    fuzz::fail("a text that does not convert fails");
  } catch (const CommandError& error) {
    // what() ends at a NUL byte, which no edit field or command line holds.
    fuzz::expect(std::strcmp(error.what(), notAnIntegerMessage(text).c_str()) == 0,
                 "the message names the text");
  }
  return 0;
}
