#include "OrvCntrlBase.h"

// Assign copies the field (without the transformation order a subclass's
// SetControlled sets) and watches the copied component for being freed.
FW_DEFINE_CLASS(TOrvCustomController, [](fw::ClassBuilder<TOrvCustomController>& b) {
    using T = TOrvCustomController;
    b.Reference<TOrvTransformed>("Controlled", &T::Controlled, &T::SetControlled).Field(&T::FControlled);
})

TOrvCustomController::TOrvCustomController(fw::Component* AOwner) : TOrvComponent(AOwner) {}

void TOrvCustomController::SetControlled(TOrvTransformed* Value) {
    if (FControlled && FControlled != Value) RemoveFreeNotification(FControlled);
    FControlled = Value;
    if (FControlled) FreeNotification(FControlled);
}

bool TOrvCustomController::HandleKey(uint16_t, fw::TShiftState) { return false; }
bool TOrvCustomController::HandleMouseMove(fw::TShiftState, int32_t, int32_t) { return false; }
bool TOrvCustomController::HandleMouseDown(fw::TMouseButton, fw::TShiftState, int32_t, int32_t) { return false; }
bool TOrvCustomController::HandleMouseUp(fw::TMouseButton, fw::TShiftState, int32_t, int32_t) { return false; }

void TOrvCustomController::Notification(fw::Component* AComponent, fw::Operation Operation) {
    inherited::Notification(AComponent, Operation);
    if (Operation == fw::Operation::opRemove && AComponent && AComponent == FControlled) FControlled = nullptr;
}
