// Text helpers of the update exchanges: UTF-8 conversion, separators and the
// version text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 0, or 8019 (logged) with `out` unchanged when the text does not convert.
int32_t Utf8ToWide(const std::string& text, std::wstring& out);
int32_t WideToUtf8(const std::wstring& text, std::string& out);

std::wstring SlashesToBackslashes(const std::wstring& path);
std::wstring BackslashesToSlashes(const std::wstring& path);

// "2.1.0.15"; empty for an empty version.
std::wstring VersionToText(const std::vector<uint32_t>& version);
