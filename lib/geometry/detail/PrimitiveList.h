// The primitive arrays of a primitive object as one shareable unit, and the
// pool that lets objects built alike hold one list (OrvPrimitiveObj.h,
// "Shared geometry").
//
// Window thread only, like the rest of the geometry.
#pragma once
#include <memory>
#include <vector>

#include "OrvPrimClasses.h"

namespace orv::detail {

class DrawPlan;

// The primitive arrays of a primitive object with the merged draws made from
// them: shared by every object built alike (through InternList) and by
// copies, and copied by an object before it changes any of them.
struct PrimitiveList {
    PrimitiveList();
    ~PrimitiveList();
    PrimitiveList(const PrimitiveList&) = delete;
    PrimitiveList& operator=(const PrimitiveList&) = delete;

    // A private copy of the arrays (each with its Textured state); the plan
    // is made again when drawn.
    std::shared_ptr<PrimitiveList> Clone() const;

    std::vector<std::unique_ptr<TOrvPrimitiveArray>> Arrays;
    std::unique_ptr<DrawPlan> Plan; // made on the first merged draw
    bool PlanMade = false;
};

// Swaps List for an equal list from the process-wide pool (the same arrays:
// type, indices up to Size, count, enabled, texture and textured state), or
// enters it there. An empty list is left alone.
void InternList(std::shared_ptr<PrimitiveList>& List);
// Drops pooled blocks and lists that only the pools hold.
void SweepPools();

} // namespace orv::detail
