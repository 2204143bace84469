/*
 * Supplies the do-nothing defaults of the OvControl hooks, and the change notification, which is
 * sent only when both a handler and a target are set.
 */
#include "installer/toolkit/ov_panel_control.h"

namespace quivera {

void OvControl::OnControlCommand(std::int32_t) {}

bool OvControl::HasPendingEdit() {
    return false;
}

OvPanelControl::OvPanelControl(OvObject* parent, OvPoint position, OvSize size)
    : OvPanel(parent, position, size) {}

void OvPanelControl::NotifyChange(std::int32_t phase) {
    if (changeHandler && changeTarget) {
        (changeTarget->*changeHandler)(changeId, static_cast<OvControl*>(this), phase);
    }
}

}  // namespace quivera
