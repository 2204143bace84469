/*
 * Entry point: hands the arguments, without the program name, to RunQuiveraRender and returns its
 * result.
 */
#include <string>
#include <vector>

#include "cli/quivera_render.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "cli/text_win.h"

int wmain(int argc, wchar_t** argv) {
    // The same bytes on every platform: no line-end translation.
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> args;
    // Windows supplies the arguments as UTF-16; each becomes UTF-8.
    for (int i = 1; i < argc; ++i) args.push_back(quivera::WideToUtf8(argv[i]));
    return quivera::RunQuiveraRender(args);
}
#else
int main(int argc, char** argv) {
    return quivera::RunQuiveraRender({argv + 1, argv + argc});
}
#endif
