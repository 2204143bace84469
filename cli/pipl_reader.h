// A plug-in module's property list (the host's PiPL resource), read as the compositing host
// reads it on Windows, before it runs any code of the module.
//
// The format, all integers little-endian: the 16-bit word 1, the 32-bit list version 0,
// the 32-bit property count; then per property the 32-bit vendor code, the 32-bit key, a
// 32-bit id and the 32-bit length of the data, then the data padded with zeros to a multiple
// of 4. Codes are 32-bit integers of four characters ('kind' is 0x6B696E64), so their bytes
// appear reversed in the file ("dnik").
//
// The bytes come from a file anyone may hand us: every count and length in them is checked
// against the bytes there are, and nothing is allocated before it is known to fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quivera {

// The 32-bit integer of a four-character code, as the host writes 'kind'.
constexpr std::uint32_t FourCharCode(const char (&code)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// A code as text for messages: 'kind', or its number when it is not printable.
std::string FourCharText(std::uint32_t code);

struct PiplProperty {
    std::uint32_t vendor = 0;
    std::uint32_t key = 0;
    std::uint32_t id = 0;
    std::vector<std::uint8_t> data;  // the stated length, without the padding
};

struct PiplReadResult {
    std::vector<PiplProperty> properties;
    std::string error;  // empty when the list was read whole
    bool ok() const { return error.empty(); }
};

// Reads the list's structure: header and every property. The bytes after the last property
// are not the list's business.
PiplReadResult ReadPipl(const std::uint8_t* bytes, std::size_t size);

// The host's entry-point keys of the two Windows architectures.
inline constexpr std::uint32_t kPiplEntryWin64 = FourCharCode("8664");
inline constexpr std::uint32_t kPiplEntryWin32 = FourCharCode("wx86");

// What an effect's property list declares (properties of the vendor '8BIM').
struct EffectPipl {
    std::string name;             // 'name'
    std::string category;         // 'catg', empty when absent
    std::string matchName;        // 'eMNA', empty when absent
    std::string entryPoint;       // under the architecture's key
    std::uint32_t version = 0;    // 'eVER', the host's packed version
    std::uint32_t outFlags = 0;   // 'eGLO'
    std::uint32_t outFlags2 = 0;  // 'eGL2'
};

struct EffectPiplResult {
    EffectPipl effect;
    std::string error;  // empty when the list declares an effect the host can load
    bool ok() const { return error.empty(); }
};

// Reads the list and the effect it declares: kind 'eFKT', a name, an entry point under
// `entryKey` and the version and both flag words. Absent or malformed ones are errors.
EffectPiplResult ReadEffectPipl(const std::uint8_t* bytes, std::size_t size,
                                std::uint32_t entryKey);

}  // namespace quivera
