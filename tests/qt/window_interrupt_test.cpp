// The window sent SIGTERM while it copies the image to its backup, as a
// person's `kill` or a session's end would send it: the signal goes to the
// process, and any thread of it may take it. The window runs in a child
// (this same program), driven as a person drives it: the path typed,
// "Patch!" clicked, Yes pressed in the real question box. The child stops in
// the middle of the copy and tells this process, which sends the signal,
// waits, and lets the copy go on; then the disk is looked at.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QThread>
#include <cstdlib>
#include <string>

#include "tests/qt/form_fixture.h"
#include "tests/qt/modal_answerer.h"
#include "tests/test_util.h"
#include "ui/qt/message_dialogs.h"

extern char** environ;

using namespace quillane;
using namespace quillane::test;

namespace {

constexpr std::size_t kImageSize = 3146240;  // 48 blocks of the copy and some.
constexpr int kPauseAtWrite = 10;            // Well inside the copy.
constexpr char kChildFlag[] = "--drive-window";

/// In the child: the window on the real files, with the copy stopped at its
/// tenth write until the parent, told through `report`, answers on `resume`.
/// Returns only if the process was not ended.
int DriveWindow(int argc, char** argv, const std::string& rom, int report, int resume) {
  QApplication app(argc, argv);
  // The toolkit runs threads of its own beside the window's (file dialogs,
  // its event sources); this one, idle in its event loop, stands for them.
  QThread other;
  other.start();

  RecordingFileSystem files;
  files.onCopyWrite = [&](int write) {
    if (write != kPauseAtWrite) return;
    char byte = 1;
    if (::write(report, &byte, 1) != 1 || ::read(resume, &byte, 1) != 1) std::_Exit(3);
  };
  ModalAnswerer answerer;
  BoxSeen question;
  answerer.AnswerBox(question, Qt::Key_Y);
  qt::MessageDialogs dialogs;
  {
    FormFixture f(BuiltinPatches(), &dialogs, files);
    if (!f.shownAndActive) std::_Exit(4);
    f.TypePath(QString::fromStdString(rom));
    f.Click("btnPatch");
  }
  other.quit();
  other.wait();
  // Still alive: the signal was lost, or the run ended before it.
  return question.text == QStringLiteral("Do you want to save a backup?") ? 0 : 5;
}

}  // namespace

class WindowInterruptTest : public QObject {
  Q_OBJECT

 private slots:
  void aTerminationDuringTheBackupLeavesNoTemporaryFile();
};

void WindowInterruptTest::aTerminationDuringTheBackupLeavesNoTemporaryFile() {
  TempDir dir;
  const std::string rom = dir.File("ff6.smc");
  const Bytes original = Pattern(kImageSize);
  WriteAll(rom, original);

  int report[2], resume[2];
  QVERIFY(::pipe(report) == 0 && ::pipe(resume) == 0);
  const std::string self = QCoreApplication::applicationFilePath().toStdString();
  const std::string reportFd = std::to_string(report[1]), resumeFd = std::to_string(resume[0]);
  const char* args[] = {self.c_str(), kChildFlag,     rom.c_str(),
                        reportFd.c_str(), resumeFd.c_str(), nullptr};
  pid_t child = 0;
  QCOMPARE(::posix_spawn(&child, self.c_str(), nullptr, nullptr, const_cast<char**>(args),
                         environ),
           0);
  ::close(report[1]);
  ::close(resume[0]);

  // The child's copy has begun and waits: the signal comes now.
  pollfd ready{report[0], POLLIN, 0};
  QVERIFY2(::poll(&ready, 1, 60000) == 1, "the window never reached its copy");
  char byte = 0;
  QCOMPARE(::read(report[0], &byte, 1), ssize_t{1});
  QCOMPARE(::kill(child, SIGTERM), 0);
  QTest::qWait(300);  // Time for whichever thread takes it to act on it.
  const auto previous = ::signal(SIGPIPE, SIG_IGN);  // The child may be gone.
  [[maybe_unused]] const ssize_t sent = ::write(resume[1], &byte, 1);
  ::signal(SIGPIPE, previous);

  int status = 0;
  QCOMPARE(::waitpid(child, &status, 0), child);
  ::close(report[0]);
  ::close(resume[1]);
  QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM,
           qPrintable(QStringLiteral("status %1: the signal must still end the program")
                          .arg(status)));
  // The copy was finished and moved into place, then the signal took effect,
  // before the first byte of the image was written.
  QCOMPARE(dir.Names(), (std::vector<std::string>{"ff6.smc", "ff6.smc.BAK"}));
  QVERIFY(ReadAll(rom) == original);
  QVERIFY(ReadAll(rom + ".BAK") == original);
}

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == kChildFlag) {
    return DriveWindow(1, argv, argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  }
  QApplication app(argc, argv);
  WindowInterruptTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_interrupt_test.moc"
