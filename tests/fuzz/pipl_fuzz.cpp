// The property-list reader our host runs on a module before any of its code: the bytes come
// from a file anyone may hand us. Whatever it reads must lie inside those bytes, and what
// it accepts as an effect must have every property the host needs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cli/pipl_reader.h"

namespace quivera {

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "pipl_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const PiplReadResult list = ReadPipl(data, size);
    if (list.ok()) {
        // Every property takes 16 bytes of header and its data from the input.
        std::size_t bytes = 10;
        for (const PiplProperty& p : list.properties) bytes += 16 + p.data.size();
        if (bytes > size) Fail("properties hold more bytes than the list");
    } else if (list.error.empty()) {
        Fail("refused without a reason");
    }
    for (const std::uint32_t key : {kPiplEntryWin64, kPiplEntryWin32}) {
        const EffectPiplResult effect = ReadEffectPipl(data, size, key);
        if (effect.ok() &&
            (!list.ok() || effect.effect.name.empty() || effect.effect.entryPoint.empty()))
            Fail("an effect accepted without a whole list, a name or an entry point");
        if (!effect.ok() && effect.error.empty()) Fail("an effect refused without a reason");
        (void)FourCharText(key);
    }
    return 0;
}

}  // namespace quivera
