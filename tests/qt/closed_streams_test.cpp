// The window started with its standard streams closed, as `quillane <&-
// >&- 2>&-` starts it: the descriptors 0, 1 and 2 hold the null device from
// the start, so that no file or socket the toolkit or the run opens takes
// one of them and receives the toolkit's warnings or the program's lines.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <array>
#include <filesystem>
#include <string>

extern char** environ;

namespace {

/// What the descriptor `fd` of process `pid` names, or "" when it is closed.
std::string Target(pid_t pid, int fd) {
  std::error_code error;
  const auto target = std::filesystem::read_symlink(
      "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error);
  return error ? "" : target.string();
}

/// How many descriptors process `pid` holds open.
int OpenDescriptors(pid_t pid) {
  std::error_code error;
  int count = 0;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
       !error && it != end; it.increment(error)) {
    ++count;
  }
  return count;
}

}  // namespace

class ClosedStreamsTest : public QObject {
  Q_OBJECT

 private slots:
  void theStandardStreamsHoldTheNullDeviceOnceTheWindowIsUp();
};

void ClosedStreamsTest::theStandardStreamsHoldTheNullDeviceOnceTheWindowIsUp() {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addclose(&actions, fd);
  const char* args[] = {QUILLANE_WINDOW_PATH, nullptr};
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, QUILLANE_WINDOW_PATH, &actions, nullptr,
                                    const_cast<char**>(args), environ);
  posix_spawn_file_actions_destroy(&actions);
  QCOMPARE(spawned, 0);
  // Up once the toolkit holds files of its own beside the three streams
  // (its event loop's descriptors, the fonts, the platform's).
  std::array<std::string, 3> streams;
  for (int wait = 0; wait < 300; ++wait) {
    if (OpenDescriptors(child) > 5) break;
    QTest::qWait(50);
  }
  QTest::qWait(500);  // The window shown and its first events handled.
  for (int fd = 0; fd < 3; ++fd) streams[fd] = Target(child, fd);
  const bool running = ::waitpid(child, nullptr, WNOHANG) == 0;
  ::kill(child, SIGTERM);
  ::waitpid(child, nullptr, 0);
  QVERIFY2(running, "the window ended on its own");
  for (int fd = 0; fd < 3; ++fd) {
    QVERIFY2(
        streams[fd] == "/dev/null",
        qPrintable(
            QStringLiteral("descriptor %1: %2").arg(fd).arg(QString::fromStdString(streams[fd]))));
  }
}

QTEST_MAIN(ClosedStreamsTest)
#include "closed_streams_test.moc"
