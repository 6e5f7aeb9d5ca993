// The base of the navigation controllers: what a view forwards its key and
// mouse input to. The concrete controllers (car, person, mouse, presentation)
// live in OrvCntrl.
#pragma once
#include <cstdint>

#include "OrvComp.h"
#include "platform/ui/Control.h"

// Moves one transformed component (Controlled) from keys and mouse drags.
// Each handler returns true when it changed something and the view must be
// redrawn; the base handlers change nothing and return false.
//
// Published: Controlled (reference, cleared when that component is freed).
class TOrvCustomController : public TOrvComponent {
    FW_CLASS(TOrvCustomController, TOrvComponent)

    explicit TOrvCustomController(fw::Component* AOwner);

    TOrvTransformed* Controlled() const { return FControlled; }
    // Stores the reference (subclasses also set the controlled component's
    // transformation order).
    virtual void SetControlled(TOrvTransformed* Value);

    // Key: a Windows virtual-key code.
    virtual bool HandleKey(uint16_t Key, fw::TShiftState Shift);
    virtual bool HandleMouseMove(fw::TShiftState Shift, int32_t X, int32_t Y);
    virtual bool HandleMouseDown(fw::TMouseButton Button, fw::TShiftState Shift, int32_t X, int32_t Y);
    virtual bool HandleMouseUp(fw::TMouseButton Button, fw::TShiftState Shift, int32_t X, int32_t Y);

protected:
    void Notification(fw::Component* AComponent, fw::Operation Operation) override;

    TOrvTransformed* FControlled = nullptr;
};
