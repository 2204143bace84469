/*
 * Creates files and folders beside a target under a random name, trying names until one is made
 * new: the file with O_EXCL and O_NOFOLLOW on POSIX or CREATE_NEW on Windows, the folder with
 * mkdir or CreateDirectoryW. Only a name clash leads to another try, up to 64 of them; any other
 * failure ends the attempt at once with a message built from an errno value, Windows codes being
 * mapped onto errno first. RemoveFile and RemoveFolder undo these creations and ignore their own
 * failures.
 */
#include "cli/temporary_file.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>

#include "cli/image_io.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "cli/text_win.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quivera {

namespace {

// Twelve letters and digits nobody can guess. The exclusive creation is what keeps us
// safe; the randomness only keeps a planted name from blocking us.
std::string RandomPart() {
    // sizeof counts the terminating zero, hence the -1 below: 36 symbols, so 36^12 possible names.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    // The clock count joins the seed, so two calls differ even where random_device gives the same
    // numbers each time.
    std::seed_seq seed{device(), device(), device(), device(),
                       static_cast<unsigned>(
                           std::chrono::high_resolution_clock::now().time_since_epoch().count())};
    std::mt19937_64 random(seed);
    std::string text(12, 'x');
    for (char& c : text) c = kLetters[random() % (sizeof kLetters - 1)];
    return text;
}

// Shared by both creators: after 64 clashing names in a row the error reports EEXIST.
constexpr int kAttempts = 64;

}  // namespace

bool CreateTemporaryFile(const std::string& target, std::string& path, std::FILE*& stream,
                         std::string& error) {
    const std::string ext = Extension(target);
    // Starting at EEXIST lets the first attempt run; only another EEXIST leads to a retry.
    int failure = EEXIST;
    for (int attempt = 0; attempt < kAttempts && failure == EEXIST; ++attempt) {
        // If Extension gives "png" for "out.png", the name is "out.png.part" plus twelve random
        // symbols plus ".png".
        path = target + ".part" + RandomPart() + (ext.empty() ? "" : "." + ext);
#ifdef _WIN32
        // CREATE_NEW fails on any existing name, a link included.
        const HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            // Windows codes are mapped to errno values so the message below comes from strerror on
            // both platforms; anything unmapped is reported as EIO.
            failure = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? EEXIST
                      : code == ERROR_ACCESS_DENIED                             ? EACCES
                      : code == ERROR_PATH_NOT_FOUND                            ? ENOENT
                                                                                : EIO;
            continue;
        }
        // On success the descriptor owns the handle, so closing the descriptor later closes the
        // handle too.
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
        if (fd < 0) {
            CloseHandle(file);
            DeleteFileW(Utf8ToWide(path).c_str());
            failure = EIO;
            // Not a name clash: the loop ends instead of trying another name.
            break;
        }
        stream = _fdopen(fd, "wb");
        if (!stream) _close(fd);
#else
        // O_EXCL fails on any existing name, a dangling link included; O_NOFOLLOW says so
        // twice.
        const int fd =
            open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            failure = errno;
            continue;
        }
        stream = fdopen(fd, "wb");
        if (!stream) close(fd);
#endif
        if (!stream) {
            // errno can be zero here; EIO keeps the message meaningful. The empty file just made
            // is removed so nothing is left beside the target.
            failure = errno ? errno : EIO;
            RemoveFile(path);
            break;
        }
        // The caller now owns both the stream and the file at path.
        return true;
    }
    error = "cannot write " + target + ": " + std::strerror(failure);
    return false;
}

bool CreatePrivateFolder(const std::string& target, std::string& path, std::string& error) {
    int failure = EEXIST;
    for (int attempt = 0; attempt < kAttempts && failure == EEXIST; ++attempt) {
        path = target + ".part" + RandomPart();
#ifdef _WIN32
        if (CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr)) return true;
        // Any error but an existing name is reported as EACCES.
        failure = GetLastError() == ERROR_ALREADY_EXISTS ? EEXIST : EACCES;
#else
        // Mode 0700 lets only the owner list, enter or write in the folder.
        if (mkdir(path.c_str(), 0700) == 0) return true;
        failure = errno;
#endif
    }
    error = "cannot write " + target + ": " + std::strerror(failure);
    return false;
}

void RemoveFile(const std::string& path) {
#ifdef _WIN32
    DeleteFileW(Utf8ToWide(path).c_str());
#else
    unlink(path.c_str());
#endif
}

void RemoveFolder(const std::string& path) {
#ifdef _WIN32
    RemoveDirectoryW(Utf8ToWide(path).c_str());
#else
    rmdir(path.c_str());
#endif
}

}  // namespace quivera
