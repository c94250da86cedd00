#include "adapters/qt/clipboard_handover.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>

#include <array>

extern char** environ;

namespace velmora {
namespace {

constexpr int kReadyWaitMs = 500;
constexpr int kReleaseWaitMs = 300;

// Beside the program in the build tree; in the program's libexec folder once
// installed.
QString keeper_path() {
  const QString dir = QCoreApplication::applicationDirPath();
  for (const QString& candidate :
       {dir + QStringLiteral("/velmora-keep-clipboard"),
        dir + QStringLiteral("/" VELMORA_KEEPER_DIR "/velmora-keep-clipboard")}) {
    if (QFileInfo(candidate).isExecutable()) return candidate;
  }
  return {};
}

bool write_all(int fd, const QByteArray& data) {
  qsizetype done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// Starts the keeper with the text on its standard input and waits for its
// "ready": it owns the clipboard then.
bool start_keeper(const QString& path, const QByteArray& text) {
  std::array<int, 2> to_keeper{};
  std::array<int, 2> from_keeper{};
  if (::pipe2(to_keeper.data(), O_CLOEXEC) != 0) return false;
  if (::pipe2(from_keeper.data(), O_CLOEXEC) != 0) {
    ::close(to_keeper[0]);
    ::close(to_keeper[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_keeper[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_keeper[1], STDOUT_FILENO);
  const QByteArray program = QFile::encodeName(path);
  char* argv[] = {const_cast<char*>(program.constData()), nullptr};
  pid_t pid = 0;
  const bool spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_keeper[0]);
  ::close(from_keeper[1]);

  bool ready = false;
  if (spawned) {
    // A keeper that died early must not end the program with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    const bool written = write_all(to_keeper[1], text);
    ::close(to_keeper[1]);
    to_keeper[1] = -1;
    pollfd wait{from_keeper[0], POLLIN, 0};
    std::array<char, 6> answer{};
    ready = written && ::poll(&wait, 1, kReadyWaitMs) == 1 &&
            ::read(from_keeper[0], answer.data(), answer.size()) == 6 &&
            QByteArray(answer.data(), 6) == "ready\n";
    if (!ready) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  if (to_keeper[1] >= 0) ::close(to_keeper[1]);
  ::close(from_keeper[0]);
  return ready;
}

}  // namespace

bool hand_over_clipboard() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr || !clipboard->ownsClipboard()) return false;
  const QByteArray text = clipboard->text(QClipboard::Clipboard).toUtf8();
  const QString path = keeper_path();
  if (text.isEmpty() || path.isEmpty() || !start_keeper(path, text)) return false;
  // Once the X server has told us the clipboard is the keeper's, the program
  // has nothing left to hand to a clipboard manager at its end (which would
  // otherwise keep it waiting).
  QElapsedTimer waited;
  waited.start();
  while (clipboard->ownsClipboard() && waited.elapsed() < kReleaseWaitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace velmora
