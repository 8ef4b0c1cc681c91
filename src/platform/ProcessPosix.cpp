#include "platform/Process.h"

#include "platform/ByteText.h"
#include "platform/Folder.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace vrx {

namespace {

// Everything the child needs, made before the fork: between fork and exec only calls that are
// safe in a copy of a threaded process may run, and allocation is not one of them.
struct ExecPlan {
    QByteArray Program;
    QByteArray Folder;
    std::vector<QByteArray> Words;
    std::vector<char *> Argv;
};

[[noreturn]] void Report(int channel, int error) {
    [[maybe_unused]] const ssize_t written = ::write(channel, &error, sizeof error);
    ::_exit(127);
}

// The grandchild, in a session of its own: it outlives the launcher and is no child of it, so
// nobody has to wait for it.
[[noreturn]] void RunDetached(const ExecPlan &plan, int channel) {
    const pid_t grandchild = ::fork();
    if (grandchild != 0) {
        if (grandchild < 0) {
            Report(channel, errno);
        }
        ::_exit(0);
    }
    ::setsid();
    // The launcher ignores broken pipes for itself; the game starts with the usual behaviour.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &standard, nullptr);
    if (::chdir(plan.Folder.constData()) != 0) {
        Report(channel, errno);
    }
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0) {
        Report(channel, errno);
    }
    ::execv(plan.Program.constData(), plan.Argv.data());
    Report(channel, errno);
}

} // namespace

Status StartDetached(const QString &program, const QStringList &arguments,
                     const QString &workingFolder) {
    // Arguments go out as the bytes they came in as, so a name in another encoding reaches
    // the game unchanged.
    ExecPlan plan;
    plan.Program = NativeName(program);
    plan.Folder = NativeName(workingFolder);
    // No search of PATH for a bare name: the launcher always means a file path.
    struct stat info {};
    if (::stat(plan.Program.constData(), &info) != 0) {
        return Failure{QStringLiteral("%1: No such file or directory").arg(program)};
    }
    if (!S_ISREG(info.st_mode)) {
        return Failure{QStringLiteral("%1: Not a file").arg(program)};
    }
    plan.Words.push_back(plan.Program);
    for (const QString &argument : arguments) {
        plan.Words.push_back(BytesFromText(argument));
    }
    for (QByteArray &word : plan.Words) {
        plan.Argv.push_back(word.data());
    }
    plan.Argv.push_back(nullptr);

    // The exec's failure comes back through a pipe that a successful exec closes.
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        return Failure{SystemMessage(errno)};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        RunDetached(plan, channel[1]);
    }
    ::close(channel[1]);
    if (child < 0) {
        const int error = errno;
        ::close(channel[0]);
        return Failure{SystemMessage(error)};
    }
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(channel[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(channel[0]);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (got == sizeof error) {
        return Failure{QStringLiteral("%1: %2").arg(program, SystemMessage(error))};
    }
    return {};
}

} // namespace vrx
