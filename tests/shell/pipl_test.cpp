// The property list the host reads from the module file before it runs any code.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "module_fixture.h"
#include "text_win.h"

namespace {

struct Property {
    std::string vendor;
    std::string key;
    std::vector<std::uint8_t> data;
};

std::uint32_t U32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::vector<Property> ReadPropertyList(const std::string& modulePath) {
    HMODULE module = LoadLibraryExW(Utf8ToWide(modulePath).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    EXPECT_NE(module, nullptr);
    HRSRC found = FindResourceExW(module, L"PIPL", MAKEINTRESOURCEW(16000),
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    EXPECT_NE(found, nullptr) << "PIPL 16000 in language 1033";
    std::vector<Property> properties;
    if (!found) return properties;
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
    const DWORD size = SizeofResource(module, found);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 0) << "version word";
    const std::uint32_t count = U32(bytes + 2);
    std::size_t at = 6;
    for (std::uint32_t i = 0; i < count && at + 16 <= size; ++i) {
        Property p;
        p.vendor.assign(reinterpret_cast<const char*>(bytes + at), 4);
        p.key.assign(reinterpret_cast<const char*>(bytes + at + 4), 4);
        EXPECT_EQ(U32(bytes + at + 8), 0u) << "property id";
        const std::uint32_t length = U32(bytes + at + 12);
        p.data.assign(bytes + at + 16, bytes + at + 16 + length);
        at += 16 + (length + 3) / 4 * 4;
        properties.push_back(p);
    }
    EXPECT_EQ(at, size) << "properties fill the resource exactly";
    FreeLibrary(module);
    return properties;
}

std::vector<std::uint8_t> Pascal(const std::string& s) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(s.size())};
    for (char c : s) out.push_back(static_cast<std::uint8_t>(c));
    return out;
}
std::vector<std::uint8_t> CString(const std::string& s) {
    std::vector<std::uint8_t> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}
std::vector<std::uint8_t> Word32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}
std::vector<std::uint8_t> Version16(std::uint16_t major, std::uint16_t minor) {
    return {std::uint8_t(major), std::uint8_t(major >> 8), std::uint8_t(minor),
            std::uint8_t(minor >> 8)};
}

TEST_F(ModuleTest, PropertyListDescribesTheEffect) {
    const bool is64 = sizeof(void*) == 8;
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> expected = {
        {"kind", {'e', 'F', 'K', 'T'}},
        {"name", Pascal("Quivera")},
        {"catg", Pascal("Orvalen")},
        {is64 ? "8664" : "wx86", CString("PluginMain")},
        {"eVER", Word32(0x0008001F)},
        {"ePVR", Version16(2, 0)},
        {"eSVR", is64 ? Version16(13, 7) : Version16(12, 14)},
        {"eINF", Word32(0)},
        {"eGLO", Word32(0x02000604)},
        {"eGL2", Word32(0x1488)},
        {"eMNA", Pascal("ORVALEN Quivera")},
        {"aeFL", Word32(0)},
    };
    const auto properties = ReadPropertyList(module_.Path());
    ASSERT_EQ(properties.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(properties[i].vendor, "8BIM");
        EXPECT_EQ(properties[i].key, expected[i].first);
        EXPECT_EQ(properties[i].data, expected[i].second);
    }

    // The flag words the module announces at global setup are the ones the list states.
    ASSERT_EQ(host().GlobalSetup(), PF_Err_NONE);
    EXPECT_EQ(Word32(host().OutData().out_flags), properties[8].data);
    EXPECT_EQ(Word32(host().OutData().out_flags2), properties[9].data);
    EXPECT_EQ(Word32(host().OutData().my_version), properties[4].data);
    EXPECT_EQ(host().GlobalSetdown(), PF_Err_NONE);
}

}  // namespace
