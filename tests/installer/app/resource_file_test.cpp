// Writing a plug-in build to its file: complete or not at all.
#include "installer/app/resource_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/installer/app/installer_test_support.h"

namespace quivera {

namespace {

// Checks WritePayloadFile and WriteResourceFile against a fresh ScratchFolder each time. After
// every call the target either holds exactly the new bytes or is left as it was, and the folder
// listing shows no leftover entry. WritePayloadFile also takes an optional FileWriter with the
// signature of WriteFile, so ShortWriter and FailingWriter can be passed in to force partial and
// failed writes. kNewBytes holds 100000 bytes, which is smaller than one old file used below and
// larger than the other.
const std::string kNewBytes(100000, 'n');

// Builds the target path inside the given scratch folder, so each test writes into a folder of its
// own.
std::wstring PluginIn(const ScratchFolder& folder) {
    return folder / L"Quivera.aex";
}

// Reports success after writing only half of the bytes.
BOOL WINAPI ShortWriter(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED) {
    // Halving the size means a 100000-byte buffer gets 50000 bytes written while the call still
    // returns TRUE, so WritePayloadFile has to compare the written count itself.
    return WriteFile(file, data, size / 2, written, nullptr);
}

// Fails before touching the file, with ERROR_DISK_FULL as the last error and a zero count, so only
// the writer's result tells WritePayloadFile that nothing was written.
BOOL WINAPI FailingWriter(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
    *written = 0;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

TEST(ResourceFileTest, WritesAllBytesAndLeavesNothingElse) {
    ScratchFolder folder;
    ASSERT_EQ(WritePayloadFile(PluginIn(folder), kNewBytes.data(), kNewBytes.size()), kWriteOk);
    EXPECT_EQ(ReadFileBytes(PluginIn(folder)),
              std::vector<char>(kNewBytes.begin(), kNewBytes.end()));
    // The listing must be exactly one name, which also proves that no temporary or backup file was
    // left next to the target.
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::wstring>{L"Quivera.aex"});
}

TEST(ResourceFileTest, ReplacesAnExistingFileLargerOrSmaller) {
    // Old contents of 300000 bytes and of 3 bytes. A replacement that only overwrote in place
    // would leave a tail of the larger one and fail the byte comparison.
    for (const std::string& old : {std::string(300000, 'o'), std::string("old")}) {
        ScratchFolder folder;
        WriteFileBytes(PluginIn(folder), old);
        ASSERT_EQ(WritePayloadFile(PluginIn(folder), kNewBytes.data(), kNewBytes.size()), kWriteOk);
        EXPECT_EQ(ReadFileBytes(PluginIn(folder)),
                  std::vector<char>(kNewBytes.begin(), kNewBytes.end()));
        EXPECT_EQ(FolderEntries(folder.Path()).size(), 1u);
    }
}

TEST(ResourceFileTest, MissingFolderCannotBeWritten) {
    ScratchFolder folder;
    // The parent folder "missing" does not exist, so the write must fail and the scratch folder
    // must stay empty.
    const std::wstring path = folder / L"missing\\Quivera.aex";
    EXPECT_EQ(WritePayloadFile(path, kNewBytes.data(), kNewBytes.size()), kFileNotWritable);
    EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

TEST(ResourceFileTest, FolderInThePlaceOfTheFileCannotBeReplaced) {
    ScratchFolder folder;
    // A directory with the plug-in's name occupies the target path; after the failed write it must
    // still be there as a directory and be the only entry.
    CreateDirectoryW(PluginIn(folder).c_str(), nullptr);
    EXPECT_EQ(WritePayloadFile(PluginIn(folder), kNewBytes.data(), kNewBytes.size()),
              kFileNotWritable);
    EXPECT_TRUE(FolderExists(PluginIn(folder)));
    EXPECT_EQ(FolderEntries(folder.Path()).size(), 1u);
}

// A running host holds its plug-in open without sharing: the old file must survive.
TEST(ResourceFileTest, FileHeldOpenByAnotherHandleIsLeftAlone) {
    ScratchFolder folder;
    WriteFileBytes(PluginIn(folder), "old");
    // Share mode 0 refuses every other open of the file while this handle is held, so the file
    // cannot be opened, replaced or deleted through another handle.
    const HANDLE held = CreateFileW(PluginIn(folder).c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WritePayloadFile(PluginIn(folder), kNewBytes.data(), kNewBytes.size()),
              kFileNotWritable);
    // The handle is closed before reading back, because ReadFileBytes needs to open the file
    // itself.
    CloseHandle(held);
    EXPECT_EQ(ReadFileBytes(PluginIn(folder)), (std::vector<char>{'o', 'l', 'd'}));
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::wstring>{L"Quivera.aex"});
}

struct WriterCase {
    const char* what;
    FileWriter writer;
};

class FailedWriteTest : public ::testing::TestWithParam<WriterCase> {};

// A write that fails, or that succeeds with fewer bytes, keeps the old file and leaves
// no partial file behind.
TEST_P(FailedWriteTest, OldFileStaysAndNoPartialFileRemains) {
    // Each writer is tried both with no previous file and with a 3-byte old file, so "nothing left
    // behind" and "old file intact" are each checked.
    for (const bool existing : {false, true}) {
        ScratchFolder folder;
        if (existing) WriteFileBytes(PluginIn(folder), "old");
        EXPECT_EQ(WritePayloadFile(PluginIn(folder), kNewBytes.data(), kNewBytes.size(),
                                   GetParam().writer),
                  kWriteFailed)
            << GetParam().what;
        if (existing) {
            EXPECT_EQ(ReadFileBytes(PluginIn(folder)), (std::vector<char>{'o', 'l', 'd'}));
            EXPECT_EQ(FolderEntries(folder.Path()).size(), 1u);
        } else {
            EXPECT_TRUE(FolderEntries(folder.Path()).empty());
        }
    }
}

// Each case carries a label that is streamed into the failure message, so a failure says which
// writer was used.
INSTANTIATE_TEST_SUITE_P(Writers, FailedWriteTest,
                         ::testing::Values(WriterCase{"short write", &ShortWriter},
                                           WriterCase{"failed write", &FailingWriter}));

TEST(ResourceFileTest, ResourceIsWrittenByteForByte) {
    for (const int id : {300, 400}) {
        ScratchFolder folder;
        // Resources 300 and 400 are looked up as RCDATA in the running test executable, since the
        // module handle is nullptr.
        const HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_RCDATA);
        ASSERT_NE(resource, nullptr);
        ASSERT_EQ(WriteResourceFile(PluginIn(folder), resource), kWriteOk);
        const std::vector<char> expected = ResourceBytes(id);
        // The size bound keeps the check from passing on a tiny or empty resource, and
        // ResourceBytes gives the expected bytes independently of WriteResourceFile.
        EXPECT_GT(expected.size(), 100000u);
        EXPECT_EQ(ReadFileBytes(PluginIn(folder)), expected) << "resource " << id;
    }
}

}  // namespace

}  // namespace quivera
