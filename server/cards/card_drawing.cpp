#include "server/cards/card_drawing.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "server/cards/png_writer.h"

namespace velmora::server {
namespace {

// The page's colours.
struct Colour {
  double r, g, b;
};
constexpr Colour kCream{1.0, 0.973, 0.949};          // #fff8f2
constexpr Colour kBlush{1.0, 0.839, 0.886};          // #ffd6e2
constexpr Colour kCardWhite{1.0, 0.992, 0.984};      // #fffdfb
constexpr Colour kLine{0.953, 0.812, 0.851};         // #f3cfd9
constexpr Colour kInk{0.290, 0.086, 0.149};          // #4a1626
constexpr Colour kSoft{0.478, 0.227, 0.298};         // #7a3a4c
constexpr Colour kRose{0.761, 0.094, 0.357};         // #c2185b
constexpr Colour kDeep{0.557, 0.055, 0.235};         // #8e0e3c
constexpr Colour kHeartTop{1.0, 0.471, 0.667};       // #ff78aa
constexpr Colour kHeartBottom{0.839, 0.078, 0.282};  // #d61448
constexpr Colour kHeartEdge{0.588, 0.039, 0.196};    // #960a32

constexpr std::string_view kSans = "Noto Sans CJK SC, WenQuanYi Micro Hei, sans-serif";
constexpr std::string_view kSerif =
    "Noto Serif CJK SC, Noto Sans CJK SC, WenQuanYi Micro Hei, serif";

// The scheduling priority of the threads that draw.
constexpr int kDrawingNice = 10;

// The text column, right of the heart.
constexpr double kTextLeft = 470;
constexpr double kTextWidth = 660;

void set_colour(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

void rounded_rectangle(cairo_t* cr, double x, double y, double w, double h, double radius) {
  constexpr double kQuarter = 1.5707963267948966;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -kQuarter, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, kQuarter);
  cairo_arc(cr, x + radius, y + h - radius, radius, kQuarter, 2 * kQuarter);
  cairo_arc(cr, x + radius, y + radius, radius, 2 * kQuarter, 3 * kQuarter);
  cairo_close_path(cr);
}

// The program's heart (viewBox 0 0 64 64), as on the page.
void heart(cairo_t* cr, double x, double y, double size) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, size / 64, size / 64);
  cairo_move_to(cr, 32, 56);
  cairo_curve_to(cr, 8, 40, 2, 26, 6, 16);
  cairo_curve_to(cr, 10, 6, 26, 4, 32, 17);
  cairo_curve_to(cr, 38, 4, 54, 6, 58, 16);
  cairo_curve_to(cr, 62, 26, 56, 40, 32, 56);
  cairo_close_path(cr);
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, 4, 0, 58);
  cairo_pattern_add_color_stop_rgb(fill, 0, kHeartTop.r, kHeartTop.g, kHeartTop.b);
  cairo_pattern_add_color_stop_rgb(fill, 1, kHeartBottom.r, kHeartBottom.g, kHeartBottom.b);
  cairo_set_source(cr, fill);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(fill);
  set_colour(cr, kHeartEdge);
  cairo_set_line_width(cr, 2.5);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  cairo_save(cr);
  cairo_translate(cr, 18.5, 16.5);
  cairo_scale(cr, 5.5, 3.5);
  cairo_arc(cr, 0, 0, 1, 0, 6.283185307179586);
  cairo_restore(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.59);
  cairo_fill(cr);
  cairo_restore(cr);
}

// A name as it may be drawn on one line: control characters (a line break in
// a name) become spaces.
std::string one_line(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return out;
}

struct LayoutDeleter {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using Layout = std::unique_ptr<PangoLayout, LayoutDeleter>;

// One line of plain text (never markup) in the family at the size, at most
// `width` wide: set from `largest` down to `smallest` points until it fits,
// then cut with an ellipsis. Gives the layout, ready to show.
Layout line(cairo_t* cr, std::string_view text, std::string_view family, PangoWeight weight,
            double largest, double smallest, double width, PangoAlignment align) {
  Layout layout(pango_cairo_create_layout(cr));
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  pango_layout_set_alignment(layout.get(), align);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, std::string(family).c_str());
  pango_font_description_set_weight(font, weight);
  double size = largest;
  for (;;) {
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font);
    int ink_width = 0;
    pango_layout_get_pixel_size(layout.get(), &ink_width, nullptr);
    if (ink_width <= width || size <= smallest) break;
    size = std::max(smallest, size * 0.9);
  }
  pango_font_description_free(font);
  pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
  return layout;
}

// Shows the layout with its first baseline at y.
void show(cairo_t* cr, const Layout& layout, double x, double baseline, Colour colour) {
  set_colour(cr, colour);
  cairo_move_to(cr, x, baseline - pango_layout_get_baseline(layout.get()) / double{PANGO_SCALE});
  pango_cairo_show_layout(cr, layout.get());
}

// The width of the layout's text, in pixels.
int width_of(const Layout& layout) {
  int width = 0;
  pango_layout_get_pixel_size(layout.get(), &width, nullptr);
  return width;
}

void show_line(cairo_t* cr, std::string_view text, std::string_view family, PangoWeight weight,
               double size, double baseline, Colour colour) {
  const Layout layout = line(cr, text, family, weight, size, size, kTextWidth, PANGO_ALIGN_LEFT);
  show(cr, layout, kTextLeft, baseline, colour);
}

}  // namespace

std::string draw_card(const GreetingNames& names) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kCardWidth, kCardHeight);
  cairo_t* cr = cairo_create(surface);

  // The page's cream ground with its rose glow from the top.
  set_colour(cr, kCream);
  cairo_paint(cr);
  cairo_pattern_t* glow = cairo_pattern_create_radial(600, -120, 0, 600, -120, 760);
  cairo_pattern_add_color_stop_rgba(glow, 0, kBlush.r, kBlush.g, kBlush.b, 1);
  cairo_pattern_add_color_stop_rgba(glow, 1, kBlush.r, kBlush.g, kBlush.b, 0);
  cairo_set_source(cr, glow);
  cairo_paint(cr);
  cairo_pattern_destroy(glow);

  // The card, as on the page: white, a rose edge, round corners.
  rounded_rectangle(cr, 40, 40, kCardWidth - 80, kCardHeight - 80, 44);
  set_colour(cr, kCardWhite);
  cairo_fill_preserve(cr);
  set_colour(cr, kLine);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);

  heart(cr, 90, 150, 330);

  // Every line on its own baseline, whatever size a long name is set in.
  show_line(cr, "亲爱的", kSans, PANGO_WEIGHT_NORMAL, 30, 122, kSoft);
  const Layout name = line(cr, one_line(names.loved_one), kSerif, PANGO_WEIGHT_BOLD, 96, 44,
                           kTextWidth, PANGO_ALIGN_LEFT);
  show(cr, name, kTextLeft, 222, kDeep);
  show_line(cr, "情人节快乐！", kSans, PANGO_WEIGHT_BOLD, 44, 298, kRose);
  show_line(cr, "遇见你，是我最好的运气。", kSans, PANGO_WEIGHT_NORMAL, 30, 362, kInk);
  show_line(cr, "愿我们一生一世，一心一意。", kSans, PANGO_WEIGHT_NORMAL, 30, 408, kInk);

  set_colour(cr, kLine);
  cairo_rectangle(cr, kTextLeft, 440, 60, 3);
  cairo_fill(cr);

  constexpr double kSignature = 510;
  const Layout from =
      line(cr, "永远爱你的", kSans, PANGO_WEIGHT_NORMAL, 34, 34, kTextWidth, PANGO_ALIGN_LEFT);
  show(cr, from, kTextLeft, kSignature, kSoft);
  const double sender_left = kTextLeft + width_of(from) + 16;
  const Layout sender = line(cr, one_line(names.sender), kSerif, PANGO_WEIGHT_BOLD, 56, 30,
                             kTextWidth - (sender_left - kTextLeft), PANGO_ALIGN_LEFT);
  show(cr, sender, sender_left, kSignature, kDeep);

  const Layout footer = line(cr, "Velmora · 祝大家情人节快乐！", kSans, PANGO_WEIGHT_NORMAL, 22, 22,
                             kCardWidth, PANGO_ALIGN_CENTER);
  show(cr, footer, 0, kCardHeight - 14, Colour{0.541, 0.353, 0.4});

  cairo_destroy(cr);
  std::string png = png_of(surface);
  cairo_surface_destroy(surface);
  return png;
}

void yield_to_event_loops() {
  thread_local const bool lowered = [] {
    // On Linux a thread's nice value is its own; a failure leaves it as it was.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kDrawingNice) == 0;
  }();
  static_cast<void>(lowered);
}

}  // namespace velmora::server
