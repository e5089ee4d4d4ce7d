// An undoable step of an update: done in the program folder, undone from a
// protected backup.
#pragma once

namespace QelMaintenance {

class Maintenance;

class Action {
public:
    virtual ~Action() = default;
    // Forgets the maintenance object and the action's own data.
    virtual void Reset() = 0;
    // A copy without a maintenance object; the caller owns it.
    virtual Action* Clone() const = 0;
    virtual void RunAction() = 0;
    virtual void RollbackAction() = 0;

    void SetMaintenance(Maintenance* maintenance) { _maintenancePtr = maintenance; }

protected:
    Action() = default;
    Action(const Action&) : _maintenancePtr(nullptr) {}
    Action& operator=(const Action&) = delete;

    Maintenance* _maintenancePtr = nullptr;
};

} // namespace QelMaintenance
