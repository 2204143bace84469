// A helper program (ffmpeg) run beside us with one of its standard streams on a pipe to
// us; its standard error goes to an anonymous temporary file, so that a failure can be
// reported in its own words without the two streams ever blocking each other. POSIX only.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace quivera {

class Subprocess {
public:
    enum class Stream { ItsInput, ItsOutput };  // the stream of the program we hold

    Subprocess() = default;
    ~Subprocess();  // a program still running is killed and waited for
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    // Starts argv[0], found on PATH. False when it cannot be started, saying why.
    bool Start(const std::vector<std::string>& argv, Stream stream, std::string& error);
    bool Running() const { return pid_ > 0; }

    // Writes all bytes to its input; false when it has stopped reading.
    bool Write(const void* data, std::size_t size);
    // Reads up to `size` bytes of its output, fewer only at its end; returns the count.
    std::size_t Read(void* data, std::size_t size);

    // Closes our end of the pipe and waits for the program: its exit code, or -1 when a
    // signal ended it.
    int Finish();
    // Ends the program at once and waits for it.
    void Kill();

    // The end of what it wrote to its standard error, trimmed.
    std::string Messages() const;

private:
    void ClosePipe();

    pid_t pid_ = -1;
    int pipe_ = -1;
    int errors_ = -1;
};

// Runs a program to its end and returns what it printed on its standard output; false when
// it could not start or failed, with its own words in `error`. What a program that
// succeeded still said on its standard error goes to `messages` when asked for.
bool Capture(const std::vector<std::string>& argv, std::string& output, std::string& error,
             std::string* messages = nullptr);

// The path of `program` on PATH, or empty when it is not there.
std::string FindProgram(const std::string& program);

}  // namespace quivera
