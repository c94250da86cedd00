#include "core/text/code_pages/gbk_pairs.h"

#include <span>
#include <vector>

#include "core/text/code_pages/chinese_tables.h"

namespace velmora {
namespace {

// The table index of a double-byte code (lead byte 0x80 or above).
std::size_t pair_index(std::uint16_t code) { return code - 0x8000U; }

// Built once from the generated tables: for each double-byte code of 936, its
// simplified form and its upper-case form (the code itself where there is
// none), so that a look-up is one index.
struct PairTables {
  std::vector<std::uint16_t> simplified;
  std::vector<std::uint16_t> upper;
};

std::vector<std::uint16_t> dense(std::span<const chinese_tables::CodeMapping> mappings) {
  std::vector<std::uint16_t> table(0x8000);
  for (std::uint32_t code = 0x8000; code <= 0xFFFF; ++code) {
    table[code - 0x8000] = static_cast<std::uint16_t>(code);
  }
  for (const auto& m : mappings) table[pair_index(m.from)] = m.to;
  return table;
}

const PairTables& pair_tables() {
  static const PairTables tables{dense(chinese_tables::traditional_to_simplified()),
                                 dense(chinese_tables::upper_case())};
  return tables;
}

}  // namespace

std::uint16_t gbk_upper(std::uint16_t code) {
  if (code < 0x8000) return code;
  return pair_tables().upper[pair_index(code)];
}

std::uint16_t gbk_simplified(std::uint16_t code) {
  if (code < 0x8000) return code;
  return pair_tables().simplified[pair_index(code)];
}

}  // namespace velmora
