/*
 * Runs a helper program through posix_spawnp with either its standard input or its standard output
 * on a pipe whose other end this object keeps, and its standard error sent to a temporary file
 * that is unlinked as soon as it is made. Start comes first; Write or Read then move bytes through
 * that one pipe, and Finish closes our end before waiting, so a program reading its input sees end
 * of file and can exit. Messages reads the tail of the error file even after Finish, since that
 * descriptor stays open until the destructor. Capture chains these steps for a program whose whole
 * output is wanted.
 */
#include "cli/subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/interruption.h"

// posix_spawnp takes the environment explicitly; passing this process's own gives the program the
// same variables.
extern char** environ;

namespace quivera {

namespace {

// An unnamed file for the program's standard error: gone from the folder at once, kept
// only through the descriptor.
int AnonymousFile() {
    const char* folder = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkostemp replaces the six X's with a unique
    // suffix.
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/quivera-XXXXXX";
    // O_CLOEXEC keeps this descriptor out of every later child; the copy dup2 places on descriptor
    // 2 does not carry the flag, so only the intended program inherits it.
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    // Should the name stay, only an empty temporary file is left behind.
    if (fd >= 0) unlink(path.c_str());
    return fd;
}

}  // namespace

// Kill already closes the pipe through Finish; the second ClosePipe then finds -1 and does
// nothing.
Subprocess::~Subprocess() {
    if (Running()) Kill();
    ClosePipe();
    if (errors_ >= 0) close(errors_);
}

bool Subprocess::Start(const std::vector<std::string>& argv, Stream stream, std::string& error) {
    // A program that stops reading must give us an error, not end us.
    signal(SIGPIPE, SIG_IGN);
    int ends[2];
    // Both ends are close-on-exec so no program spawned later keeps a copy; a stray copy of the
    // write end would stop Read from ever seeing end of file.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    // For ItsInput the program reads ends[0] and we keep the write end ends[1]; for ItsOutput it
    // writes ends[1] and we read ends[0].
    const bool itsInput = stream == Stream::ItsInput;
    const int itsEnd = itsInput ? ends[0] : ends[1];
    pipe_ = itsInput ? ends[1] : ends[0];
    // Without a file for its standard error the program still runs; only its words are lost.
    errors_ = AnonymousFile();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, itsEnd, itsInput ? 0 : 1);
    if (errors_ >= 0) posix_spawn_file_actions_adddup2(&actions, errors_, 2);
    // The program gets the usual SIGPIPE back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> args;
    // argv must hold at least one string, since args[0] and argv[0] are used; the pointers stay
    // valid because argv outlives the call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // posix_spawnp returns its error number instead of setting errno, hence strerror(result)
    // below.
    const int result = posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the program's end is closed on success and failure alike; left open, it would
    // keep the pipe alive and a read would block forever after the program exited.
    close(itsEnd);
    if (result != 0) {
        // The error file stays open; the destructor closes it.
        pid_ = -1;
        ClosePipe();
        error = "cannot start " + argv[0] + ": " + std::strerror(result);
        return false;
    }
    return true;
}

bool Subprocess::Write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0 && pipe_ >= 0) {
        const ssize_t n = write(pipe_, bytes, size);
        // An interrupted write is retried unless Interrupted() reports true, in which case the
        // write counts as failed.
        if (n < 0 && errno == EINTR && !Interrupted()) continue;
        // With SIGPIPE ignored, a program that closed its input shows up here as EPIPE.
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return size == 0;
}

std::size_t Subprocess::Read(void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size && pipe_ >= 0) {
        const ssize_t n = read(pipe_, bytes + done, size - done);
        if (n < 0 && errno == EINTR && !Interrupted()) continue;
        // Zero means end of output; the bytes read so far are returned, so a short count marks the
        // end.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// close's result is not ours to judge: whether the program received all we wrote is its
// exit status, which Finish returns.
void Subprocess::ClosePipe() {
    if (pipe_ >= 0) close(pipe_);
    pipe_ = -1;
}

int Subprocess::Finish() {
    ClosePipe();
    if (!Running()) return -1;
    int status = 0;
    // The empty body retries waitpid whenever a signal interrupts it.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Subprocess::Kill() {
    // SIGKILL cannot be caught; Finish then reaps the process so no zombie is left.
    if (Running()) kill(pid_, SIGKILL);
    Finish();
}

std::string Subprocess::Messages() const {
    if (errors_ < 0) return "";
    struct stat info;
    if (fstat(errors_, &info) != 0) return "";
    constexpr off_t kTail = 600;
    // For a 1000-byte file, from is 400 and the last 600 bytes are read; a 300-byte file is read
    // whole from 0.
    const off_t from = info.st_size > kTail ? info.st_size - kTail : 0;
    std::string text(static_cast<std::size_t>(info.st_size - from), '\0');
    // pread leaves the file offset alone, and that offset is shared with the program's descriptor
    // 2, so its later writes still land at the end.
    const ssize_t n = pread(errors_, text.data(), text.size(), from);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string FindProgram(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    // An empty entry stands for the current folder, and begin may equal the size so a trailing
    // colon yields one: "/usr/bin::/bin" tries /usr/bin, then ".", then /bin; an unset PATH tries
    // only ".".
    for (std::size_t begin = 0; begin <= folders.size();) {
        auto end = folders.find(':', begin);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > begin ? folders.substr(begin, end - begin) : ".";
        const std::string candidate = folder + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        begin = end + 1;
    }
    return "";
}

bool Capture(const std::vector<std::string>& argv, std::string& output, std::string& error,
             std::string* messages) {
    Subprocess program;
    if (!program.Start(argv, Subprocess::Stream::ItsOutput, error)) return false;
    char buffer[4096];
    for (std::size_t n; (n = program.Read(buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    // A nonzero exit or a signal (-1) replaces error with the program's last words, which may be
    // empty.
    if (program.Finish() != 0) {
        error = program.Messages();
        return false;
    }
    if (messages) *messages = program.Messages();
    return true;
}

}  // namespace quivera
