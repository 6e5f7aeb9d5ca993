#include "OrvCntrlBase.h"

FW_DEFINE_CLASS(TOrvCustomController, [](fw::ClassBuilder<TOrvCustomController>& b) {
    b.Reference<TOrvTransformed>("Controlled", &TOrvCustomController::Controlled,
                                 &TOrvCustomController::SetControlled);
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

void TOrvCustomController::Assign(fw::Persistent* Source) {
    if (auto* src = dynamic_cast<TOrvCustomController*>(Source)) {
        FControlled = src->FControlled;   // directly, without the order change of SetControlled
        if (FControlled) FreeNotification(FControlled);
    }
    inherited::Assign(Source);
}

void TOrvCustomController::Notification(fw::Component* AComponent, fw::Operation Operation) {
    inherited::Notification(AComponent, Operation);
    if (Operation == fw::Operation::opRemove && AComponent && AComponent == FControlled) FControlled = nullptr;
}
