// The user32 front end's clipboard and event pump, under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "adapters/win32/win32_event_pump.h"
#include "adapters/win32/win32_front_end.h"
#include "support/gbk.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the clipboard holds in `format`, as raw bytes.
std::string clipboard_bytes(UINT format) {
  std::string bytes;
  if (!OpenClipboard(nullptr)) return bytes;
  if (HANDLE data = GetClipboardData(format)) {
    if (const void* locked = GlobalLock(data)) {
      bytes.assign(static_cast<const char*>(locked), GlobalSize(data));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return bytes;
}

// The link goes on the clipboard as the text's own code-page-936 bytes, as
// UTF-16 for Unicode readers, and marked Chinese (PRC), whatever the system's
// code page is.
TEST(Win32Clipboard, TheLinkAsCodePage936AndAsUnicode) {
  win32::Win32FrontEnd front_end;
  const Text link = testing::gbk("http://x/链接");
  ASSERT_TRUE(front_end.set_clipboard_text(link));

  const std::string text = clipboard_bytes(CF_TEXT);
  EXPECT_EQ(text.substr(0, text.find('\0')), link.str());
  const std::string unicode = clipboard_bytes(CF_UNICODETEXT);
  const std::wstring wide(reinterpret_cast<const wchar_t*>(unicode.data()),
                          unicode.size() / sizeof(wchar_t));
  EXPECT_EQ(wide.substr(0, wide.find(L'\0')), L"http://x/\x94FE\x63A5");
  const std::string locale = clipboard_bytes(CF_LOCALE);
  ASSERT_GE(locale.size(), sizeof(LCID));
  LCID lcid = 0;
  std::memcpy(&lcid, locale.data(), sizeof lcid);
  EXPECT_EQ(LANGIDFROMLCID(lcid), MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
}

// The wait ends at its deadline, at a wake from another thread, or when
// input for the window thread arrives (also input already waiting), and never
// waits for a full time-out again.
TEST(Win32EventPump, TheWaitEndsAtTheDeadlineAWakeOrInput) {
  win32::Win32EventPump pump;

  auto start = Clock::now();
  pump.wait_for_input(start + 150ms);
  EXPECT_GE(Clock::now() - start, 140ms);

  start = Clock::now();
  std::thread waker([&pump] {
    std::this_thread::sleep_for(50ms);
    pump.wake();
  });
  pump.wait_for_input(start + 30s);
  waker.join();
  EXPECT_LT(Clock::now() - start, 10s);

  // A message posted before the wait: it ends the wait and is dispatched.
  PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
  start = Clock::now();
  pump.wait_for_input(start + 30s);
  EXPECT_LT(Clock::now() - start, 10s);
  MSG left;
  EXPECT_FALSE(PeekMessageW(&left, nullptr, WM_USER, WM_USER, PM_NOREMOVE));

  // A deadline already past: no wait at all.
  start = Clock::now();
  pump.wait_for_input(start - 1s);
  EXPECT_LT(Clock::now() - start, 10s);
}

}  // namespace
}  // namespace velmora
