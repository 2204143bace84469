// Text is UTF-8 inside the toolkit and UTF-16 at every Windows or GDI+ call.
#pragma once

#include <string>

namespace quivera {

std::wstring OvToUtf16(const std::string& utf8);
std::string OvToUtf8(const std::wstring& utf16);

}  // namespace quivera
