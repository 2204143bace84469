/*
 * Shows the system folder browser with a given folder preselected and returns the pick as a
 * normalized UTF-8 path. ChooseFolder keeps COM initialized for the whole call. It passes the
 * native UTF-16 start folder to a callback through lParam, and the callback selects that folder
 * once the dialog reports it is initialized. The returned item list is freed by the unique_ptr
 * deleter on every return path.
 */
#include "installer/app/folder_chooser.h"

#include <objbase.h>
#include <shlobj.h>

#include <memory>

#include "installer/app/paths.h"
#include "installer/toolkit/ov_text.h"

namespace quivera {

namespace {

// The browser's new dialog style needs COM on this thread.
class ComApartment {
public:
    // SUCCEEDED also accepts S_FALSE, which still needs a matching CoUninitialize; a failed call
    // leaves COM untouched.
    ComApartment() : initialized_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (initialized_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialized_;
};

struct ItemListFree {
    void operator()(ITEMIDLIST* list) const { CoTaskMemFree(list); }
};

int CALLBACK SelectInitialFolder(HWND browser, UINT message, LPARAM, LPARAM initial) {
    if (message == BFFM_INITIALIZED) SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, initial);
    return 0;
}

}  // namespace

std::string ChooseFolder(HWND owner, const std::string& initial) {
    const std::wstring start = OvToUtf16(NativePath(initial));
    const std::wstring title = OvToUtf16("Custom Folder");
    const ComApartment com;

    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    info.lpfn = &SelectInitialFolder;
    // start must outlive SHBrowseForFolderW, because the callback receives this pointer during the
    // dialog.
    info.lParam = reinterpret_cast<LPARAM>(start.c_str());
    const std::unique_ptr<ITEMIDLIST, ItemListFree> chosen(SHBrowseForFolderW(&info));
    if (!chosen) return {};

    wchar_t path[MAX_PATH] = {};
    if (!SHGetPathFromIDListW(chosen.get(), path)) return {};
    std::string folder = OvToUtf8(path);
    NormalizePath(folder);
    return folder;
}

}  // namespace quivera
