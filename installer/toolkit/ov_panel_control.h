// Value controls: panels bound to a variable of their owner, with a change notification
// called once before and once after the bound value changes.
#pragma once

#include "installer/toolkit/ov_panel.h"

namespace quivera {

// A control as the sender of a change notification. Both operations are hooks for
// controls that take commands or report pending edits; the default does nothing.
class OvControl {
public:
    virtual ~OvControl() = default;
    virtual void OnControlCommand(std::int32_t command);
    virtual bool HasPendingEdit();
};

// Phases of the change notification.
enum OvChangePhase : std::int32_t {
    kOvBeforeChange = 0,
    kOvAfterChange = 2,
};

class OvPanelControl : public OvPanel, public OvControl {
public:
    OvPanelControl(OvObject* parent, OvPoint position, OvSize size);

    // Called on changeTarget as (changeId, this control, phase) when both are set.
    OvChangeHandler changeHandler = nullptr;
    OvObject* changeTarget = nullptr;  // not owned
    std::int32_t changeId = 0;

protected:
    void NotifyChange(std::int32_t phase);
};

}  // namespace quivera
