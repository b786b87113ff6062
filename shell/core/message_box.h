#pragma once
// Style flags and modal results of the program's message boxes.

namespace qb {

// Buttons (low four bits).
inline constexpr unsigned kMbOk = 0x00;
inline constexpr unsigned kMbOkCancel = 0x01;
inline constexpr unsigned kMbAbortRetryIgnore = 0x02;
inline constexpr unsigned kMbYesNoCancel = 0x03;
inline constexpr unsigned kMbYesNo = 0x04;
inline constexpr unsigned kMbRetryCancel = 0x05;
inline constexpr unsigned kMbButtonMask = 0x0F;
// Icons.
inline constexpr unsigned kMbIconError = 0x10;
inline constexpr unsigned kMbIconQuestion = 0x20;
inline constexpr unsigned kMbIconWarning = 0x30;
inline constexpr unsigned kMbIconInformation = 0x40;
inline constexpr unsigned kMbIconMask = 0xF0;
// The second button is the default.
inline constexpr unsigned kMbDefaultButton2 = 0x100;
// On top of other windows and in front.
inline constexpr unsigned kMbTopmostForeground = 0x50000;

// The styles the program uses.
inline constexpr unsigned kStyleInformation = 0x40;
inline constexpr unsigned kStyleWarning = 0x30;
inline constexpr unsigned kStyleQuestion = 0x24;
inline constexpr unsigned kStyleQuestionNoDefault = 0x124;
inline constexpr unsigned kStyleRetryCancel = 0x35;
inline constexpr unsigned kStyleInformationTop = 0x50040;
inline constexpr unsigned kStyleOkCancelTop = 0x50041;
inline constexpr unsigned kStyleQuestionTop = 0x50024;

// Modal results.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

}  // namespace qb
