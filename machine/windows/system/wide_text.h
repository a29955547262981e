// UTF-8 (the program's strings) to UTF-16 (the Win32 W functions) and back.
#pragma once
#include <string>
#include <string_view>

namespace machine::windows {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace machine::windows
