// UTF-8 <-> UTF-16 at the Windows boundary.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>

namespace quivera {

inline std::wstring Utf8ToWide(const std::string& s) {
    // An empty input returns early: a zero length would make the conversion call fail and report
    // 0.
    if (s.empty()) return {};
    // The first call, with no output buffer, only counts characters; the length is given, so no
    // terminator is counted.
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

// The same two calls in the other direction: measure first, then convert into a string of that
// size.
inline std::string WideToUtf8(const std::wstring& s) {
    if (s.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}
}  // namespace quivera

#endif
