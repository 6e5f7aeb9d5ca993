// View-frustum culling of the render traversal: which renders may be skipped
// because their box lies outside the view volume, and the CPU copy of the
// matrix from each trusted render's coordinates to clip coordinates.
//
// A render is trusted when the CPU knows the matrix it is drawn under:
//   - a render that no other render encloses (the application renders a root
//     from OnRender): the matrices OpenGL holds at that moment;
//   - a child rendered by a node that passed its children a frame (the
//     library's own node, without OnRender and render-time handlers, itself
//     trusted): the node's matrix times its transformation.
// Anything else (children that a handler or another class renders, renders
// while a display list is being compiled, views or passes without culling)
// is drawn as it comes.
//
// Window thread only; frames and levels are balanced by the scopes below,
// also when a render raises.
#pragma once
#include "OrvBounds.h"

class TOrvCustomView;

namespace orv::detail {

// One render in progress: counts the nesting and answers whether this render
// is trusted and under which matrix.
class CullScope {
public:
    explicit CullScope(TOrvCustomView* View);
    ~CullScope();
    CullScope(const CullScope&) = delete;
    CullScope& operator=(const CullScope&) = delete;

    // Whether the CPU knows the matrix this render is drawn under.
    bool Trusted() const { return FFrame >= 0; }
    // That matrix, from the coordinates this component is rendered in to clip
    // coordinates (made on first use; only for a trusted render).
    const TOrvMatrix16& Clip() const;

    // Whether this render is drawn under a frame whose node lies wholly
    // inside the view volume: then so does everything it draws, and nothing
    // needs testing (only for a trusted render).
    bool Inside() const;

    // Hands the children of this render (a node) Clip * Local, so that they
    // are trusted; Inside: the node lies wholly inside the view volume, and
    // the children are not tested. Only once, only for a trusted render;
    // Clip() then answers the children's matrix.
    void PassFrame(const TOrvMatrix16& Local, bool Inside);

private:
    int FLevel;
    int FFrame = -1; // the frame this render is drawn under, -1: not trusted
    bool FTop = false;
    bool FPassed = false;
};

// Counts display lists being compiled: nothing is culled inside one (the
// list must hold everything, whatever the view shows when it is made).
class CullCompile {
public:
    CullCompile();
    ~CullCompile();
    CullCompile(const CullCompile&) = delete;
    CullCompile& operator=(const CullCompile&) = delete;
};

// What skipped plain objects leave (their colour, texturing off) is issued
// once for a run of them, before the next render that is not skipped or at
// the end of the top render: the colour set and taken into the driver's
// current state as a draw would take it (the driver reads a colour that no
// draw has taken yet differently, for example when colour material is
// switched on next).
void DeferCulledColor(const float* RGBA);
void DeferCulledTextureOff();
void FlushCulledState();

// Where Box, carried through Clip, lies: wholly beyond one plane of the view
// volume (with a small margin for the single precision of the driver),
// wholly inside all six, or across (also an invalid box).
enum class ViewSide { Outside, Inside, Across };
ViewSide SideOfView(const TOrvBoundingBox& Box, const TOrvMatrix16& Clip);
inline bool OutsideView(const TOrvBoundingBox& Box, const TOrvMatrix16& Clip) {
    return SideOfView(Box, Clip) == ViewSide::Outside;
}

// Boxes tested against the view volume since the count was last taken (for
// tests).
long TakeViewTests();

} // namespace orv::detail
