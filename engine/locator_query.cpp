// The worker's question to the server locator: which FTP server holds the account. Two
// locator hosts (the settings "LocatorHost1" and "LocatorHost2"), the second asked when the
// first fails; the questions to the user when both fail.

#include <algorithm>
#include <chrono>
#include <memory>

#include "engine/worker.h"
#include "engine/worker_texts.h"
#include "platform/online_probe.h"
#include "shell/core/host.h"
#include "shell/core/log.h"
#include "shell/core/message_box.h"
#include "shell/core/settings.h"
#include "storage/http_request.h"
#include "storage/locator.h"

namespace qb {
namespace {

constexpr const char* kCaption = kWorkerCaption;
constexpr const char* kServerCaption = "Server-Verbindung aufbauen";
constexpr const char* kAccountNotReady =
    "Die Verbindung zum FTP-Server konnte (noch) nicht hergestellt werden. Bitte überprüfen "
    "Sie, ob eine Internetverbindung besteht. Es kann auch sein, daß Ihr FTP-Account noch nicht "
    "entgültig beim Orvane Rechenzentrum eingerichtet wurde. Bitte versuchen Sie es in ein paar "
    "Minuten noch einmal, dann sollte Ihr Account zur Verfügung stehen. ";
constexpr const char* kStatusText[2] = {"Frage nach FTP-Server 1", "Frage nach FTP-Server 2"};

// The time the progress bar takes to fill.
constexpr double kLocatorSpanMs = 35000.0;

std::string ServerUnknownText(const std::string& loginId) {
  return "Zu Ihrer Login-ID " + loginId +
         " konnte der zugehörige FTP-Server nicht ermittelt werden.\nÜberprüfen Sie Ihre "
         "Internet-Verbindung und Ihre Zugangsdaten.  ";
}

// Milliseconds of a steady clock; wraps around like the platform's tick count.
std::uint32_t TickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

bool tWorker::LocatorProgress(tWinInetHttp& /*request*/) {
  const std::uint32_t elapsed = TickCount() - LocatorStart;
  return host_.ProgressOne(StatusText, std::min(1.0, elapsed / kLocatorSpanMs));
}

bool tWorker::QueryLocator(bool interactive, bool overdue, std::string& server, bool setUp) {
  if (LoadInternetLibrary(kInternetAgent) == kInternetNotLoaded) {
    Log("Verbindungsaufbau zum FTP-Server: keine Internet-Bibliothek");
    return false;
  }
  const std::string loginId = connection_->GetUserName();
  const std::string hosts[2] = {ReadSetting(kLocatorHost1), ReadSetting(kLocatorHost2)};

  // The answer is kept here, never more of it than a locator answer can be.
  tBoundedTextStream answer;
  auto newRequest = [this, &answer] {
    auto request = std::make_unique<tWinInetHttp>();
    request->ProgressHandler = [this](tWinInetHttp& self) { return LocatorProgress(self); };
    request->OutputStream = &answer;
    return request;
  };
  // One request serves all attempts (a new one only when its thread had to be given up).
  std::unique_ptr<tWinInetHttp> request = newRequest();

  // Asks locator k (0 or 1); true when it named the server. `invalid` is set when the
  // answer could be read but said no.
  auto attempt = [&](int k, bool& invalid) {
    if (request->State() == kHttpDead) request = newRequest();
    LocatorStart = TickCount();
    StatusText = kStatusText[k];
    answer.Clear();
    request->Run(LocatorUrl(hosts[k], loginId));
    Log("");
    Log("Verbindungsaufbau zum FTP-Server");
    const std::string& text = answer.Text();
    const std::optional<tLocatorAnswer> parsed =
        answer.Overflowed() ? std::nullopt : ParseLocatorAnswer(text);
    if (!parsed) return false;
    const std::string report = "  " + LocatorReportText(hosts[k]);
    if (parsed->valid) {
      server = parsed->host;
      Log(report + LocatorLogText(text, kMaxLoggedAnswerBytes));
      return true;
    }
    Log(report + " Ungültige Antwort -> " + LocatorLogText(text, 50));
    invalid = true;
    return false;
  };

  // The question for an internet connection; true to try again.
  auto askForInternet = [&] {
    if (interactive) return host_.MessageBox(kCaption, kNeedInternetText, kStyleQuestion) == kIdYes;
    if (!overdue || NoOnlineQuestion) return false;
    switch (host_.AskForConnect(kCaption, kOverdueText1, kOverdueText2)) {
      case tOnlineAnswer::Ok:
        return true;
      case tOnlineAnswer::NeverAsk:
        NoOnlineQuestion = true;
        return false;
      case tOnlineAnswer::Cancel:
        return false;
    }
    return false;
  };

  for (;;) {
    bool invalid = false;
    host_.SetAbortEnabled(false);
    if (attempt(0, invalid)) return true;
    const std::int32_t code = request->Status();
    if (code == kHttpNoInternet) {
      if (askForInternet()) continue;
      return false;
    }
    Log("*************************");
    Log(request->GetErrorText(code));
    if (attempt(1, invalid)) return true;

    if (host_.AbortRequested() || (!interactive && !overdue)) return false;
    if (setUp) {
      if (host_.MessageBox(kServerCaption, kAccountNotReady, kStyleRetryCancel) == kIdRetry)
        continue;
      return false;
    }
    if ((IsProbeAvailable() && IsConnected()) || invalid) {
      if (host_.MessageBox(kServerCaption, ServerUnknownText(loginId), kStyleRetryCancel) ==
          kIdRetry)
        continue;
      return false;
    }
    if (askForInternet()) continue;
    return false;
  }
}

}  // namespace qb
