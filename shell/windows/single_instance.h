#pragma once
// One desktop program per user and data directory. The running program listens on a local
// socket named from the user and a hash of the data directory; a second start sends it
// "restore" (the running one comes to the front) and ends, and "-suicide" sends "suicide"
// (the running one closes without asking) until it is gone.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <string>

class QLocalServer;

namespace qb::windows {

inline constexpr const char* kMessageRestore = "restore";
inline constexpr const char* kMessageSuicide = "suicide";

// The socket's name for the user and a data directory.
QString InstanceName(const std::string& dataDirectory);

// Whether a program listens under `name`.
bool InstanceRunning(const QString& name);
// Sends `message` to the program listening under `name`; false when none took it.
bool SendToInstance(const QString& name, const QByteArray& message);

// The "-suicide" rule: up to 25 times, sends "suicide" to the running program, waits
// 200 ms and looks again; ends as soon as none runs (when none ran, after the first wait).
// `wait` waits the given milliseconds. Returns how many times it sent the message.
int AskInstanceToEnd(const QString& name, const std::function<void(int ms)>& wait);
inline constexpr int kSuicideAttempts = 25;
inline constexpr int kSuicideWaitMs = 200;

// Whether an argument asks a running program to end ("-suicide", compared lower-cased).
bool IsSuicideArgument(const std::string& argument);

// The listening side, held by the running program for its whole life.
class TSingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit TSingleInstance(QString name, QObject* parent = nullptr);
  ~TSingleInstance() override;

  // Listens; false when another program listens already. A socket file left by a program
  // that ended abruptly is replaced.
  bool Listen();
  const QString& Name() const { return name_; }

 signals:
  void restoreRequested();
  void suicideRequested();

 private:
  void Accept();

  QString name_;
  QLocalServer* server_;
};

}  // namespace qb::windows
