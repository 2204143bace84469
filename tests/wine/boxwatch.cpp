// boxwatch TITLE COUNT SECONDS
// Waits for COUNT top-level windows titled TITLE (message boxes of another program),
// prints each one's message, then answers it with OK, as a user would. Exits 0 when all
// COUNT were seen, 1 when the time ran out.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/message_box_watcher.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: boxwatch TITLE COUNT SECONDS\n");
        return 2;
    }
    _setmode(_fileno(stdout), _O_BINARY);
    quivera::MessageBoxWatcher watcher(argv[1]);
    const auto count = static_cast<std::size_t>(_wtoi(argv[2]));
    const auto texts = watcher.WaitFor(count, std::chrono::seconds(_wtoi(argv[3])));
    for (const std::wstring& text : texts) {
        char utf8[4096];
        const int n =
            WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
        std::printf("%s\n", n > 0 ? utf8 : "");
    }
    std::fflush(stdout);
    return texts.size() >= count ? 0 : 1;
}
