/*
 * Converts between the toolkit's UTF-8 strings and the UTF-16 strings Windows takes. Each
 * direction makes two calls: the first learns the output length, the second fills a buffer of
 * exactly that size.
 */
#include "installer/toolkit/ov_text.h"

#include <windows.h>

namespace quivera {

std::wstring OvToUtf16(const std::string& utf8) {
    // An empty input returns at once, because the conversion call fails on a zero length.
    if (utf8.empty()) return {};
    const int length = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), n);
    return out;
}

std::string OvToUtf8(const std::wstring& utf16) {
    if (utf16.empty()) return {};
    const int length = static_cast<int>(utf16.size());
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace quivera
