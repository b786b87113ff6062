/*
 * Implements the command-line host: progress reports from the engine become one status line that
 * is redrawn in place on a terminal, questions become printed messages answered on stdin or by
 * preset answers, and SIGINT/SIGTERM become stop requests. Show is the only drawing path: each
 * Progress* call joins its lines into one text, passes on its fraction and file path, and then
 * polls AbortRequested. The signal handler sets file-wide sig_atomic_t flags; ProgressEnd clears
 * only the per-operation flag, so InterruptReceived and InterruptExitCode still see the signal
 * afterwards. The run meter is started either by PlanFiles or, on the fly in Show, from the
 * watched worker's queue, and ProgressEnd stops it.
 */
#include "app/cli/cli_host.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>

#include "engine/worker.h"
#include "platform/name_policy.h"
#include "platform/text.h"
#include "shell/core/message_box.h"
#include "shell/core/paths.h"

namespace qb::cli {
namespace {

// Set by the interrupt handler; read by AbortRequested (cleared when an operation ends).
volatile std::sig_atomic_t gInterrupted = 0;
// Set by the interrupt handler and never cleared: the program is to end.
volatile std::sig_atomic_t gEnding = 0;
// The signal that came first (SIGINT or SIGTERM).
volatile std::sig_atomic_t gSignal = 0;

// Only stores to volatile sig_atomic_t happen here; a later signal leaves gSignal at the first
// one, so SIGINT followed by SIGTERM still exits with 130.
void OnInterrupt(int signal) {
  gInterrupted = 1;
  gEnding = 1;
  if (gSignal == 0) gSignal = signal;
}

int TerminalWidth(std::FILE* out) {
  winsize size{};
  // Falls back to 80 columns when the stream is not a terminal, the ioctl fails or the reported
  // width is 20 or less.
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 20) return size.ws_col;
  return 80;
}

// Shortens UTF-8 text to `width` characters, keeping its end ("...tail").
std::string KeepEnd(const std::string& text, size_t width) {
  const std::u32string points = DecodeUtf8(text);
  // Counts code points, not bytes, so a multibyte character takes one column; text that fits is
  // returned unchanged.
  if (points.size() <= width) return text;
  // Example: "abcdefghij" with width 6 keeps the last 3 code points and gives "...hij"; shortening
  // needs a width of at least 3.
  return "..." + EncodeUtf8(std::u32string_view(points).substr(points.size() - (width - 3)));
}

}  // namespace

std::string TerminalText(std::string_view text) {
  // Escapes line feeds too, while TerminalLines passes true to keep them.
  return EscapeControlCharacters(text);
}

std::string TerminalLines(std::string_view text) {
  return EscapeControlCharacters(text, true);
}

bool InterruptReceived() {
  return gEnding != 0;
}

int InterruptExitCode() {
  // Example: SIGTERM (15) gives 143; if gEnding is set while gSignal is still 0, SIGINT's number
  // is used.
  return gEnding != 0 ? 128 + (gSignal != 0 ? static_cast<int>(gSignal) : SIGINT) : 0;
}

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // The handler runs with no extra signals blocked and with zero flags.
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// terminal_ needs a non-null stream that is a tty; interactive_ also needs stdin to be a tty, so a
// prompt is only read when it can be both seen and answered.
tCliHost::tCliHost(std::FILE* out)
    : out_(out),
      terminal_(out && isatty(fileno(out)) == 1),
      interactive_(isatty(STDIN_FILENO) == 1 && terminal_) {}

tCliHost::~tCliHost() {
  // Leaves an empty line behind even when a run ends without ProgressEnd.
  ClearLine();
}

void tCliHost::ClearLine() {
  if (terminal_ && shown_) {
    // Carriage return plus "erase to end of line"; this is only written when a status line is on
    // screen, so output that is not a terminal never gets escape codes.
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
    shown_ = false;
  }
}

void tCliHost::PlanFiles(const std::vector<std::pair<std::string, std::int64_t>>& files) {
  meter_.Begin(files, std::chrono::steady_clock::now());
}

void tCliHost::Show(const std::string& text, double fraction, const std::string& path,
                    double fileFraction) {
  // Fractions below -0.5 (ProgressText's -1) carry no bar value and keep the previous bar
  // position.
  if (fraction > -0.5) lastFraction_ = fraction;
  // A run's first file: its queue is the work the meter counts.
  if (!meter_.Active() && watched_ && !path.empty() && watched_->IndexOfJob(path) >= 0) {
    std::vector<std::pair<std::string, std::int64_t>> files;
    for (int i = 0; i < watched_->Count(); ++i)
      files.emplace_back(watched_->Job(i).Path, watched_->Job(i).Size);
    meter_.Begin(files, std::chrono::steady_clock::now());
  }
  // The default fileFraction of -2 is below -1.5 and means "same as fraction", so ProgressTwo's
  // single fraction also serves as the file's part.
  if (!path.empty()) meter_.Report(path, fileFraction < -1.5 ? fraction : fileFraction);
  // Off a terminal the meter still counts, but nothing is drawn.
  if (!terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  // Once a line is shown, redraws come at most every 100 ms; the first draw always passes because
  // shown_ is false.
  if (shown_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  const int width = TerminalWidth(out_);
  std::string line;
  size_t room = static_cast<size_t>(width - 1);
  // While the meter runs, its overall fraction replaces the one reported by the caller.
  const double shownFraction = meter_.Active() ? meter_.Fraction() : lastFraction_;
  if (shownFraction >= 0) {
    const int barWidth = 20;
    const double f = shownFraction > 1 ? 1 : shownFraction;
    // Example: f = 0.37 gives 7.9, so 7 '#' and 13 spaces, and " 37% "; the whole prefix is always
    // 28 characters long.
    const int filled = static_cast<int>(f * barWidth + 0.5);
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%% ", static_cast<int>(f * 100 + 0.5));
    line = "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(barWidth - filled), ' ') + "] " + percent;
    room -= line.size();
  }
  if (meter_.Active()) {
    const std::string figures = meter_.Text(now) + "  ";
    // The figures are added only when more than ten columns stay free for the text; room then
    // shrinks by their code-point count.
    if (figures.size() + 10 < room) {
      line += figures;
      room -= DecodeUtf8(figures).size();
    }
  }
  // Escaping happens before shortening, so escaped control characters count at their printed
  // length and the end of the text (the file name) stays visible.
  line += KeepEnd(TerminalText(text), room);
  std::fputs(("\r\033[K" + line).c_str(), out_);
  std::fflush(out_);
  shown_ = true;
}

bool tCliHost::ProgressText(const std::string& line1, const std::string& line2) {
  // No bar (-1), but line2 goes in as the path so the meter learns the current file; every
  // Progress* call returns false once a stop was requested.
  Show(line2.empty() ? line1 : line1 + ": " + line2, -1, line2);
  return !AbortRequested();
}

bool tCliHost::ProgressOne(const std::string& line, double fraction) {
  Show(line, fraction);
  return !AbortRequested();
}

bool tCliHost::ProgressTwo(const std::string& line1, const std::string& line2, double fraction) {
  Show(line2.empty() ? line1 : line1 + ": " + line2, fraction, line2);
  return !AbortRequested();
}

bool tCliHost::ProgressBoth(const std::string& line1, const std::string& line2, double fraction1,
                            double fraction2) {
  // The bar shows the whole; the meter takes the current file's part.
  Show(line2.empty() ? line1 : line1 + ": " + line2, fraction1, line2, fraction2);
  return !AbortRequested();
}

void tCliHost::ProgressEnd() {
  ClearLine();
  lastFraction_ = -1;
  meter_.End();
  // Resets the stop flag for the next operation; gEnding stays set, so InterruptReceived still
  // reports the interrupt.
  gInterrupted = 0;
}

void tCliHost::ShowQuota(double, std::int64_t, std::int64_t) {}

void tCliHost::SetAbortEnabled(bool flag) {
  gInterrupted = flag ? 1 : 0;
}

bool tCliHost::AbortRequested() const {
  return gInterrupted != 0;
}

std::string tCliHost::AskLine(const std::string& prompt) {
  ClearLine();
  std::fputs(prompt.c_str(), out_);
  std::fflush(out_);
  char buffer[256];
  // Reads at most 255 bytes; end of input or a read error gives "", which each question treats as
  // its negative or cancel answer.
  if (!std::fgets(buffer, sizeof buffer, stdin)) return "";
  std::string line(buffer);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  // Lower-cased so that "J" and "Ja" match the same choices.
  return LowerCase(line);
}

int tCliHost::MessageBox(const std::string& caption, const std::string& text, unsigned style) {
  ClearLine();
  std::fprintf(out_, "%s\n%s\n", TerminalText(caption).c_str(), TerminalLines(text).c_str());
  const unsigned buttons = style & kMbButtonMask;
  // A preset question answer overrides every box whose buttons are not plain OK, even on a
  // terminal.
  if (buttons != kMbOk && questionAnswer_) return *questionAnswer_;
  // Plain OK boxes and non-interactive runs get SafeDefaultAnswer without reading anything.
  if (buttons == kMbOk || !interactive_) return SafeDefaultAnswer(style);
  // Repeats the prompt until a known word comes; an empty line picks No or Cancel.
  for (;;) {
    switch (buttons) {
      case kMbYesNo: {
        const std::string a = AskLine("[j]a / [n]ein: ");
        if (a == "j" || a == "ja") return kIdYes;
        if (a == "n" || a == "nein" || a.empty()) return kIdNo;
        break;
      }
      case kMbRetryCancel: {
        const std::string a = AskLine("[w]iederholen / [a]bbrechen: ");
        if (a == "w" || a == "wiederholen") return kIdRetry;
        if (a == "a" || a == "abbrechen" || a.empty()) return kIdCancel;
        break;
      }
      // Any other button style is asked as OK/Cancel.
      default: {
        const std::string a = AskLine("[o]k / [a]bbrechen: ");
        if (a == "o" || a == "ok") return kIdOk;
        if (a == "a" || a == "abbrechen" || a.empty()) return kIdCancel;
        break;
      }
    }
  }
}

tOnlineAnswer tCliHost::AskForConnect(const std::string& caption, const std::string& text1,
                                      const std::string& text2) {
  ClearLine();
  std::fprintf(out_, "%s\n%s\n%s\n", TerminalText(caption).c_str(), TerminalLines(text1).c_str(),
               TerminalLines(text2).c_str());
  // The texts are printed even when a preset answer is returned.
  if (onlineAnswer_) return *onlineAnswer_;
  if (!interactive_) return tOnlineAnswer::Cancel;
  const std::string a = AskLine("[o]k / [a]bbrechen / [n]icht mehr fragen: ");
  if (a == "o" || a == "ok") return tOnlineAnswer::Ok;
  // Only "n" means never ask again; any other unknown reply cancels this once.
  if (a == "n") return tOnlineAnswer::NeverAsk;
  return tOnlineAnswer::Cancel;
}

tOverwriteAnswer tCliHost::AskForOverwrite(const std::string& caption, const std::string& target) {
  // A preset answer returns before anything is printed.
  if (overwriteAnswer_) return *overwriteAnswer_;
  ClearLine();
  std::fprintf(out_, "%s\n%s existiert bereits.\n", TerminalText(caption).c_str(),
               TerminalText(target).c_str());
  if (!interactive_) return tOverwriteAnswer::Cancel;
  for (;;) {
    const std::string a = AskLine("[j]a / [a]lle überschreiben / [n]ein / a[b]brechen: ");
    if (a == "j" || a == "ja") return tOverwriteAnswer::Yes;
    if (a == "a" || a == "alle") return tOverwriteAnswer::All;
    if (a == "n" || a == "nein") return tOverwriteAnswer::No;
    // "a" already means All, so Cancel is "b" or an empty line; any other reply repeats the
    // prompt.
    if (a == "b" || a.empty()) return tOverwriteAnswer::Cancel;
  }
}

}  // namespace qb::cli
