/*
 * Keeps one running program per user and data directory by means of a local socket. InstanceName
 * derives the socket name. A starting program uses InstanceRunning and SendToInstance to reach an
 * existing one, or else holds a TSingleInstance that listens. A message is one newline-terminated
 * line: the client connects, writes it and disconnects, and the server turns a known line into a
 * signal.
 */
#include "shell/windows/single_instance.h"

#include <pwd.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include "platform/text.h"

namespace qb::windows {
namespace {

// Connecting, writing and disconnecting each wait up to 1000 ms.
constexpr int kConnectTimeoutMs = 1000;
// A line without a newline within 64 bytes is rejected.
constexpr qint64 kLongestMessage = 64;

// Falls back to the numeric user id when no passwd entry or name exists.
QString UserName() {
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
    return QString::fromUtf8(pw->pw_name);
  return QString::number(getuid());
}

}  // namespace

QString InstanceName(const std::string& dataDirectory) {
  // Uses the first 16 hex digits (64 bits) of the SHA-1 of the path bytes, which keeps the socket
  // name short; different directories differ there in practice.
  const QByteArray hash =
      QCryptographicHash::hash(QByteArray::fromStdString(dataDirectory), QCryptographicHash::Sha1)
          .toHex()
          .left(16);
  return QStringLiteral("quillbank-%1-%2").arg(UserName(), QString::fromLatin1(hash));
}

bool InstanceRunning(const QString& name) {
  // A probe: if a connection succeeds within the timeout, a program listens. abort drops the
  // connection without sending anything.
  QLocalSocket socket;
  socket.connectToServer(name);
  const bool connected = socket.waitForConnected(kConnectTimeoutMs);
  socket.abort();
  return connected;
}

bool SendToInstance(const QString& name, const QByteArray& message) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  // The newline is added because the receiver acts only on a complete line.
  socket.write(message + '\n');
  const bool sent = socket.waitForBytesWritten(kConnectTimeoutMs);
  socket.disconnectFromServer();
  // Waits for the disconnect only when it has not already happened.
  if (socket.state() != QLocalSocket::UnconnectedState)
    socket.waitForDisconnected(kConnectTimeoutMs);
  return sent;
}

int AskInstanceToEnd(const QString& name, const std::function<void(int ms)>& wait) {
  int sent = 0;
  bool running = InstanceRunning(name);
  // Sends only while the program is seen running, and the wait follows every attempt. So with none
  // running it returns 0 after one wait, and at most it waits 25 × 200 ms besides the connect
  // timeouts.
  for (int attempt = 0; attempt < kSuicideAttempts; ++attempt) {
    if (running && SendToInstance(name, kMessageSuicide)) ++sent;
    wait(kSuicideWaitMs);
    running = InstanceRunning(name);
    if (!running) break;
  }
  return sent;
}

bool IsSuicideArgument(const std::string& argument) {
  return AsciiLower(argument) == "-suicide";
}

TSingleInstance::TSingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)), server_(new QLocalServer(this)) {
  // Restricts the socket to the current user.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
}

TSingleInstance::~TSingleInstance() {
  server_->close();
}

bool TSingleInstance::Listen() {
  // A listening socket made with access options replaces an existing one of the name (it is
  // made aside and renamed), so a running program is asked first.
  if (InstanceRunning(name_)) return false;
  if (server_->listen(name_)) return true;
  // Any error other than the name being in use is a failure.
  if (server_->serverError() != QAbstractSocket::AddressInUseError) return false;
  // Left by a program that ended abruptly.
  QLocalServer::removeServer(name_);
  // After the stale socket file is removed, the name is tried once more.
  return server_->listen(name_);
}

void TSingleInstance::Accept() {
  // Takes every pending connection; each socket deletes itself once disconnected.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // A partial line waits for more bytes, but more than 64 bytes without a newline aborts the
      // connection.
      if (!socket->canReadLine()) {
        // A message is one short line; anything longer is not ours.
        if (socket->bytesAvailable() > kLongestMessage) socket->abort();
        return;
      }
      // Reads one line of at most 64 bytes, trims the newline and closes the connection. Any
      // further lines are dropped, and unknown messages emit nothing.
      const QByteArray line = socket->readLine(kLongestMessage).trimmed();
      socket->disconnectFromServer();
      if (line == kMessageRestore)
        emit restoreRequested();
      else if (line == kMessageSuicide)
        emit suicideRequested();
    });
  }
}

}  // namespace qb::windows
