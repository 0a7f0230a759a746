#include "picture/inflate.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Thrown where the data breaks the format or ends too early; caught once, at
// the top, as the answer false.
struct Damaged {};

constexpr int kLongestCode = 15;
// Back references reach at most this far back.
constexpr std::size_t kWindowSize = 32768;
// Decoded bytes are handed on in pieces of about this size.
constexpr std::size_t kPieceSize = 65536;

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtraBits = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtraBits = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                             4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                             9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the lengths of the code-length code.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// Bits taken from the least significant end of each byte first.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

  std::uint32_t bits(int count) {
    const std::uint32_t value = peek(count);
    drop(count);
    return value;
  }

  // The next `count` bits without taking them; bits past the end of the
  // data read as 0, and taking them fails.
  std::uint32_t peek(int count) {
    fill();
    return static_cast<std::uint32_t>(m_buffer & ((std::uint64_t{1} << count) - 1));
  }

  void drop(int count) {
    if (count > m_count) throw Damaged{};
    m_buffer >>= count;
    m_count -= count;
  }

  // Goes on at the next whole byte, with the bytes read ahead given back.
  void alignToByte() {
    drop(m_count % 8);
    m_position -= static_cast<std::size_t>(m_count / 8);
    m_buffer = 0;
    m_count = 0;
  }

  // Whole bytes, after alignToByte: as many of `count` as there are.
  std::span<const std::uint8_t> bytes(std::size_t count) {
    const std::size_t taken = std::min(count, m_bytes.size() - m_position);
    const auto bytes = m_bytes.subspan(m_position, taken);
    m_position += taken;
    return bytes;
  }

 private:
  void fill() {
    while (m_count <= 56 && m_position < m_bytes.size()) {
      m_buffer |= std::uint64_t{m_bytes[m_position++]} << m_count;
      m_count += 8;
    }
  }

  std::span<const std::uint8_t> m_bytes;
  std::size_t m_position = 0;
  std::uint64_t m_buffer = 0;
  int m_count = 0;
};

// A canonical prefix code, decoded by one table lookup on as many bits as
// its longest code.
class PrefixCode {
 public:
  enum class Kind { CodeLengths, Symbols };

  // Refuses code lengths that over-subscribe the code space, and those that
  // leave part of it unused, except for a lone code of one bit (the format
  // allows it for a block with a single distance) and for no code at all.
  void build(std::span<const std::uint8_t> lengths, Kind kind) {
    std::array<int, kLongestCode + 1> counts{};
    for (const std::uint8_t length : lengths) ++counts[length];
    counts[0] = 0;
    int longest = 0;
    int left = 1;
    for (int length = 1; length <= kLongestCode; ++length) {
      left = 2 * left - counts[length];
      if (left < 0) throw Damaged{};
      if (counts[length] > 0) longest = length;
    }
    if (left > 0 && longest > 0 && (kind == Kind::CodeLengths || longest > 1)) throw Damaged{};

    std::array<std::uint32_t, kLongestCode + 1> nextCode{};
    std::uint32_t code = 0;
    for (int length = 1; length <= kLongestCode; ++length) {
      code = (code + static_cast<std::uint32_t>(counts[length - 1])) << 1;
      nextCode[length] = code;
    }
    m_bits = longest;
    m_table.assign(std::size_t{1} << longest, 0);
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
      const int length = lengths[symbol];
      if (length == 0) continue;
      // Codes are sent from their first bit, the table is indexed from the
      // stream's first bit: the code reversed.
      const std::uint32_t forward = nextCode[length]++;
      std::uint32_t reversed = 0;
      for (int bit = 0; bit < length; ++bit)
        reversed |= ((forward >> bit) & 1u) << (length - 1 - bit);
      const auto entry = static_cast<std::uint16_t>(symbol << 4 | static_cast<std::size_t>(length));
      for (std::size_t at = reversed; at < m_table.size(); at += std::size_t{1} << length) {
        m_table[at] = entry;
      }
    }
  }

  int decode(BitReader& in) const {
    // An entry of 0 is a part of the code space no symbol has.
    const std::uint16_t entry = m_table[in.peek(m_bits)];
    if (entry == 0) throw Damaged{};
    in.drop(entry & 15);
    return entry >> 4;
  }

 private:
  std::vector<std::uint16_t> m_table{0};  // symbol << 4 | code length
  int m_bits = 0;
};

// The decoded bytes: the last window's worth is kept for back references,
// and everything up to `wanted` is handed on.
class Output {
 public:
  Output(std::uint64_t wanted, const std::function<void(std::span<const std::uint8_t>)>& receive)
      : m_wanted(wanted), m_receive(receive) {
    m_bytes.reserve(kWindowSize + kPieceSize + 258);
  }

  void put(std::uint8_t byte) { m_bytes.push_back(byte); }
  void put(std::span<const std::uint8_t> bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  }

  void copy(std::uint32_t distance, std::uint32_t length) {
    if (distance > produced()) throw Damaged{};
    // Byte by byte: the copy may overlap what it makes.
    const std::size_t from = m_bytes.size() - distance;
    for (std::uint32_t at = 0; at < length; ++at) m_bytes.push_back(m_bytes[from + at]);
  }

  bool complete() const { return produced() >= m_wanted; }

  // Hands on what has not been handed yet when a piece is ready, or at the
  // end; then keeps only the window.
  void handOn(bool atTheEnd) {
    if (!atTheEnd && m_bytes.size() - m_handedAt < kPieceSize) return;
    const std::uint64_t unhanded = m_bytes.size() - m_handedAt;
    const auto count = static_cast<std::size_t>(std::min(unhanded, m_wanted - m_handed));
    if (count > 0) m_receive(std::span<const std::uint8_t>(m_bytes).subspan(m_handedAt, count));
    m_handed += count;
    m_handedAt = m_bytes.size();
    if (m_bytes.size() > kWindowSize) {
      const std::size_t dropped = m_bytes.size() - kWindowSize;
      m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(dropped));
      m_dropped += dropped;
      m_handedAt -= dropped;
    }
  }

 private:
  std::uint64_t produced() const { return m_dropped + m_bytes.size(); }

  std::uint64_t m_wanted;
  const std::function<void(std::span<const std::uint8_t>)>& m_receive;
  std::vector<std::uint8_t> m_bytes;
  std::uint64_t m_dropped = 0;  // from the front, once handed on
  std::size_t m_handedAt = 0;   // in m_bytes
  std::uint64_t m_handed = 0;
};

class Inflater {
 public:
  Inflater(std::span<const std::uint8_t> stream, Output& out) : m_in(stream), m_out(out) {}

  // True once the wanted bytes are out, false at the stream's end before.
  bool run() {
    readZlibHeader();
    bool last = false;
    while (!last && !m_out.complete()) {
      last = m_in.bits(1) == 1;
      switch (m_in.bits(2)) {
        case 0:
          storedBlock();
          break;
        case 1:
          fixedCodes();
          codedBlock();
          break;
        case 2:
          dynamicCodes();
          codedBlock();
          break;
        default:
          throw Damaged{};
      }
    }
    m_out.handOn(true);
    return m_out.complete();
  }

 private:
  void readZlibHeader() {
    const std::uint32_t method = m_in.bits(8);
    const std::uint32_t flags = m_in.bits(8);
    if ((method & 0x0F) != 8) throw Damaged{};  // deflate
    if ((method >> 4) > 7) throw Damaged{};     // a window of at most 32 KiB
    if ((method << 8 | flags) % 31 != 0) throw Damaged{};
    if ((flags & 0x20) != 0) throw Damaged{};  // a preset dictionary, which nothing supplies
  }

  void storedBlock() {
    m_in.alignToByte();
    const std::uint32_t length = m_in.bits(16);
    if ((m_in.bits(16) ^ 0xFFFF) != length) throw Damaged{};
    m_in.alignToByte();
    const auto bytes = m_in.bytes(length);
    m_out.put(bytes);
    m_out.handOn(false);
    if (bytes.size() < length && !m_out.complete()) throw Damaged{};
  }

  void fixedCodes() {
    std::array<std::uint8_t, 288> literals{};
    std::fill(literals.begin(), literals.begin() + 144, 8);
    std::fill(literals.begin() + 144, literals.begin() + 256, 9);
    std::fill(literals.begin() + 256, literals.begin() + 280, 7);
    std::fill(literals.begin() + 280, literals.end(), 8);
    m_literals.build(literals, PrefixCode::Kind::Symbols);
    // Thirty-two codes of five bits, the last two of which stand for no
    // distance; so too the last two literal codes stand for no length.
    std::array<std::uint8_t, 32> distances{};
    distances.fill(5);
    m_distances.build(distances, PrefixCode::Kind::Symbols);
  }

  void dynamicCodes() {
    const std::uint32_t literalCount = m_in.bits(5) + 257;
    const std::uint32_t distanceCount = m_in.bits(5) + 1;
    const std::uint32_t codeLengthCount = m_in.bits(4) + 4;
    if (literalCount > 286 || distanceCount > 30) throw Damaged{};
    std::array<std::uint8_t, 19> codeLengthLengths{};
    for (std::uint32_t index = 0; index < codeLengthCount; ++index) {
      codeLengthLengths[kCodeLengthOrder[index]] = static_cast<std::uint8_t>(m_in.bits(3));
    }
    PrefixCode codeLengths;
    codeLengths.build(codeLengthLengths, PrefixCode::Kind::CodeLengths);

    std::array<std::uint8_t, 286 + 30> lengths{};
    const std::uint32_t total = literalCount + distanceCount;
    for (std::uint32_t index = 0; index < total;) {
      const int symbol = codeLengths.decode(m_in);
      if (symbol < 16) {
        lengths[index++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      std::uint8_t repeated = 0;
      std::uint32_t count = 0;
      if (symbol == 16) {
        if (index == 0) throw Damaged{};  // nothing to repeat
        repeated = lengths[index - 1];
        count = 3 + m_in.bits(2);
      } else if (symbol == 17) {
        count = 3 + m_in.bits(3);
      } else {
        count = 11 + m_in.bits(7);
      }
      if (index + count > total) throw Damaged{};
      std::fill_n(lengths.begin() + index, count, repeated);
      index += count;
    }
    if (lengths[256] == 0) throw Damaged{};  // a block needs its end
    m_literals.build(std::span(lengths).first(literalCount), PrefixCode::Kind::Symbols);
    m_distances.build(std::span(lengths).subspan(literalCount, distanceCount),
                      PrefixCode::Kind::Symbols);
  }

  void codedBlock() {
    for (;;) {
      const int symbol = m_literals.decode(m_in);
      if (symbol < 256) {
        m_out.put(static_cast<std::uint8_t>(symbol));
      } else if (symbol == 256) {
        return;
      } else {
        const auto lengthIndex = static_cast<std::size_t>(symbol - 257);
        if (lengthIndex >= kLengthBase.size()) throw Damaged{};
        const std::uint32_t length =
            kLengthBase[lengthIndex] + m_in.bits(kLengthExtraBits[lengthIndex]);
        const auto distanceIndex = static_cast<std::size_t>(m_distances.decode(m_in));
        if (distanceIndex >= kDistanceBase.size()) throw Damaged{};
        const std::uint32_t distance =
            kDistanceBase[distanceIndex] + m_in.bits(kDistanceExtraBits[distanceIndex]);
        m_out.copy(distance, length);
      }
      if (m_out.complete()) return;
      m_out.handOn(false);
    }
  }

  BitReader m_in;
  Output& m_out;
  PrefixCode m_literals;
  PrefixCode m_distances;
};

}  // namespace

bool inflateZlib(std::span<const std::uint8_t> stream, std::uint64_t wanted,
                 const std::function<void(std::span<const std::uint8_t>)>& receive) {
  Output out(wanted, receive);
  try {
    return Inflater(stream, out).run();
  } catch (const Damaged&) {
    return false;
  }
}
