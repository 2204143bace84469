/*
 * Checks a property-list byte block in two layers: ReadPipl walks the header and each
 * vendor/key/id/length record, bounding every count and length by the bytes left, and
 * ReadEffectPipl then looks up the effect's required properties in that list and decodes each one
 * with the small Pascal-string, C-string and 4-byte readers. Both stop at the first problem and
 * report it as text in `error`, so a result with an error carries only what was read before it.
 */
#include "cli/pipl_reader.h"

#include <algorithm>
#include <cstdio>

namespace quivera {

namespace {

constexpr std::size_t kListHeaderSize = 10;      // word 1, list version, property count
constexpr std::size_t kPropertyHeaderSize = 16;  // vendor, key, id, length
constexpr std::uint32_t kVendor = FourCharCode("8BIM");
constexpr std::uint32_t kEffectKind = FourCharCode("eFKT");

// Low byte first; callers guarantee that two bytes can be read.
std::uint16_t ReadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::string Number(std::uint64_t value) {
    return std::to_string(value);
}

// Names a property by its 1-based position and its key for messages, e.g. index 0 of 3 with key
// 'kind' gives "property 1 of 3 ('kind')".
std::string PropertyName(std::size_t index, std::size_t count, std::uint32_t key) {
    return "property " + Number(index + 1) + " of " + Number(count) + " (" + FourCharText(key) +
           ")";
}

// The first property of vendor '8BIM' with this key wins; later duplicates and other vendors'
// properties are never seen.
const PiplProperty* Find(const std::vector<PiplProperty>& properties, std::uint32_t key) {
    for (const PiplProperty& p : properties)
        if (p.vendor == kVendor && p.key == key) return &p;
    return nullptr;
}

// A length byte, then that many characters.
bool PascalString(const PiplProperty& p, std::string& text) {
    // The length byte counts only the characters: data {3,'a','b','c'} passes (3 + 1 = 4 bytes),
    // anything after them is ignored, and a length byte of 5 with 4 bytes of data is malformed.
    if (p.data.empty() || std::size_t{p.data[0]} + 1 > p.data.size()) return false;
    text.assign(p.data.begin() + 1, p.data.begin() + 1 + p.data[0]);
    return true;
}

// Characters up to a terminating zero inside the data.
bool CString(const PiplProperty& p, std::string& text) {
    // Characters after the first zero are ignored; data without any zero is malformed rather than
    // read to its end.
    const auto end = std::find(p.data.begin(), p.data.end(), std::uint8_t{0});
    if (end == p.data.end()) return false;
    text.assign(p.data.begin(), end);
    return true;
}

bool Long(const PiplProperty& p, std::uint32_t& value) {
    // Exactly four bytes, no more and no less, so callers treat a word stored with other data as
    // absent.
    if (p.data.size() != 4) return false;
    value = ReadU32(p.data.data());
    return true;
}

}  // namespace

std::string FourCharText(std::uint32_t code) {
    std::string text = "'";
    // Takes the high byte first, which is the first character, so FourCharCode("kind") turns back
    // into "'kind'".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>(code >> shift & 0xFF);
        // One unprintable byte turns the whole code into a hex number, e.g. 1 gives "0x00000001",
        // so messages carry no control characters.
        if (c < 0x20 || c > 0x7E) {
            char number[16];
            std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(code));
            return number;
        }
        text += c;
    }
    return text + "'";
}

PiplReadResult ReadPipl(const std::uint8_t* bytes, std::size_t size) {
    PiplReadResult result;
    // A null pointer is reported as zero bytes, whatever `size` says.
    if (!bytes || size < kListHeaderSize) {
        result.error = "the property list has " + Number(bytes ? size : 0) +
                       " bytes, fewer than its 10-byte header";
        return result;
    }
    const std::uint16_t first = ReadU16(bytes);
    if (first != 1) {
        result.error = "the property list starts with the word " + Number(first) +
                       ", not 1: it is not in the host's format";
        return result;
    }
    // Read at offset 2, right after the 16-bit word; the count follows at offset 6, completing the
    // 10-byte header.
    const std::uint32_t version = ReadU32(bytes + 2);
    if (version != 0) {
        result.error =
            "the property list has version " + Number(version) + "; the host reads version 0";
        return result;
    }
    const std::uint32_t count = ReadU32(bytes + 6);
    // Every property takes at least its header: a count beyond that is a lie, found before
    // anything is allocated for it.
    const std::size_t room = (size - kListHeaderSize) / kPropertyHeaderSize;
    // For example 42 bytes hold at most (42 - 10) / 16 = 2 headers, so a count of 3 is refused
    // before reserve runs.
    if (count > room) {
        result.error = "the property list claims " + Number(count) + " properties; its " +
                       Number(size) + " bytes hold at most " + Number(room);
        return result;
    }
    result.properties.reserve(count);
    std::size_t at = kListHeaderSize;
    for (std::uint32_t i = 0; i < count; ++i) {
        // `at` never exceeds `size` here, since each pass advances only over bytes already
        // checked, so this subtraction cannot wrap.
        if (size - at < kPropertyHeaderSize) {
            result.error =
                "property " + Number(i + 1) + " of " + Number(count) + " is cut off in its header";
            return result;
        }
        PiplProperty property;
        property.vendor = ReadU32(bytes + at);
        property.key = ReadU32(bytes + at + 4);
        property.id = ReadU32(bytes + at + 8);
        const std::uint32_t length = ReadU32(bytes + at + 12);
        at += kPropertyHeaderSize;
        const std::size_t left = size - at;
        if (length > left) {
            result.error = PropertyName(i, count, property.key) + " states " + Number(length) +
                           " bytes of data; " + Number(left) + " remain";
            return result;
        }
        // Data of 5 bytes takes 3 bytes of padding, data of 8 bytes none; the padding must be
        // present, even after the last property, but its values are not examined.
        const std::size_t padding = (4 - length % 4) % 4;
        if (padding > left - length) {
            result.error = PropertyName(i, count, property.key) +
                           " lacks the padding of its data to a multiple of 4 bytes";
            return result;
        }
        // Only the stated length is kept; the padding is skipped by the advance below.
        property.data.assign(bytes + at, bytes + at + length);
        at += length + padding;
        result.properties.push_back(std::move(property));
    }
    return result;
}

EffectPiplResult ReadEffectPipl(const std::uint8_t* bytes, std::size_t size,
                                std::uint32_t entryKey) {
    EffectPiplResult result;
    // The structural read comes first, so every property looked up below has already been
    // bounds-checked.
    const PiplReadResult list = ReadPipl(bytes, size);
    if (!list.ok()) {
        result.error = list.error;
        return result;
    }
    const std::vector<PiplProperty>& properties = list.properties;
    EffectPipl& effect = result.effect;

    const PiplProperty* kind = Find(properties, FourCharCode("kind"));
    std::uint32_t kindCode = 0;
    // A 'kind' that is absent and one whose data is not exactly four bytes give the same message.
    if (!kind || !Long(*kind, kindCode)) {
        result.error = "the property list states no kind of plug-in";
        return result;
    }
    if (kindCode != kEffectKind) {
        result.error = "the property list declares a plug-in of kind " + FourCharText(kindCode) +
                       ", not an effect ('eFKT')";
        return result;
    }

    const PiplProperty* name = Find(properties, FourCharCode("name"));
    // A length byte of zero counts as no name at all.
    if (!name || !PascalString(*name, effect.name) || effect.name.empty()) {
        result.error = "the property list names no effect ('name')";
        return result;
    }
    // The entry key, like every lookup here, must also come from vendor '8BIM'.
    const PiplProperty* entry = Find(properties, entryKey);
    if (!entry || !CString(*entry, effect.entryPoint) || effect.entryPoint.empty()) {
        result.error = "the property list names no entry point for this architecture (" +
                       FourCharText(entryKey) + ")";
        return result;
    }

    // References into `effect`, so the loop below stores each word straight into its field.
    struct Word {
        const char (&key)[5];
        std::uint32_t& value;
    };
    for (const Word& word : {Word{"eVER", effect.version}, Word{"eGLO", effect.outFlags},
                             Word{"eGL2", effect.outFlags2}}) {
        const PiplProperty* p = Find(properties, FourCharCode(word.key));
        if (!p || !Long(*p, word.value)) {
            result.error = "the property list states no 4-byte '" + std::string(word.key) + "'";
            return result;
        }
    }

    // Optional, but a malformed one is an error all the same.
    const PiplProperty* category = Find(properties, FourCharCode("catg"));
    // Checked only after every required property, so a list missing one of those is refused for
    // that first.
    if (category && !PascalString(*category, effect.category)) {
        result.error = "the property list's category ('catg') is malformed";
        return result;
    }
    const PiplProperty* matchName = Find(properties, FourCharCode("eMNA"));
    if (matchName && !PascalString(*matchName, effect.matchName)) {
        result.error = "the property list's match name ('eMNA') is malformed";
        return result;
    }
    // On success `error` stays empty, which is what ok() tests.
    return result;
}

}  // namespace quivera
