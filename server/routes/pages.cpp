/*
 * Builds every HTML page the service serves. Each page fills a PageParts with an escaped title and
 * description, extra head tags, extra style and a body, and render() wraps them in the shared
 * document, style sheet and footer. greeting_page adds the beating heart, drifting petals and
 * motion style, plus preview tags and a QR aside when those addresses are given; the other pages
 * use a still heart on the same card. page_addresses builds the addresses the greeting page links
 * to from a names query.
 */
#include "server/routes/pages.h"

#include "server/cards/card_drawing.h"
#include "server/policy/link_policy.h"
#include "server/routes/html.h"

namespace velmora::server {
namespace {

// The program's heart: two arcs meeting in a point below (viewBox 0 0 64 64).
constexpr std::string_view kHeartPath =
    "M32 56C8 40 2 26 6 16C10 6 26 4 32 17C38 4 54 6 58 16C62 26 56 40 32 56Z";

// Shared by every page. Written without "%" (see short_link_page).
constexpr std::string_view kStyle = R"css(
:root{color-scheme:light;--ink:#4a1626;--soft:#7a3a4c;--rose:#c2185b;--deep:#8e0e3c;
--cream:#fff8f2;--card:#fffdfb;--line:#f3cfd9}
*{box-sizing:border-box}
body{margin:0;min-height:100vh;display:flex;flex-direction:column;align-items:center;
justify-content:center;gap:1.25rem;padding:2rem 1rem;color:var(--ink);line-height:1.75;
background:var(--cream) radial-gradient(ellipse 60rem 38rem at 50vw -6rem,#ffd6e2,transparent);
font-family:"PingFang SC","Hiragino Sans GB","Microsoft YaHei","Noto Sans CJK SC",
"Source Han Sans SC","WenQuanYi Micro Hei",sans-serif;overflow-x:hidden}
.card{position:relative;z-index:1;inline-size:min(34rem,100vw - 2rem);background:var(--card);
border:1px solid var(--line);border-radius:1.75rem;padding:2.5rem 1.5rem 2.25rem;
text-align:center;box-shadow:0 1.5rem 3rem -1.5rem rgba(142,14,60,.35),
0 .25rem 1rem rgba(142,14,60,.06)}
.heart{inline-size:5.5rem;block-size:5.5rem;display:block;margin:0 auto .75rem;
filter:drop-shadow(0 .5rem .75rem rgba(214,20,72,.3))}
.petals{position:fixed;inset:0;overflow:hidden;pointer-events:none;z-index:0}
.petal{position:absolute;bottom:-3rem;fill:#e91e63;opacity:0}
.to{margin:0;font-size:1rem;letter-spacing:.3em;color:var(--soft)}
h1{margin:.25rem 0 1rem;font-size:2.25rem;line-height:1.3;font-weight:700;color:var(--deep);
font-family:"Songti SC","STSong","SimSun","Noto Serif CJK SC","Source Han Serif SC",serif;
overflow-wrap:anywhere;word-break:break-word}
.wish{margin:0 0 .5rem;font-size:1.5rem;font-weight:700;color:var(--rose);letter-spacing:.08em}
.words{margin:0 auto 1.25rem;max-inline-size:24rem;text-wrap:balance;font-size:1.0625rem;color:var(--ink)}
.motto{margin:0 auto 1.5rem;padding:.5rem 1rem;display:inline-block;border-radius:999px;
background:#fdeaf0;color:var(--deep);font-size:.95rem;letter-spacing:.05em}
.from{margin:0;font-size:1.125rem;color:var(--soft);overflow-wrap:anywhere;word-break:break-word}
.from b{color:var(--deep);font-weight:700;
font-family:"Songti SC","STSong","SimSun","Noto Serif CJK SC","Source Han Serif SC",serif}
.rule{display:block;inline-size:3rem;block-size:2px;margin:0 auto 1.25rem;border-radius:2px;
background:var(--line)}
.input{flex:1 1 auto;min-inline-size:0;margin:0 0 1rem;
padding:.75rem 1rem;border:1px solid var(--line);border-radius:.75rem;background:#fff;
color:var(--deep);font:1rem/1.4 ui-monospace,"DejaVu Sans Mono",monospace;text-align:center}
#input{display:flex;justify-content:center}
footer{position:relative;z-index:1;font-size:.875rem;color:#8a5a66;letter-spacing:.05em}
@media (min-width:40rem){.card{padding:3.25rem 3rem 3rem}h1{font-size:2.75rem}
.heart{inline-size:6.5rem;block-size:6.5rem}}
)css";

// Motion for the greeting card only; it stops under prefers-reduced-motion.
constexpr std::string_view kMotionStyle = R"css(
@media (prefers-reduced-motion:no-preference){
.beat{animation:beat 2.6s ease-in-out infinite;transform-origin:32px 32px}
.petal{animation:drift linear infinite}}
@keyframes beat{0%,28%,70%,100%{transform:scale(1)}14%,42%{transform:scale(1.08)}}
@keyframes drift{0%{transform:translateY(0) rotate(0);opacity:0}12%{opacity:.22}
85%{opacity:.16}100%{transform:translateY(-115vh) rotate(40deg);opacity:0}}
)css";

// Colours and the path go into the markup unescaped; every caller here passes constant colour
// values. The gradient runs in user space from y 4 to y 58, the heart's top and point, and the
// beat class is only animated when kMotionStyle is in the page.
std::string heart_svg(bool beating, std::string_view top, std::string_view bottom) {
  std::string svg = "<svg class=\"heart\" viewBox=\"0 0 64 64\" aria-hidden=\"true\">";
  svg += "<defs><linearGradient id=\"fill\" x1=\"0\" y1=\"4\" x2=\"0\" y2=\"58\" ";
  svg += "gradientUnits=\"userSpaceOnUse\"><stop offset=\"0\" stop-color=\"";
  svg += top;
  svg += "\"/><stop offset=\"1\" stop-color=\"";
  svg += bottom;
  svg += "\"/></linearGradient></defs><g";
  if (beating) svg += " class=\"beat\"";
  svg += "><path d=\"";
  svg += kHeartPath;
  svg +=
      "\" fill=\"url(#fill)\" stroke=\"#960a32\" stroke-width=\"2.5\" stroke-linejoin=\"round\"/>"
      "<ellipse cx=\"18.5\" cy=\"16.5\" rx=\"5.5\" ry=\"3.5\" fill=\"#fff\" fill-opacity=\".59\"/>"
      "</g></svg>";
  return svg;
}

// A few small hearts drifting up behind the card.
std::string make_petals() {
  // Each field is a CSS value placed straight into the petal's inline style.
  struct Petal {
    const char* left;
    const char* size;
    const char* duration;
    const char* delay;
  };
  // Negative delays start each petal partway through its drift, so some are already in flight when
  // the page loads.
  static constexpr Petal kPetals[] = {
      {"6vw", "1.25rem", "19s", "0s"},     {"18vw", ".75rem", "23s", "-9s"},
      {"33vw", "1rem", "21s", "-15s"},     {"61vw", ".875rem", "25s", "-4s"},
      {"78vw", "1.375rem", "20s", "-12s"}, {"90vw", ".75rem", "24s", "-18s"},
  };
  // The petals sit in a fixed, click-through layer behind the card and are hidden from screen
  // readers.
  std::string out = "<div class=\"petals\" aria-hidden=\"true\">";
  for (const auto& p : kPetals) {
    out += "<svg class=\"petal\" viewBox=\"0 0 64 64\" style=\"left:";
    out += p.left;
    out += ";inline-size:";
    out += p.size;
    out += ";block-size:";
    out += p.size;
    out += ";animation-duration:";
    out += p.duration;
    out += ";animation-delay:";
    out += p.delay;
    out += "\"><path d=\"";
    out += kHeartPath;
    out += "\"/></svg>";
  }
  out += "</div>";
  return out;
}

// The QR code beside the card, on wide screens only: never on a phone, nor on
// paper.
constexpr std::string_view kQrCodeStyle = R"css(
.qr{display:none}
@media screen and (min-width:70rem){.qr{display:flex;flex-direction:column;align-items:center;
position:fixed;z-index:1;right:3rem;top:calc(50vh - 8.5rem);inline-size:12rem;margin:0;
padding:1rem 1rem .75rem;background:var(--card);border:1px solid var(--line);border-radius:1.25rem;
box-shadow:0 1rem 2rem -1rem rgba(142,14,60,.3)}
.qr img{display:block;inline-size:10rem;block-size:10rem;image-rendering:pixelated}
.qr p{margin:.5rem 0 0;font-size:.875rem;line-height:1.5;color:var(--soft);text-align:center}}
@media print{.qr{display:none}}
)css";

// Title and description are inserted raw into both element text and attribute values, so callers
// must escape them first.
struct PageParts {
  std::string title;        // escaped
  std::string description;  // escaped; also the preview text
  std::string head;         // more of the head: the preview card's tags
  std::string style;        // more style
  std::string body;         // HTML
  bool motion = false;
};

// The reserve is an estimate covering the head and footer; longer pages just grow. Title and
// description each appear twice, in the page's own tags and in the Open Graph tags, and the motion
// style goes before any extra style.
std::string render(const PageParts& parts) {
  std::string page;
  page.reserve(parts.body.size() + kStyle.size() + 1024);
  // The page asks browsers to send no referrer, matching the Referrer-Policy header that
  // page_response sets.
  page +=
      "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"color-scheme\" content=\"light\">\n<meta name=\"theme-color\" "
      "content=\"#fff8f2\">\n<meta name=\"referrer\" content=\"no-referrer\">\n<title>";
  page += parts.title;
  page += "</title>\n<meta name=\"description\" content=\"";
  page += parts.description;
  page +=
      "\">\n<meta property=\"og:type\" content=\"website\">\n<meta property=\"og:title\" "
      "content=\"";
  page += parts.title;
  page += "\">\n<meta property=\"og:description\" content=\"";
  page += parts.description;
  page += "\">\n<meta property=\"og:site_name\" content=\"Velmora\">\n";
  page += parts.head;
  page += "<link rel=\"icon\" href=\"/favicon.ico\" type=\"image/svg+xml\">\n<style>";
  page += kStyle;
  // kMotionStyle defines the beat and drift animations; without it the heart and petals stay
  // still, and the petals stay at opacity 0.
  if (parts.motion) page += kMotionStyle;
  page += parts.style;
  page += "</style>\n</head>\n<body>\n";
  page += parts.body;
  page += "\n<footer>Velmora · 祝大家情人节快乐！</footer>\n</body>\n</html>\n";
  return page;
}

}  // namespace

// Page and card addresses are absolute, for link previews fetched from elsewhere; the QR address
// stays relative to this host. The names query is appended as given, so it must already be
// escaped, as names_query leaves it.
PageAddresses page_addresses(std::string_view scheme, std::string_view authority,
                             std::string_view names_query) {
  const std::string base = std::string(scheme) + "://" + std::string(authority);
  const std::string query(names_query);
  return PageAddresses{base + std::string(kGreetingPath) + "?" + query, base + "/card.png?" + query,
                       "/qr.svg?" + query};
}

// The names are escaped once and reused in the title, description, preview tags and body.
std::string greeting_page(const GreetingNames& names, const PageAddresses& addresses) {
  const std::string to = html_escape(names.loved_one);
  const std::string from = html_escape(names.sender);
  PageParts parts;
  parts.title = from + " 送给 " + to + " 的情人节祝福";
  parts.description = to + "，" + from + " 想对你说：情人节快乐！一生一世，一心一意。";
  parts.motion = true;
  const std::string page = html_escape(addresses.page);
  const std::string card = html_escape(addresses.card);
  // The preview tags, og:url among them, are written only when the card address is non-empty.
  if (!addresses.card.empty()) {
    parts.head = "<meta property=\"og:url\" content=\"" + page +
                 "\">\n<meta property=\"og:image\" content=\"" + card +
                 "\">\n<meta property=\"og:image:type\" content=\"image/png\">\n"
                 "<meta property=\"og:image:width\" content=\"" +
                 std::to_string(kCardWidth) + "\">\n<meta property=\"og:image:height\" content=\"" +
                 std::to_string(kCardHeight) + "\">\n<meta property=\"og:image:alt\" content=\"" +
                 from + " 送给 " + to +
                 " 的情人节贺卡\">\n<meta name=\"twitter:card\" content=\"summary_large_image\">\n";
  }
  // The petals and heart do not depend on the names, so they are built once per process.
  static const std::string petals = make_petals();
  static const std::string heart = heart_svg(true, "#ff78aa", "#d61448");
  parts.body = petals;
  // The card is marked up as a schema.org CreativeWork, with its name, description and image as
  // item properties.
  parts.body += "\n<main class=\"card\" itemscope itemtype=\"https://schema.org/CreativeWork\">\n";
  // parts.title and parts.description are already escaped, so they go into these attributes as
  // they are.
  parts.body += "<meta itemprop=\"name\" content=\"" + parts.title + "\">\n";
  parts.body += "<meta itemprop=\"description\" content=\"" + parts.description + "\">\n";
  if (!addresses.card.empty()) parts.body += "<link itemprop=\"image\" href=\"" + card + "\">\n";
  parts.body += heart;
  parts.body += "\n<p class=\"to\">亲爱的</p>\n<h1>";
  parts.body += to;
  parts.body +=
      "</h1>\n<p class=\"wish\">情人节快乐！</p>\n"
      "<p class=\"words\">遇见你，是我最好的运气。<br>愿我们一生一世，一心一意，<br>"
      "把每一个平凡的日子，<br>都过成温柔的节日。</p>\n"
      "<p class=\"motto\">爱是理解的别名。</p>\n<span class=\"rule\"></span>\n"
      "<p class=\"from\">永远爱你的 <b>";
  parts.body += from;
  parts.body += "</b></p>\n</main>";
  // The QR aside and its style come only with a QR address; the style hides it on narrow screens
  // and in print.
  if (!addresses.qr_code.empty()) {
    parts.style = kQrCodeStyle;
    parts.body += "\n<aside class=\"qr\"><img src=\"" + html_escape(addresses.qr_code) +
                  "\" width=\"160\" height=\"160\" alt=\"这张贺卡的二维码\">"
                  "<p>用手机扫一扫，<br>把这张贺卡带走</p></aside>";
  }
  return render(parts);
}

// Uses a still heart in muted colours, with no motion and no preview tags.
std::string incomplete_link_page() {
  PageParts parts;
  parts.title = "这个祝福链接不完整";
  parts.description = "链接里少了名字，祝福没能送到。";
  parts.body = "<main class=\"card\">\n";
  parts.body += heart_svg(false, "#f4c2d2", "#d98aa3");
  parts.body +=
      "\n<h1>这个链接不完整</h1>\n"
      "<p class=\"words\">链接里少了名字，祝福没能送到。<br>"
      "请让发送的人重新生成链接，并完整地复制给你。</p>\n"
      "<p class=\"motto\">爱是理解的别名。</p>\n</main>";
  return render(parts);
}

// The short link is escaped and placed between kLeftMarker and kRightMarker.
std::string short_link_page(std::string_view short_link) {
  PageParts parts;
  parts.title = "短链接已生成";
  parts.description = "把这个短链接发给你爱的人。";
  parts.body = "<main class=\"card\">\n";
  // Uses the same colours as the greeting heart, without the beat.
  parts.body += heart_svg(false, "#ff78aa", "#d61448");
  parts.body += "\n<h1>短链接已生成</h1>\n";
  parts.body += kLeftMarker;
  parts.body += html_escape(short_link);
  parts.body += kRightMarker;
  parts.body += "\n<p class=\"words\">把它发给你爱的人吧。</p>\n</main>";
  return render(parts);
}

// Server-side statuses all read as the 503 message. A status with no entry, such as 418, falls
// back to the first entry's 400 words, while the response keeps its own status.
std::string message_page(int status) {
  struct Message {
    int status;
    const char* title;
    const char* words;
  };
  static constexpr Message kMessages[] = {
      {400, "请求有误", "这次发来的内容无法识别，请检查后再试。"},
      {403, "不能缩短这个链接", "本服务只为本站的情人节祝福页面生成短链接。"},
      {404, "找不到这个页面", "链接可能输错了，或者已经失效。请向发送的人确认链接是否完整。"},
      {405, "不支持这种请求方式", "请直接在浏览器中打开链接。"},
      {410, "这张贺卡已被删除", "这张贺卡已应要求收回，链接不再通向它。"},
      {413, "内容太长", "发来的内容超过了本服务接受的长度。"},
      {415, "内容格式不对", "请以表单的形式提交要缩短的链接。"},
      {429, "请求太频繁", "请稍等片刻再试。"},
      {431, "请求头太长", "请求头超过了本服务接受的长度。"},
      {503, "服务暂时不可用", "请稍后再试。"},
  };
  const Message* message = &kMessages[0];
  const int shown = status >= 500 ? 503 : status;  // every server-side fault reads as 503
  // The scan runs to the end, so if a status were listed twice the later entry would win.
  for (const auto& m : kMessages) {
    if (m.status == shown) message = &m;
  }
  PageParts parts;
  parts.title = message->title;
  parts.description = message->words;
  parts.body = "<main class=\"card\">\n";
  // Status pages share the muted heart of the incomplete-link page.
  parts.body += heart_svg(false, "#f4c2d2", "#d98aa3");
  parts.body += "\n<h1>";
  parts.body += message->title;
  parts.body += "</h1>\n<p class=\"words\">";
  parts.body += message->words;
  parts.body += "</p>\n</main>";
  return render(parts);
}

}  // namespace velmora::server
