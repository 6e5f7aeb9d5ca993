// OrvPersistent: what the scene-document engine asks of the objects it saves
// and loads.
//
// TOrvExchange drives every persistent object through TOrvPersistentObject
// alone: it asks an object to write itself as an element (WriteComp) and,
// while loading, the object of a parent element for the object that receives
// a nested element (ReadComp). Property objects (TOrvProperty) and scene
// components (TOrvComponent) implement it; the engine knows no class beyond
// it. The scene queries below tell the engine which object is a scene node
// (SavetoFile saves nothing else), how many items a save will write (its
// progress total) and when a nested element would take a scene past its
// depth limit (loading refuses it before the element is read).
#pragma once
#include <cstdint>
#include <string>

class TOrvExchange; // scene-document writer and reader (OrvExchange.h)
class TXMLTag;      // one open element of a scene document (XMLParser.h)
namespace fw {
class Persistent;
}

// The depth limit as a scene node states it for a nested element: Level is
// the level below the scene's top node (1 for a child of the top node) that
// a scene item read from the element would take when that is past Limit, the
// most levels a scene may have; Level is 0 when the element stays within the
// limit or makes no scene item.
struct TOrvNestingLimit {
    int32_t Level = 0;
    int32_t Limit = 0;
};

class TOrvPersistentObject {
public:
    virtual ~TOrvPersistentObject() = default;

    // Writes this object as the element TagName: its values as parameters,
    // its parts and children as nested elements.
    virtual void WriteComp(TOrvExchange& Exchange, const std::string& TagName) = 0;
    // The object that receives the nested element Tag, after it has read the
    // element's values; null when this object has none for it (the element
    // is then skipped with everything inside it).
    virtual fw::Persistent* ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) = 0;
    // Reads this object's own values from the start tag being read (the
    // exchange calls it for a component it creates itself: one of the
    // referenced components a document keeps beside its tree).
    virtual void ReadValues(TOrvExchange& Exchange) = 0;

    // ---- Scene nodes (every other object keeps these answers)

    // True for a scene node, the one kind of object SavetoFile saves.
    virtual bool IsSceneNode() const { return false; }
    // The items a save of this node writes below it (its progress total).
    virtual int32_t SceneItemCount() const { return 0; }
    // The depth limit for the nested element named ElementName (read before
    // ReadComp is asked for it).
    virtual TOrvNestingLimit NestingLimit(const std::string& /*ElementName*/) const { return {}; }
};
