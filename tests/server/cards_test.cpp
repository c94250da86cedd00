// The preview card, its cache and the QR code, without a socket: the card read
// back as a PNG and with OCR (tesseract), the QR code read back with zbarimg.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/cards/card_cache.h"
#include "server/cards/card_drawing.h"
#include "server/cards/qr_code.h"

namespace velmora::server {
namespace {

// A folder of its own for the files a test hands to a command.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cards.XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the buffer in place; on failure the path stays empty and the
    // destructor removes nothing.
    path_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
  }
  ~Scratch() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string file = path_ + "/" + name;
    // Binary mode keeps the bytes unchanged; the temporary stream is flushed and closed at the end
    // of the statement, before any command reads the file.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

 private:
  std::string path_;
};

// What the command wrote to its standard output.
std::string output_of(const std::string& command) {
  std::string out;
  // popen runs the command through the shell; if it cannot start, the output is empty.
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The text tesseract reads on the PNG, without blanks (it sets spaces between
// Chinese characters).
std::string read_with_ocr(const Scratch& scratch, const std::string& png) {
  const std::string file = scratch.write("card.png", png);
  // The path is quoted for the shell, both Chinese and English are recognised, and tesseract's
  // messages on standard error are discarded.
  std::string text = output_of("tesseract '" + file + "' stdout -l chi_sim+eng 2>/dev/null");
  // With blanks gone, "Hannah Lee" is found as "HannahLee" and split Chinese names match.
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\t'; });
  return text;
}

struct Surface {
  explicit Surface(const std::string& png) {
    std::string_view rest = png;
    // Decodes the PNG from memory: the callback hands out `length` bytes at a time from the unread
    // rest and reports a read error if fewer remain.
    surface = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
          auto* left = static_cast<std::string_view*>(closure);
          if (left->size() < length) return CAIRO_STATUS_READ_ERROR;
          std::copy_n(left->data(), length, data);
          left->remove_prefix(length);
          return CAIRO_STATUS_SUCCESS;
        },
        &rest);
  }
  ~Surface() { cairo_surface_destroy(surface); }
  bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }
  std::uint32_t pixel(int x, int y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    // The mask drops the top byte of the 32-bit pixel, so colours compare as RGB alone.
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xffffffU;
  }
  cairo_surface_t* surface;
};

TEST(Card, EveryNamePairDrawsAPngOf1200By630) {
  // Markup, emoji, a 30-character name, characters without glyphs, control characters and a lone
  // "?" must all still give a card of the fixed size.
  const GreetingNames pairs[] = {
      {"李四", "张三"},
      {"<b>&\"", "<i>王</i>&amp;"},  // markup, drawn as text
      {"王小明😀Bob", "Zoë"},
      {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十", "x"},
      {"𠀀𪚥\U0010FFFD", "\x01\n\t"},  // no glyph in any font; control characters
      {"?", "?"},
  };
  for (const auto& names : pairs) {
    const std::string png = draw_card(names);
    // The full eight-byte PNG signature.
    ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n")) << names.loved_one;
    const Surface surface(png);
    ASSERT_TRUE(surface.ok()) << names.loved_one;
    EXPECT_EQ(surface.width(), kCardWidth) << names.loved_one;
    EXPECT_EQ(surface.height(), kCardHeight) << names.loved_one;
  }
}

TEST(Card, BothNamesReadBackWithOcrAndOtherNamesDoNot) {
  const Scratch scratch;
  struct Case {
    GreetingNames names;
    const char* loved_one_read;  // as OCR gives it back, without blanks
    const char* sender_read;
  };
  const Case cases[] = {
      {{"李四", "张三"}, "李四", "张三"},
      {{"Alice", "Bob"}, "Alice", "Bob"},
      {{"王小明", "Hannah Lee"}, "王小明", "HannahLee"},
      {{"<b>&\"", "陈静"}, "<b>&\"", "陈静"},
  };
  for (const auto& c : cases) {
    const std::string text = read_with_ocr(scratch, draw_card(c.names));
    EXPECT_NE(text.find(c.loved_one_read), std::string::npos) << text;
    EXPECT_NE(text.find(c.sender_read), std::string::npos) << text;
    EXPECT_NE(text.find("情人节快乐"), std::string::npos) << text;
  }
  const std::string other = read_with_ocr(scratch, draw_card({"赵六", "钱七"}));
  for (const char* name : {"李四", "张三", "Alice", "王小明"}) {
    EXPECT_EQ(other.find(name), std::string::npos) << other;
  }
}

TEST(Card, ALongNameIsShrunkAndCutInsideTheCard) {
  // 90 'W'.
  const std::string long_name(30 * 3, 'W');  // far wider than the card at any size
  const Scratch scratch;
  for (const GreetingNames& names :
       {GreetingNames{long_name, "x"}, GreetingNames{"x", long_name},
        GreetingNames{"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十", "x"}}) {
    const std::string png = draw_card(names);
    const Surface surface(png);
    ASSERT_TRUE(surface.ok());
    // The card's right margin, right of the text column, stays empty.
    const std::uint32_t white = surface.pixel(1145, 300);
    // A strip from x 1136 to 1149 and y 60 to 569 must hold only that colour.
    for (int y = 60; y < kCardHeight - 60; ++y) {
      for (int x = 1136; x < 1150; ++x) {
        ASSERT_EQ(surface.pixel(x, y), white) << "drawn at " << x << "," << y;
      }
    }
  }
  // The ellipsis is there: the name is cut, not left out.
  const std::string text =
      read_with_ocr(scratch, draw_card({"ABCDEFGHIJKLMNOPQRSTUVWXYZABCD", "x"}));
  EXPECT_NE(text.find("ABCDEFGH"), std::string::npos) << text;
  EXPECT_NE(text.find("…"), std::string::npos) << text;
  EXPECT_EQ(text.find("WXYZ"), std::string::npos) << text;
}

TEST(CardCache, ACardIsDrawnOnceHoweverManyAskAtOnce) {
  CardCache cache;
  std::atomic<int> draws{0};
  const auto draw = [&] {
    ++draws;
    // The 50 ms draw keeps the first draw running while the other 15 threads ask for the same key.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::string("png");
  };
  std::vector<std::thread> askers;
  std::vector<std::shared_ptr<const Card>> got(16);
  for (std::size_t i = 0; i < got.size(); ++i) {
    askers.emplace_back([&, i] { got[i] = cache.get("a", draw); });
  }
  for (auto& asker : askers) asker.join();
  EXPECT_EQ(draws.load(), 1);
  EXPECT_EQ(cache.drawn(), 1U);
  for (const auto& card : got) {
    ASSERT_NE(card, nullptr);
    // Every caller gets the same shared card, not a copy drawn again.
    EXPECT_EQ(card, got[0]);
  }
  EXPECT_EQ(cache.find("a"), got[0]);
  EXPECT_EQ(cache.find("b"), nullptr);
  EXPECT_FALSE(got[0]->etag.empty());
  EXPECT_NE(card_metrics(cache).find("velmora_cards_drawn_total 1\n"), std::string::npos);
}

TEST(CardCache, TheOldestCardsMakeRoomWithinTheCapacity) {
  // A capacity of 100 bytes: three 40-byte cards (120 bytes) cannot all stay, so adding c must
  // remove one.
  CardCache cache(100);
  const auto bytes = [](char c) { return [c] { return std::string(40, c); }; };
  cache.get("a", bytes('a'));
  cache.get("b", bytes('b'));
  ASSERT_NE(cache.find("a"), nullptr);  // now newer than b
  cache.get("c", bytes('c'));
  EXPECT_NE(cache.find("a"), nullptr);
  // b goes because finding a made a the more recently used of the two.
  EXPECT_EQ(cache.find("b"), nullptr);
  EXPECT_NE(cache.find("c"), nullptr);
  cache.get("huge", [] { return std::string(200, 'h'); });
  EXPECT_EQ(cache.find("huge"), nullptr) << "a card larger than the cache is not kept";
  // The oversized card was still drawn and counted: a, b, c and huge make 4.
  EXPECT_EQ(cache.drawn(), 4U);
}

TEST(CardCache, AFailedDrawingIsNotKept) {
  CardCache cache;
  EXPECT_THROW(cache.get("a", []() -> std::string { throw std::runtime_error("no"); }),
               std::runtime_error);
  // The key is drawn again after the failure, and this time the card is kept.
  EXPECT_EQ(cache.get("a", [] { return std::string("png"); })->png, "png");
}

// The SVG's modules as a PNG (the path is "Mx yhNv1h-Nz" runs), for zbarimg.
std::string svg_as_png(const std::string& svg) {
  const auto box = svg.find("viewBox=\"0 0 ");
  // atoi reads the side length after the 13-character prefix "viewBox=\"0 0 " and stops at the
  // next space.
  const int side = std::atoi(svg.c_str() + box + 13);
  // Each module becomes an 8x8 pixel square.
  constexpr int kScale = 8;
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, side * kScale, side * kScale);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  const auto path = svg.find(" d=\"");
  const char* at = svg.c_str() + path + 4;
  int x = 0;
  int y = 0;
  int run = 0;
  // Each run "Mx yhNv1h-Nz" covers N modules in one row; %*d skips the width going back, and
  // parsing stops at the first text of another form. "M3 4h2v1h-2z" fills a 16x8 rectangle at
  // pixel (24, 32).
  while (std::sscanf(at, "M%d %dh%dv1h-%*dz", &x, &y, &run) == 3) {
    cairo_rectangle(cr, x * kScale, y * kScale, run * kScale, kScale);
    // The next run starts just after this run's closing 'z'.
    at = std::strchr(at, 'z') + 1;
  }
  // One fill paints every rectangle collected above.
  cairo_fill(cr);
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(surface);
  return png;
}

TEST(QrCode, TheSvgReadsBackAsTheLink) {
  const Scratch scratch;
  for (const std::string link :
       {"http://127.0.0.1:8080/AbCdEf2",
        "https://example.test/qingrenjie/1314.asp?lx=%C0%EE%CB%C4&cl=%D5%C5%C8%FD"}) {
    const auto svg = qr_svg(link);
    ASSERT_TRUE(svg);
    EXPECT_TRUE(svg->starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\""));
    const std::string file = scratch.write("qr.png", svg_as_png(*svg));
    // --raw prints only the decoded text, followed by a newline.
    EXPECT_EQ(output_of("zbarimg -q --raw '" + file + "' 2>/dev/null"), link + "\n");
  }
  // 8000 characters exceed what the largest QR code can hold, so qr_svg gives no value.
  EXPECT_FALSE(qr_svg(std::string(8000, 'a'))) << "too long for any QR code";
}

}  // namespace
}  // namespace velmora::server
