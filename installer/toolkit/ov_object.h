// The base of every toolkit object: the object tree, the virtual operations every
// window and panel shares, the one message handler behind both window procedures,
// event filters and click tracking.
//
// Every visible piece of the installer is a real Win32 window. An object owns its
// children (deleting it deletes its subtree) and its layout; event targets are never owned.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "installer/toolkit/ov_types.h"

namespace quivera {

class OvControl;
class OvLayout;
class OvObject;

// Click notification: called on eventTarget with the mouse event code (2 = completed click).
using OvEventHandler = void (OvObject::*)(std::int32_t code);
// Value-change notification of check boxes and combo boxes: phase 0 before, 2 after.
using OvChangeHandler = void (OvObject::*)(std::int32_t id, OvControl* sender, std::int32_t phase);

// Turns a member function of a class derived from OvObject into a toolkit handler:
//   button->eventHandler = OvHandler(&InstallerUI::OnWizardCommand);
template <class T>
OvEventHandler OvHandler(void (T::*handler)(std::int32_t)) {
    static_assert(std::is_base_of_v<OvObject, T>, "handlers are members of toolkit objects");
    return static_cast<OvEventHandler>(handler);
}
template <class T>
OvChangeHandler OvHandler(void (T::*handler)(std::int32_t, OvControl*, std::int32_t)) {
    static_assert(std::is_base_of_v<OvObject, T>, "handlers are members of toolkit objects");
    return static_cast<OvChangeHandler>(handler);
}

class OvObject {
public:
    explicit OvObject(OvObject* parent);
    virtual ~OvObject();
    OvObject(const OvObject&) = delete;
    OvObject& operator=(const OvObject&) = delete;

    virtual void Close();
    virtual void SetBackgroundColor(OvColor color);
    virtual OvPoint GetPosition() = 0;
    virtual void SetPosition(OvPoint position) = 0;
    virtual OvSize GetSize() = 0;
    virtual void SetSize(OvSize size) = 0;
    virtual OvSize GetMinSize();
    virtual void SetMinSize(OvSize size);
    virtual void Show(bool visible);
    virtual void Focus();
    virtual bool HasFocus();
    virtual void SetLayout(OvLayout* layout);  // takes ownership; null removes the layout
    virtual void OnUserMessage(std::int32_t lParam);
    virtual void OnFirstActivate();
    virtual void OnDestroy();
    virtual void OnFocus();
    virtual void OnBlur();
    virtual void Paint();
    virtual bool OnChar(std::int32_t character);  // false swallows the character
    virtual void OnCaptureChanged();
    virtual void OnMouse(std::int32_t code);
    virtual void OnResize();
    virtual void OnTimer(std::int32_t event);
    virtual bool OnDropFile(const std::string& path);
    virtual void FilterEvent(OvEvent* event);

    // Repaints the window, its frame and all child windows.
    void Redraw();

    OvObject* Parent() const { return parent_; }
    const std::vector<OvObject*>& Children() const { return children_; }
    OvLayout* Layout() const { return layout_.get(); }
    bool IsVisible() const { return visible_; }
    bool IsHovering() const { return hovering_; }
    // The Win32 window exists and has not been destroyed yet.
    bool HasWindow() const { return window != nullptr && !windowDestroyed_; }

    // Every input event of every toolkit window is offered to the filters, newest first,
    // before the receiving object handles it. An object leaves the list when destroyed.
    static void AddEventFilter(OvObject* object);

    // The message handling shared by all toolkit windows. Returns 0 when handled, 1 when
    // not handled; any other value is combined into the window procedure's result.
    static LRESULT HandleMessage(OvObject* object, HWND window, UINT message, WPARAM wParam,
                                 LPARAM lParam);

    // Objects destroyed since the modal loop last forgot them; the pointers are only compared.
    static bool WasDestroyed(const OvObject* object);
    static void ForgetDestroyedObjects();

    HWND window = nullptr;
    OvColor background = OvArgb(0xFF000000);
    OvEventHandler eventHandler = nullptr;
    OvObject* eventTarget = nullptr;  // not owned
    OvObject* lastSender = nullptr;   // not owned
    std::int32_t commandId = 0;
    std::int32_t lastCommandId = 0;
    // The window stays in place and its content scrolls inside it (panels only).
    bool scrolledContent = false;

protected:
    // Stores the object in its window's user-data slot, where the window procedures find it.
    void AttachWindow(HWND handle);
    // OnDestroy, forget the object, destroy the window; once.
    void DestroyWindowOnce();

    bool visible_ = false;

private:
    bool ClickTrackerPasses(std::int32_t code);

    OvSize minSize_;
    bool leftPressed_ = false;
    bool hovering_ = false;
    bool activatedOnce_ = false;
    bool windowDestroyed_ = false;
    std::vector<OvObject*> children_;  // owned
    OvObject* parent_ = nullptr;
    std::unique_ptr<OvLayout> layout_;
};

}  // namespace quivera
