// Whether a component drawing now pushes picking names, and the suppression
// the render protocol sets around the direct drawing of a cached component in
// picking passes. Used by the render protocol, objects and primitive objects.
#pragma once

class TOrvCustomView; // the abstract view (OrvCustomView.h)

// True when a component drawing into View now pushes picking names and takes
// ids from View->GetNextID: View runs a picking pass (IsPickingPass: a
// TOrvView in dmSelection, dmPick, dmNothing) and no suppression is in
// effect. (A view of another class runs no picking pass and has no id
// counter: nothing is pushed there.) TOrvObject and the primitive object ask
// this before glPushName.
bool OrvPickNamesActive(TOrvCustomView* View);

// While one exists, OrvPickNamesActive answers false (nestable; process-wide,
// the window thread only). Set around the direct drawing of a cached
// component in picking passes.
class TOrvPickNameSuppression {
public:
    TOrvPickNameSuppression();
    ~TOrvPickNameSuppression();
    TOrvPickNameSuppression(const TOrvPickNameSuppression&) = delete;
    TOrvPickNameSuppression& operator=(const TOrvPickNameSuppression&) = delete;
    static int Depth(); // how many are in effect
};
