#include "installer/app/resource_file.h"

#include <memory>
#include <type_traits>

namespace quivera {

namespace {

struct HandleClose {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleClose>;

// Unique per process and thread, so that two installers running side by side never
// share a temporary file.
std::wstring TemporaryPathFor(const std::wstring& path) {
    return path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetCurrentThreadId()) + L".partial";
}

bool WriteAndFlush(HANDLE file, const void* data, DWORD size, FileWriter writer) {
    DWORD written = 0;
    // A write that reports success with fewer bytes is a failure as well.
    if (!writer(file, data, size, &written, nullptr) || written != size) return false;
    return FlushFileBuffers(file) != FALSE;
}

}  // namespace

int WritePayloadFile(const std::wstring& path, const void* data, DWORD size, FileWriter writer) {
    const std::wstring temporary = TemporaryPathFor(path);
    {
        const HANDLE created = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE) return kFileNotWritable;
        FileHandle file(created);
        if (!WriteAndFlush(file.get(), data, size, writer)) {
            file.reset();
            DeleteFileW(temporary.c_str());
            return kWriteFailed;
        }
    }
    // The replace fails while another process (a running host) holds the old file open.
    if (!MoveFileExW(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        return kFileNotWritable;
    }
    return kWriteOk;
}

int WriteResourceFile(const std::wstring& path, HRSRC resource, FileWriter writer) {
    const HMODULE module = GetModuleHandleW(nullptr);
    const HGLOBAL loaded = LoadResource(module, resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return kResourceNotLoaded;
    return WritePayloadFile(path, data, SizeofResource(module, resource), writer);
}

}  // namespace quivera
