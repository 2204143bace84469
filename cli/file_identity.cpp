/*
 * Resolves a path to the pair of volume and file number it reaches, so two spellings of one file
 * compare equal. On Windows this uses CreateFileW and GetFileInformationByHandle; elsewhere it
 * uses stat.
 */
#include "cli/file_identity.h"

#ifdef _WIN32
#include <windows.h>

#include "cli/text_win.h"
#else
#include <sys/stat.h>
#endif

namespace quivera {

bool IdentifyFile(const std::string& path, FileIdentity& identity) {
#ifdef _WIN32
    // No access asked: only the file's information is read, whoever holds it open.
    const HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(file, &info) != 0;
    // The handle is closed before ok is tested, so it is released on both the success and the
    // failure path.
    CloseHandle(file);
    if (!ok) return false;
    identity.device = info.dwVolumeSerialNumber;
    // The 64-bit index joins the two 32-bit halves, with the high word shifted into the upper
    // bits.
    identity.index = std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
    return true;
#else
    struct stat info;
    // stat follows symbolic links, so a link and its target yield the same device and inode.
    if (stat(path.c_str(), &info) != 0) return false;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.index = static_cast<std::uint64_t>(info.st_ino);
    return true;
#endif
}

}  // namespace quivera
