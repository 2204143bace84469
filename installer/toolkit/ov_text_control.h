// A read-only rich-text view over the system's rich-edit control ("RICHEDIT50W"). It
// shows an RTF document and grows to the height of its text, so that a scroll bar can
// move it inside a clipping panel.
#pragma once

#include "installer/toolkit/ov_panel.h"

namespace quivera {

class OvTextControl : public OvPanel {
public:
    // rtf: a null-terminated RTF document (UTF-8 outside its own escapes).
    OvTextControl(OvObject* parent, OvPoint position, OvSize size, const char* rtf);
    ~OvTextControl() override;

    void SetBackgroundColor(OvColor color) override;

private:
    static LRESULT CALLBACK TextControlWindowProc(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam);

    WNDPROC richEditProc_ = nullptr;
};

}  // namespace quivera
