// The program's own texts that its logic shows (code page 936).
#pragma once

namespace velmora::texts {

// 信息：  the title of every message box
inline const char* const kMessageTitle = "\xD0\xC5\xCF\xA2\xA3\xBA";
// 请输入双方名字在点击。
inline const char* const kNamesMissing =
    "\xC7\xEB\xCA\xE4\xC8\xEB\xCB\xAB\xB7\xBD\xC3\xFB\xD7\xD6\xD4\xDA\xB5\xE3\xBB\xF7\xA1\xA3";
// 短地址生成失败，已使用原网址。
inline const char* const kShortLinkFailed =
    "\xB6\xCC\xB5\xD8\xD6\xB7\xC9\xFA\xB3\xC9\xCA\xA7\xB0\xDC\xA3\xAC\xD2\xD1\xCA\xB9\xD3\xC3\xD4"
    "\xAD\xCD\xF8\xD6\xB7\xA1\xA3";
// 复制成功
inline const char* const kCopied = "\xB8\xB4\xD6\xC6\xB3\xC9\xB9\xA6";

}  // namespace velmora::texts
