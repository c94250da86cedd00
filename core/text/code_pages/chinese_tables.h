// The character tables of code page 936 that the conversions need, generated
// at build time (tools/make_chinese_tables.cpp) and compiled in, so that the
// program gives the same answers on every platform.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace velmora::chinese_tables {

// A double-byte code (lead byte << 8 | trail byte) and the code it maps to.
struct CodeMapping {
  std::uint16_t from;
  std::uint16_t to;
};

// Each traditional character of 936 outside GB2312 whose simplified form is
// one other double-byte character of 936; ordered by `from`.
std::span<const CodeMapping> traditional_to_simplified();

// Each double-byte character of 936 whose upper-case form is another
// double-byte character of 936; ordered by `from`.
std::span<const CodeMapping> upper_case();

}  // namespace velmora::chinese_tables
