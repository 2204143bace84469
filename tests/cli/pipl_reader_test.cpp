// The host's reading of a property list, on lists written out byte by byte as the host's
// PiPL tool writes them on Windows: codes as little-endian 32-bit integers (so "MIB8" for
// '8BIM', "dnik" for 'kind'), lengths that count the padding of strings.
#include "cli/pipl_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quivera {

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One property as it lies in the file: vendor and key as their file bytes, id 0, the
// stated length, then `data` (which carries its own padding).
Bytes Property(const std::string& key, std::uint32_t length, const Bytes& data) {
    return Join({Text("MIB8"), Text(key), Le32(0), Le32(length), data});
}

Bytes List(std::uint32_t count, const Bytes& properties) {
    return Join({{1, 0}, Le32(0), Le32(count), properties});
}

// The twelve properties of a 64-bit effect, as the host's tool lays them out.
Bytes Properties() {
    return Join({
        Property("dnik", 4, Text("TKFe")),
        Property("eman", 8, Text("\x07Quivera")),
        Property("gtac", 8, Text("\x07Orvalen")),
        Property("4668", 12, Join({Text("PluginMain"), {0, 0}})),
        Property("REVe", 4, Le32(0x8001F)),
        Property("RVPe", 4, {2, 0, 0, 0}),
        Property("RVSe", 4, {13, 0, 7, 0}),
        Property("FNIe", 2, {0, 0, 0, 0}),
        Property("OLGe", 4, Le32(0x2000604)),
        Property("2LGe", 4, Le32(0x1488)),
        Property("ANMe", 16, Text("\x0FORVALEN Quivera")),
        Property("LFea", 4, Le32(0)),
    });
}

TEST(PiplReaderTest, ReadsTheEffectAsTheHostsToolWritesIt) {
    const Bytes list = List(12, Properties());
    const PiplReadResult read = ReadPipl(list.data(), list.size());
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_EQ(read.properties.size(), 12u);
    EXPECT_EQ(read.properties[0].vendor, FourCharCode("8BIM"));
    EXPECT_EQ(read.properties[0].key, FourCharCode("kind"));
    EXPECT_EQ(read.properties[7].key, FourCharCode("eINF"));
    EXPECT_EQ(read.properties[7].data.size(), 2u);  // the 16-bit info flags, padding apart

    const EffectPiplResult effect = ReadEffectPipl(list.data(), list.size(), kPiplEntryWin64);
    ASSERT_TRUE(effect.ok()) << effect.error;
    EXPECT_EQ(effect.effect.name, "Quivera");
    EXPECT_EQ(effect.effect.category, "Orvalen");
    EXPECT_EQ(effect.effect.matchName, "ORVALEN Quivera");
    EXPECT_EQ(effect.effect.entryPoint, "PluginMain");
    EXPECT_EQ(effect.effect.version, 0x8001Fu);
    EXPECT_EQ(effect.effect.outFlags, 0x2000604u);
    EXPECT_EQ(effect.effect.outFlags2, 0x1488u);

    // The 32-bit host looks under its own key, which this list lacks.
    EXPECT_FALSE(ReadEffectPipl(list.data(), list.size(), kPiplEntryWin32).ok());
}

struct Refusal {
    const char* what;
    Bytes bytes;
    const char* reason;  // part of the message
};

TEST(PiplReaderTest, RefusesWhatTheHostCannotRead) {
    const Bytes good = Properties();
    const std::vector<Refusal> cases = {
        {"nothing", {}, "fewer than its 10-byte header"},
        {"a cut header", {1, 0, 0, 0, 0, 0, 12, 0, 0}, "fewer than its 10-byte header"},
        // What this module carried before: word 0, count, codes in reading order.
        {"the old layout",
         Join({{0, 0}, Le32(12), Text("8BIMkind"), Le32(0), Le32(4), Text("eFKT")}),
         "not in the host's format"},
        {"list version 12", Join({{1, 0}, Le32(12), Le32(12), good}), "version 12"},
        {"a count beyond the bytes", List(0xFFFFFFFFu, good), "claims 4294967295 properties"},
        {"one property too many", List(13, good), "property 13 of 13"},
        {"data beyond the end", List(1, Property("eman", 9, Text("\x07Quivera"))), "states 9"},
        {"padding missing", List(1, Property("eman", 5, Text("\x04Quiv"))), "padding"},
        {"not an effect",
         List(2, Join({Property("dnik", 4, Text("xgEA")), Property("eman", 4,
                                                                   Text("\x03"
                                                                        "abc"))})),
         "of kind 'AEgx'"},
        {"no kind",
         List(1, Property("eman", 4,
                          Text("\x03"
                               "abc"))),
         "no kind"},
        {"a name longer than its data",
         List(2, Join({Property("dnik", 4, Text("TKFe")), Property("eman", 4, Text("\x07Qui"))})),
         "names no effect"},
        {"an entry point without its terminating zero",
         List(3, Join({Property("dnik", 4, Text("TKFe")),
                       Property("eman", 4,
                                Text("\x03"
                                     "abc")),
                       Property("4668", 4, Text("Main"))})),
         "no entry point"},
        {"a flag word of two bytes",
         List(6, Join({Property("dnik", 4, Text("TKFe")),
                       Property("eman", 4,
                                Text("\x03"
                                     "abc")),
                       Property("4668", 4, Join({Text("abc"), {0}})), Property("REVe", 4, Le32(1)),
                       Property("OLGe", 2, {4, 6, 0, 0}), Property("2LGe", 4, Le32(0))})),
         "no 4-byte 'eGLO'"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        const EffectPiplResult read =
            ReadEffectPipl(c.bytes.data(), c.bytes.size(), kPiplEntryWin64);
        EXPECT_FALSE(read.ok());
        EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error;
    }
}

TEST(PiplReaderTest, EveryCutOfAGoodListIsRefused) {
    const Bytes list = List(12, Properties());
    for (std::size_t size = 0; size < list.size(); ++size) {
        // An exact copy of the first `size` bytes: the reader may look no further.
        const Bytes cut(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(ReadEffectPipl(cut.data(), cut.size(), kPiplEntryWin64).ok()) << size;
    }
    EXPECT_FALSE(ReadPipl(nullptr, 100).ok());
}

TEST(PiplReaderTest, CodesReadAsTheirCharacters) {
    EXPECT_EQ(FourCharCode("kind"), 0x6B696E64u);
    EXPECT_EQ(FourCharText(FourCharCode("eGL2")), "'eGL2'");
    EXPECT_EQ(FourCharText(0x00000001u), "0x00000001");
}

}  // namespace

}  // namespace quivera
