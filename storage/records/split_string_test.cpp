/*
 * Checks the split-string encoding in both directions. Encoding is tested by the texts produced
 * for small blocks, and a seeded random round trip checks that decoding gives back every byte. The
 * decoder tests cover the destination's bounds with a guard byte, refusal of chains that hold
 * items other than group-1 texts, a read ended early with finish(false), and runs of empty texts
 * fed with a count. That last case must match feeding the same items one at a time.
 */
#include "storage/records/split_string.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace storage {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Collects the chain's texts and fails the test if any item's group code is not 1.
std::vector<std::u16string> Texts(const AcResBufChain& chain) {
  std::vector<std::u16string> out;
  for (const auto& item : chain) {
    EXPECT_EQ(item.restype, 1);
    out.push_back(item.text);
  }
  return out;
}

TEST(SplitString, EncodesChainsByTheirZeroUnits) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<std::u16string> texts;
  };
  // A block with k zero units gives k + 1 texts, and an odd byte count is padded with one zero
  // byte first. For example, {0} becomes one zero unit and so two empty texts.
  const Case cases[] = {
      {"no bytes: one empty item", {}, {u""}},
      {"only non-zero units: one item", {'a', 0, 'b', 0x4E}, {u"a\u4E62"}},
      {"one zero unit: two empty items", {0, 0}, {u"", u""}},
      {"three zero units: four empty items", Bytes(6, 0), {u"", u"", u"", u""}},
      {"zero in the middle", {'a', 0, 0, 0, 'b', 0}, {u"a", u"b"}},
      {"trailing zero units: trailing empty items", {'a', 0, 0, 0, 0, 0}, {u"a", u"", u""}},
      {"leading zero unit: empty first item", {0, 0, 'z', 0}, {u"", u"z"}},
      {"odd count is padded with a zero byte", {'a', 0, 'b'}, {u"ab"}},
      {"odd count after a zero unit", {0, 0, 'b'}, {u"", u"b"}},
      {"odd single zero byte is one zero unit", {0}, {u"", u""}},
      {"a zero byte inside a unit is not a zero unit", {0, 1, 1, 0}, {u"\u0100\u0001"}},
      {"unpaired surrogates travel as they are", {0x00, 0xD8, 0x41, 0x00}, {u"\xD800" u"A"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Texts(EncodeSplitString(c.bytes)), c.texts) << c.name;
}

TEST(SplitString, ReadingGivesBackEveryByteOfAnyBlock) {
  // A fixed seed makes every run see the same blocks.
  std::mt19937 random(7);
  for (std::size_t size : {0u, 1u, 2u, 3u, 64u, 1001u, 4096u}) {
    Bytes bytes(size);
    // Plenty of zero bytes, so that zero units, zero high bytes and runs of zeros all appear.
    for (auto& b : bytes) b = random() % 3 == 0 ? 0 : static_cast<std::uint8_t>(random());
    // The destination is rounded up to an even size because decoding writes whole units; the
    // padding byte comes back as zero.
    Bytes back(size + (size % 2), 0);
    const SplitStringRead read = DecodeSplitString(EncodeSplitString(bytes), back);
    EXPECT_FALSE(read.truncated) << size;
    EXPECT_EQ(read.bytes, back.size()) << size;
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back.begin())) << size;
  }
}

// Builds a chain of group-1 texts, the only items the decoder accepts.
AcResBufChain Chain(std::initializer_list<std::u16string> texts) {
  AcResBufChain chain;
  for (const auto& t : texts) chain.push_back(AcResBuf::makeText(1, t));
  return chain;
}

TEST(SplitString, ReadsIntoItsDestinationAndNeverBeyond) {
  struct Case {
    const char* name;
    AcResBufChain chain;
    std::size_t destination;
    Bytes expected;  // the destination afterwards (zeroed before)
    bool truncated;
  };
  // In the high-byte case, 'a' fills bytes 0 and 1 and the low byte 0x02 of U+0102 fits in byte 2.
  // Its high byte 0x01 does not fit, so the read is marked truncated.
  const Case cases[] = {
      {"extra empty items read back as zero units", Chain({u"ab", u"", u""}), 10, {'a', 0, 'b', 0, 0, 0, 0, 0, 0, 0}, false},
      {"chain cut inside a text", Chain({u"abcdef"}), 4, {'a', 0, 'b', 0}, true},
      {"chain cut at a separating zero", Chain({u"ab", u"cd"}), 4, {'a', 0, 'b', 0}, true},
      {"odd destination keeps the low byte of a unit whose high byte is zero", Chain({u"ab"}), 3, {'a', 0, 'b'}, false},
      {"odd destination cannot hold a unit with a high byte", Chain({u"a\u0102"}), 3, {'a', 0, 0x02}, true},
      {"empty destination", Chain({u"a"}), 0, {}, true},
      {"empty chain", AcResBufChain{}, 4, {0, 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    // A guard byte after the destination shows any write beyond it.
    Bytes buffer(c.destination + 1, 0);
    // Any write past the destination would overwrite this 0xA5.
    buffer.back() = 0xA5;
    const SplitStringRead read = DecodeSplitString(c.chain, std::span(buffer).first(c.destination));
    EXPECT_EQ(read.truncated, c.truncated) << c.name;
    EXPECT_TRUE(read.wellFormed) << c.name;
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end() - 1), c.expected) << c.name;
    EXPECT_EQ(buffer.back(), 0xA5) << c.name << ": wrote beyond the destination";
  }
}

TEST(SplitString, AMillionEmptyItemsFillASmallDestinationWithZerosAndStop) {
  // After "x", each of the 999999 empty texts adds one zero unit. The 64-byte destination is full
  // after 31 of them, and the rest are only checked.
  AcResBufChain chain(1000000, AcResBuf::makeText(1, u""));
  chain.front().text = u"x";
  // The buffer starts as 0xEE, so the all-zero check proves that the decoder wrote the zeros.
  Bytes buffer(64, 0xEE);
  const SplitStringRead read = DecodeSplitString(chain, buffer);
  EXPECT_TRUE(read.truncated);
  EXPECT_EQ(read.bytes, 64u);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_TRUE(std::all_of(buffer.begin() + 1, buffer.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(SplitString, RefusesChainsWithItemsOtherThanTextsWhereverTheyStand) {
  struct Case {
    const char* name;
    AcResBufChain chain;
    std::size_t destination;
  };
  AcResBufChain first = Chain({u"ab", u"cd"});
  first.insert(first.begin(), AcResBuf::makeInt(70, 5));
  AcResBufChain last = Chain({u"ab", u"cd"});
  last.push_back(AcResBuf::makeReal(40, 1.5));
  AcResBufChain pastTheCut = Chain({u"abcdef", u"gh"});
  // A group-2 text after the cut is still refused, because the group code is checked before the
  // truncated state stops the writing.
  pastTheCut.push_back(AcResBuf::makeText(2, u"x"));
  const Case cases[] = {
      {"foreign item first", first, 8},
      {"foreign item last", last, 8},
      {"foreign item after the destination is full", pastTheCut, 4},
  };
  for (const auto& c : cases) {
    Bytes buffer(c.destination, 0);
    const SplitStringRead read = DecodeSplitString(c.chain, buffer);
    EXPECT_FALSE(read.wellFormed) << c.name;
    EXPECT_EQ(read.bytes, 0u) << c.name;
    EXPECT_FALSE(read.truncated) << c.name;
    // Refusal takes back everything written, so the destination is left as zeroed as the caller
    // gave it.
    EXPECT_EQ(buffer, Bytes(c.destination, 0)) << c.name << ": nothing is kept from a foreign chain";
  }
}

TEST(SplitString, DecoderFedItemByItemKeepsNothingFromAReadThatDidNotEnd) {
  Bytes buffer(8, 0);
  SplitStringDecoder decoder(buffer);
  for (const AcResBuf& item : Chain({u"ab", u"cd"})) decoder.add(item);
  // With `keep` false, the bytes "ab", 0 and "cd" already written are zeroed again and no byte
  // count is reported.
  const SplitStringRead read = decoder.finish(false);
  EXPECT_TRUE(read.wellFormed);
  EXPECT_EQ(read.bytes, 0u);
  EXPECT_EQ(buffer, Bytes(8, 0));
}

TEST(SplitString, RunsOfEmptyTextsDecodeAsTheirItemsOneByOne) {
  // Each case is a chain written as runs (text, how many in a row); fed as runs it must
  // decode exactly as the same items fed one at a time, whatever the destination's size.
  struct Case {
    const char* name;
    std::vector<std::pair<std::u16string, std::size_t>> runs;
  };
  const Case cases[] = {
      {"run first", {{u"", 5}, {u"ab", 1}}},
      {"run after a text", {{u"ab", 1}, {u"", 7}, {u"c", 1}}},
      {"run last", {{u"ab", 1}, {u"", 4}}},
      {"only a run", {{u"", 9}}},
      {"runs of one", {{u"", 1}, {u"x", 1}, {u"", 1}}},
      {"long run past any destination", {{u"a", 1}, {u"", 100000}, {u"b", 1}}},
  };
  for (const auto& c : cases) {
    AcResBufChain expanded;
    for (const auto& [text, count] : c.runs)
      for (std::size_t n = 0; n < count; ++n) expanded.push_back(AcResBuf::makeText(kSplitStringGroupCode, text));
    // The sizes include zero and odd sizes, so the run shortcut is compared where it fits, where
    // it falls back to unit-by-unit writing, and where no unit fits.
    for (std::size_t size : {0u, 1u, 2u, 3u, 7u, 8u, 13u, 64u}) {
      Bytes one(size, 0), runs(size, 0);
      // Feeding items one at a time never takes the run shortcut, so this result is the reference.
      // For "run first" with 8 bytes, the first empty text writes nothing and the other four write
      // 8 zero bytes, after which "ab" is cut.
      const SplitStringRead expected = DecodeSplitString(expanded, one);
      SplitStringDecoder decoder(runs);
      for (const auto& [text, count] : c.runs) decoder.add(AcResBuf::makeText(kSplitStringGroupCode, text), count);
      const SplitStringRead read = decoder.finish();
      const std::string where = std::string(c.name) + ", destination " + std::to_string(size);
      EXPECT_EQ(runs, one) << where;
      EXPECT_EQ(read.bytes, expected.bytes) << where;
      EXPECT_EQ(read.truncated, expected.truncated) << where;
      EXPECT_TRUE(read.wellFormed) << where;
    }
  }
}

}  // namespace
}  // namespace storage
