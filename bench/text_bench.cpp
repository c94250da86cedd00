// Search, editing, line reading and code-page conversion over large texts.
//
// Every benchmark that a figure is made of runs 5 times; each figure is the
// ratio of the medians of their CPU times with the range of the pairwise
// ratios (see figures.h).
#include <malloc.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/text/code_pages/codepage.h"
#include "core/text/line_reader.h"
#include "core/text/search/search.h"
#include "figures.h"

namespace velmora {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr int kRepetitions = 5;

// Mixed text: ASCII words and GBK characters, in lines ended by CR LF.
const std::string kMixedLine =
    "Set-Cookie: id=\xD6\xD0\xCE\xC4 \xA1\xA1path=/ \xC7\xE9\xC8\xCB\xBD\xDA Value\r\n";

std::string mixed_text(std::size_t bytes) {
  std::string s;
  s.reserve(bytes + kMixedLine.size());
  while (s.size() < bytes) s += kMixedLine;
  s.resize(bytes);
  return s;
}

// Chinese text only (GBK).
std::string chinese_text(std::size_t bytes) {
  static const std::string piece = "\xC7\xE9\xC8\xCB\xBD\xDA\xBF\xEC\xC0\xD6\xD6\xD0\xCE\xC4";
  std::string s;
  while (s.size() < bytes) s += piece;
  s.resize(bytes - bytes % 2);
  return s;
}

// --- Searching ---------------------------------------------------------------

// Two haystacks of 16 MiB with the sought text once, at a character boundary,
// 4 KiB before the end.
//
// mixed: the sought text's first byte ('n') is rare.
// dense: its first byte ('A') is everywhere: as a character, as the second byte
//   of a double-byte character (81 41), with long partial matches, and with
//   whole matches that begin on a second byte, which the character-boundary
//   check must turn down.
const std::string kMixedNeedle = "needle-\xD6\xD0-at-the-end";
const std::string kDenseNeedle = "Abc\xD6\xD0-the-end";

struct Haystack {
  Text text;
  std::string needle;
  std::size_t at = 0;  // where the sought text stands (from 0)
};

Haystack make_haystack(bool dense) {
  static const std::string dense_piece = std::string("xA\x81") + "Abc\xD6\xD0-the-enX" +
                                         " \xD6\xD0 aBC\xD6\xD0-the-e \x81" + kDenseNeedle + " ";
  Haystack h;
  h.needle = dense ? kDenseNeedle : kMixedNeedle;
  std::string s;
  std::size_t piece = 0;
  if (dense) {
    while (s.size() < 16 * kMiB) s += dense_piece;
    s.resize(16 * kMiB);
    piece = dense_piece.size();
  } else {
    s = mixed_text(16 * kMiB);
    piece = kMixedLine.size();
  }
  // At the start of a piece, after an ASCII byte: a character boundary.
  h.at = (s.size() - 4096) / piece * piece;
  s.replace(h.at, h.needle.size(), h.needle);
  h.text = Text(std::move(s));
  return h;
}

const Haystack& haystack(bool dense) {
  static const Haystack mixed = make_haystack(false);
  static const Haystack dense_one = make_haystack(true);
  return dense ? dense_one : mixed;
}

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c; }

// The baselines visit every byte-level occurrence before the one sought (the
// whole matches on second bytes of the dense haystack) and step over it, as
// find_text must; what they leave out is the character-boundary check (and,
// ignoring case, the stepping over double-byte characters).
std::size_t plain_find(const Haystack& h) {
  const std::string_view t = h.text.view();
  std::size_t from = 0;
  while (true) {
    const std::size_t hit = t.find(h.needle, from);
    if (hit == h.at || hit == std::string_view::npos) return hit;
    from = hit + 1;
  }
}

// A plain case-folding search: std::search with a folding comparison.
std::size_t plain_folding_find(const Haystack& h, const std::string& needle) {
  const std::string_view t = h.text.view();
  auto from = t.begin();
  while (true) {
    const auto hit = std::search(from, t.end(), needle.begin(), needle.end(),
                                 [](char a, char b) { return fold(a) == fold(b); });
    if (hit == t.end()) return std::string_view::npos;
    const auto at = static_cast<std::size_t>(hit - t.begin());
    if (at == h.at) return at;
    from = hit + 1;
  }
}

std::string upper_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return s;
}

// Checks once that both sides find the sought text where it stands.
bool finds_it(benchmark::State& state, std::size_t found, const Haystack& h) {
  if (found == h.at) return true;
  state.SkipWithError("the search did not find the sought text where it stands");
  return false;
}

template <bool Dense>
void BM_FindText(benchmark::State& state) {
  const Haystack& h = haystack(Dense);
  const Text needle(h.needle);
  if (!finds_it(state, static_cast<std::size_t>(find_text(h.text, needle) - 1), h)) return;
  for (auto _ : state) benchmark::DoNotOptimize(find_text(h.text, needle));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(h.text.size()));
}

template <bool Dense>
void BM_StringViewFind(benchmark::State& state) {
  const Haystack& h = haystack(Dense);
  if (!finds_it(state, plain_find(h), h)) return;
  for (auto _ : state) benchmark::DoNotOptimize(plain_find(h));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(h.text.size()));
}

template <bool Dense>
void BM_FindTextIgnoringCase(benchmark::State& state) {
  const Haystack& h = haystack(Dense);
  const Text needle(upper_ascii(h.needle));
  if (!finds_it(state, static_cast<std::size_t>(find_text(h.text, needle, 1, true) - 1), h)) return;
  for (auto _ : state) benchmark::DoNotOptimize(find_text(h.text, needle, 1, true));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(h.text.size()));
}

template <bool Dense>
void BM_FoldingSearch(benchmark::State& state) {
  const Haystack& h = haystack(Dense);
  const std::string needle = upper_ascii(h.needle);
  if (!finds_it(state, plain_folding_find(h, needle), h)) return;
  for (auto _ : state) benchmark::DoNotOptimize(plain_folding_find(h, needle));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(h.text.size()));
}

#define VELMORA_SEARCH_BENCH(fn, dense, name) \
  BENCHMARK(fn<dense>)->Name(name)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)
VELMORA_SEARCH_BENCH(BM_FindText, false, "BM_FindText/mixed");
VELMORA_SEARCH_BENCH(BM_StringViewFind, false, "BM_StringViewFind/mixed");
VELMORA_SEARCH_BENCH(BM_FindText, true, "BM_FindText/dense");
VELMORA_SEARCH_BENCH(BM_StringViewFind, true, "BM_StringViewFind/dense");
VELMORA_SEARCH_BENCH(BM_FindTextIgnoringCase, false, "BM_FindTextIgnoringCase/mixed");
VELMORA_SEARCH_BENCH(BM_FoldingSearch, false, "BM_FoldingSearch/mixed");
VELMORA_SEARCH_BENCH(BM_FindTextIgnoringCase, true, "BM_FindTextIgnoringCase/dense");
VELMORA_SEARCH_BENCH(BM_FoldingSearch, true, "BM_FoldingSearch/dense");

// --- Growth with size ----------------------------------------------------------

// glibc maps every block of 32 MiB and more afresh from the system (and gives
// it back on free), while smaller ones come from the heap and are reused: a
// 32 MiB result paid page faults on every call that a 16 MiB one did not, and
// the doubling figures measured the allocator. While these benchmarks run, all
// blocks come from the heap (M_MMAP_MAX 0) and freed memory is kept (a high
// M_TRIM_THRESHOLD), so that after the first iteration every size reuses
// memory it already touched, and the figures measure the routines.
class HeapOnlyAllocation {
 public:
  HeapOnlyAllocation() {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
  }
  ~HeapOnlyAllocation() {
    mallopt(M_MMAP_MAX, 65536);             // glibc's default
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);  // glibc's default
  }
  HeapOnlyAllocation(const HeapOnlyAllocation&) = delete;
  HeapOnlyAllocation& operator=(const HeapOnlyAllocation&) = delete;
};

std::size_t size_of(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0)) * kMiB;
}

void BM_ReplaceSubtext(benchmark::State& state) {
  const HeapOnlyAllocation heap;
  const Text t(mixed_text(size_of(state)));
  for (auto _ : state)
    benchmark::DoNotOptimize(replace_subtext(t, "id=", Text("ID=="), 1, -1, true));
}

void BM_TrimBoth(benchmark::State& state) {
  const HeapOnlyAllocation heap;
  const std::string blanks(1024, ' ');
  const Text t(blanks + mixed_text(size_of(state)) + blanks);
  for (auto _ : state) benchmark::DoNotOptimize(trim_both(t));
}

void BM_ToLower(benchmark::State& state) {
  const HeapOnlyAllocation heap;
  const Text t(mixed_text(size_of(state)));
  for (auto _ : state) benchmark::DoNotOptimize(to_lower(t));
}

void BM_ReadLineLoop(benchmark::State& state) {
  const HeapOnlyAllocation heap;
  const std::string bytes = mixed_text(size_of(state));
  for (auto _ : state) {
    TextStream stream(bytes);
    std::size_t lines = 0;
    while (!stream.at_end()) {
      benchmark::DoNotOptimize(read_line(stream));
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
}

#define VELMORA_GROWTH_BENCH(fn) \
  BENCHMARK(fn)->Arg(16)->Arg(32)->Arg(64)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)
VELMORA_GROWTH_BENCH(BM_ReplaceSubtext);
VELMORA_GROWTH_BENCH(BM_TrimBoth);
VELMORA_GROWTH_BENCH(BM_ToLower);
VELMORA_GROWTH_BENCH(BM_ReadLineLoop);

// --- Conversion ------------------------------------------------------------------

// One direct ICU call, as little as a conversion can cost: ucnv_convert into
// an output buffer that is allocated but not filled (only the pages written
// are ever touched), as large as the direction can need: 3 bytes for each
// input byte from GBK to UTF-8 (the single byte 80 is the euro sign, 3 bytes
// in UTF-8), 1 from UTF-8 to GBK.
struct Converted {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::string_view view() const { return {bytes.get(), size}; }
};

Converted direct_icu(const char* to, const char* from, std::string_view in, std::size_t room) {
  Converted out;
  out.bytes.reset(new char[room + 1]);
  UErrorCode error = U_ZERO_ERROR;
  const int32_t n = ucnv_convert(to, from, out.bytes.get(), static_cast<int32_t>(room + 1),
                                 in.data(), static_cast<int32_t>(in.size()), &error);
  out.size = U_SUCCESS(error) ? static_cast<std::size_t>(n) : 0;
  return out;
}

const Text& gbk_16mib() {
  static const Text t(chinese_text(16 * kMiB));
  return t;
}

const Text& utf8_24mib() {
  static const Text t = to_utf8(gbk_16mib());
  return t;
}

void BM_ToUtf8(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(to_utf8(gbk_16mib()));
}

void BM_DirectIcuGbkToUtf8(benchmark::State& state) {
  const std::string_view in = gbk_16mib().view();
  if (direct_icu("UTF-8", "windows-936-2000", in, 3 * in.size()).view() != utf8_24mib().view()) {
    state.SkipWithError("the direct conversion differs from to_utf8");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(direct_icu("UTF-8", "windows-936-2000", in, 3 * in.size()));
  }
}

void BM_Utf8ToSystem(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(utf8_to_system(utf8_24mib()));
}

void BM_DirectIcuUtf8ToGbk(benchmark::State& state) {
  const std::string_view in = utf8_24mib().view();
  if (direct_icu("windows-936-2000", "UTF-8", in, in.size()).view() != gbk_16mib().view()) {
    state.SkipWithError("the direct conversion differs from utf8_to_system");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(direct_icu("windows-936-2000", "UTF-8", in, in.size()));
  }
}

#define VELMORA_CONVERSION_BENCH(fn) \
  BENCHMARK(fn)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)
VELMORA_CONVERSION_BENCH(BM_ToUtf8);
VELMORA_CONVERSION_BENCH(BM_DirectIcuGbkToUtf8);
VELMORA_CONVERSION_BENCH(BM_Utf8ToSystem);
VELMORA_CONVERSION_BENCH(BM_DirectIcuUtf8ToGbk);

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  return velmora::bench::run_benchmarks(
      argc, argv,
      [](const velmora::bench::FigureReporter& r) {
        r.ratio("find_text / string_view::find, 16 MiB, first byte rare", "BM_FindText/mixed",
                "BM_StringViewFind/mixed", "<= 3");
        r.ratio("find_text / string_view::find, 16 MiB, first byte everywhere", "BM_FindText/dense",
                "BM_StringViewFind/dense", "<= 3");
        r.ratio("find_text ignoring case / folding search, first byte rare",
                "BM_FindTextIgnoringCase/mixed", "BM_FoldingSearch/mixed", "<= 3");
        r.ratio("find_text ignoring case / folding search, first byte everywhere",
                "BM_FindTextIgnoringCase/dense", "BM_FoldingSearch/dense", "<= 3");
        r.ratio("find_text ignoring case / exact, first byte everywhere",
                "BM_FindTextIgnoringCase/dense", "BM_FindText/dense", "(for reference)");
        r.ratio("replace_subtext 32 MiB / 16 MiB", "BM_ReplaceSubtext/32", "BM_ReplaceSubtext/16",
                "<= 2.5");
        r.ratio("replace_subtext 64 MiB / 32 MiB", "BM_ReplaceSubtext/64", "BM_ReplaceSubtext/32",
                "<= 2.5");
        r.ratio("trim_both 32 MiB / 16 MiB", "BM_TrimBoth/32", "BM_TrimBoth/16", "<= 2.5");
        r.ratio("trim_both 64 MiB / 32 MiB", "BM_TrimBoth/64", "BM_TrimBoth/32", "<= 2.5");
        r.ratio("to_lower 32 MiB / 16 MiB", "BM_ToLower/32", "BM_ToLower/16", "<= 2.5");
        r.ratio("to_lower 64 MiB / 32 MiB", "BM_ToLower/64", "BM_ToLower/32", "<= 2.5");
        r.ratio("read_line loop 32 MiB / 16 MiB", "BM_ReadLineLoop/32", "BM_ReadLineLoop/16",
                "<= 2.5");
        r.ratio("read_line loop 64 MiB / 32 MiB", "BM_ReadLineLoop/64", "BM_ReadLineLoop/32",
                "<= 2.5");
        r.ratio("to_utf8 / one direct ICU call, 16 MiB", "BM_ToUtf8", "BM_DirectIcuGbkToUtf8",
                "<= 1.15");
        r.ratio("utf8_to_system / one direct ICU call, 16 MiB of GBK", "BM_Utf8ToSystem",
                "BM_DirectIcuUtf8ToGbk", "<= 1.15");
      },
      velmora::bench::Clock::kCpu);
}
