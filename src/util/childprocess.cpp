#include "util/childprocess.h"

#ifdef __linux__

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace childprocess {

namespace {

int pidfdOpen(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Above the standard three, so a dup2 onto them never meets itself.
bool lift(int& fd)
{
    if (fd > 2)
        return true;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    fd = moved;
    return fd >= 0;
}

bool nonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Descriptors opened for one start; whatever is not handed out is closed.
struct Ends {
    int parentIn = -1, childIn = -1;
    int parentOut = -1, childOut = -1;
    int parentErr = -1, childErr = -1;
    ~Ends()
    {
        for (int* fd : {&parentIn, &childIn, &parentOut, &childOut, &parentErr, &childErr})
            closeFd(*fd);
    }
};

// A program name without a slash is looked up in PATH, as a shell would; the
// child may not do it (it may only make system calls).
QByteArray resolve(const QByteArray& program)
{
    if (program.contains('/'))
        return program;
    const char* path = ::getenv("PATH");
    const QByteArray dirs = path ? QByteArray(path) : QByteArray("/usr/local/bin:/usr/bin:/bin");
    for (const QByteArray& dir : dirs.split(':')) {
        const QByteArray candidate = (dir.isEmpty() ? QByteArray(".") : dir) + '/' + program;
        if (::access(candidate.constData(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// The child's side of a start, between vfork and exec: system calls only, on
// the parent's memory. It asks to be killed when its parent ends (however it
// ends, SIGKILL included), so no ffmpeg or ffprobe outlives Tonvale.
[[noreturn]] void becomeChild(pid_t parent, const sigset_t& mask, int in, int out, int err, const char* path,
    char* const argv[], volatile int* failure)
{
    // Handlers are the parent's code: here they would run on its memory.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction action = {};
        if (::sigaction(sig, nullptr, &action) == 0 && action.sa_handler != SIG_IGN
            && action.sa_handler != SIG_DFL) {
            action.sa_handler = SIG_DFL;
            ::sigaction(sig, &action, nullptr);
        }
    }
    ::signal(SIGPIPE, SIG_DFL);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
        *failure = ESRCH; // the parent is gone already
        ::_exit(127);
    }
    if (in < 0) {
        in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            *failure = errno;
            ::_exit(127);
        }
    }
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
        *failure = errno;
        ::_exit(127);
    }
#ifdef SYS_close_range
    // Whatever another thread opened without close-on-exec stays behind too.
    ::syscall(SYS_close_range, 3U, ~0U, 0U);
#endif
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    ::execve(path, argv, environ);
    *failure = errno;
    ::_exit(127);
}

// One open file shared with the child: it writes at its own pace, and the
// parent reads by position, never moving the child's offset.
bool openInMemory(Ends& ends)
{
    ends.childOut = ::memfd_create("tonvale-output", MFD_CLOEXEC);
    if (ends.childOut >= 0 && lift(ends.childOut))
        ends.parentOut = ::fcntl(ends.childOut, F_DUPFD_CLOEXEC, 3);
    if (ends.parentOut >= 0)
        return true;
    closeFd(ends.childOut);
    closeFd(ends.parentOut);
    return false;
}

struct Forked {
    pid_t pid = -1;
    int failure = 0; // errno of the fork, or of the child before its exec
};

// vfork, not fork: the child borrows this process's memory until its exec,
// so no page is copied (a fork froze the window after every start), and
// unlike posix_spawn it can ask for the death signal before the exec. No
// signal may reach the child before it has dropped the parent's handlers.
// Kept apart so no caller's local lives across the vfork.
[[gnu::noinline]] Forked forkChild(int in, int out, int err, const char* path, char* const argv[])
{
    sigset_t all, mask;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &mask);
    const pid_t parent = ::getpid();
    volatile int failure = 0;
    const pid_t pid = ::vfork();
    if (pid == 0)
        becomeChild(parent, mask, in, out, err, path, argv, &failure);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    return {pid, pid < 0 ? forkError : int(failure)};
}

bool makePipe(int& parent, int& child)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    parent = fds[0];
    child = fds[1];
    return lift(parent) && lift(child) && nonBlocking(parent);
}

} // namespace

bool available()
{
    static const bool works = [] {
        int fd = pidfdOpen(::getpid());
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }();
    return works;
}

Result<Child> start(const QString& program, const QStringList& args, bool withInput, Channels channels)
{
    if (program.isEmpty())
        return Result<Child>::failure(errnoText(ENOENT));
    Ends ends;
    if (withInput) {
        int pair[2];
        // A socket, so a write to a child that has gone reports EPIPE instead of raising SIGPIPE.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return Result<Child>::failure(errnoText(errno));
        ends.parentIn = pair[0];
        ends.childIn = pair[1];
        if (!lift(ends.parentIn) || !lift(ends.childIn) || !nonBlocking(ends.parentIn))
            return Result<Child>::failure(errnoText(errno));
    }
    const bool inMemory = channels == Channels::MergedInMemory && openInMemory(ends);
    if (!inMemory && !makePipe(ends.parentOut, ends.childOut))
        return Result<Child>::failure(errnoText(errno));
    if (channels == Channels::Separate && !makePipe(ends.parentErr, ends.childErr))
        return Result<Child>::failure(errnoText(errno));

    const QByteArray name = QFile::encodeName(program);
    const QByteArray path = resolve(name);
    if (path.isEmpty())
        return Result<Child>::failure(errnoText(ENOENT));
    std::vector<QByteArray> encoded;
    encoded.reserve(size_t(args.size()) + 1);
    encoded.push_back(name);
    for (const QString& arg : args)
        encoded.push_back(QFile::encodeName(arg)); // paths among them
    std::vector<char*> argv;
    for (QByteArray& arg : encoded)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const int err = channels == Channels::Separate ? ends.childErr : ends.childOut;
    const Forked forked = forkChild(withInput ? ends.childIn : -1, ends.childOut, err, path.constData(), argv.data());
    if (forked.pid < 0)
        return Result<Child>::failure(errnoText(forked.failure));
    if (forked.failure != 0) {
        int status = 0;
        ::waitpid(forked.pid, &status, 0);
        return Result<Child>::failure(errnoText(forked.failure));
    }
    const pid_t pid = forked.pid;

    Child child;
    child.pid = pid;
    child.pidfd = pidfdOpen(pid);
    if (child.pidfd < 0) {
        const int code = errno;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return Result<Child>::failure(errnoText(code));
    }
    std::swap(child.input, ends.parentIn);
    std::swap(child.output, ends.parentOut);
    std::swap(child.errors, ends.parentErr);
    child.outputInMemory = inMemory;
    return child;
}

void readAvailable(int& fd, QByteArray& into, qsizetype limit)
{
    char buffer[65536];
    for (qsizetype taken = 0; fd >= 0 && (limit <= 0 || taken < limit);) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, int(got));
            taken += got;
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            closeFd(fd); // end of file or a broken pipe: nothing more comes
        }
    }
}

void readOutput(Child& child, QByteArray& into, qsizetype limit)
{
    if (!child.outputInMemory) {
        readAvailable(child.output, into, limit);
        return;
    }
    char buffer[65536];
    for (qsizetype taken = 0; child.output >= 0 && (limit <= 0 || taken < limit);) {
        const ssize_t got = ::pread(child.output, buffer, sizeof buffer, child.outputRead);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // all there is for now
        into.append(buffer, int(got));
        child.outputRead += got;
        taken += got;
    }
    // What was read is given back to memory; positions stay as they are.
    constexpr qint64 kPage = 1 << 20;
    if (child.outputRead >= kPage)
        ::fallocate(child.output, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, child.outputRead / kPage * kPage);
}

bool send(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (fd >= 0 && done < data.size()) {
        const ssize_t sent = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (sent > 0) {
            done += sent;
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd wait {fd, POLLOUT, 0};
            if (::poll(&wait, 1, 1000) <= 0)
                return false;
        } else {
            return false;
        }
    }
    return fd >= 0;
}

std::optional<Ended> reap(Child& child, bool block)
{
    if (child.pid <= 0)
        return std::nullopt;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(child.pid, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0)
        return std::nullopt;
    child.pid = -1;
    closeFd(child.pidfd);
    closeFd(child.input);
    Ended ended;
    if (got < 0) {
        ended.crashed = true; // reaped elsewhere: how it ended is unknown
    } else if (WIFEXITED(status)) {
        ended.exitCode = WEXITSTATUS(status);
    } else {
        ended.crashed = true;
    }
    return ended;
}

bool waitEnded(Child& child, QByteArray& output, QByteArray& errors, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (child.pidfd >= 0) {
        // A memory file is always readable: only its end is waited for.
        const int watchedOutput = child.outputInMemory ? -1 : child.output;
        pollfd fds[3] = {{child.pidfd, POLLIN, 0}, {watchedOutput, POLLIN, 0}, {child.errors, POLLIN, 0}};
        const int left = int(deadline.remainingTime());
        const int ready = ::poll(fds, 3, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        readOutput(child, output);
        readAvailable(child.errors, errors);
        if (fds[0].revents != 0) {
            // Everything it wrote is in the pipes (or the file) by now.
            readOutput(child, output);
            readAvailable(child.errors, errors);
            return true;
        }
    }
    return child.pid <= 0;
}

void release(Child& child)
{
    if (child.pid > 0) {
        ::kill(child.pid, SIGKILL);
        (void)reap(child, true);
    }
    closeFd(child.pidfd);
    closeFd(child.input);
    closeFd(child.output);
    closeFd(child.errors);
}

Result<Run> run(const QString& program, const QStringList& args, int timeoutMs)
{
    auto started = start(program, args, false, Channels::Separate);
    if (!started)
        return Result<Run>::failure(started.error());
    Child& child = *started;
    Run result;
    if (!waitEnded(child, result.output, result.errors, timeoutMs)) {
        result.timedOut = true;
        release(child);
        return result;
    }
    if (const auto ended = reap(child, true))
        result.ended = *ended;
    release(child);
    return result;
}

} // namespace childprocess

#endif
