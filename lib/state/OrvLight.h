// Lights: one of OpenGL's eight fixed-function lights, switched on and loaded
// with its colours, position, cut-off and spot direction whenever the
// component is rendered.
//
// A light is placed in the scene like any render component: rendered from a
// node, positioned by its own transformation and those of the nodes above
// it, and it lights whatever is drawn after it in the frame. Its state is not
// restored after it (the matrix pop does not undo it); the view's attribute
// push around each frame bounds it. Light numbers are not allocated: ID picks
// the OpenGL light, and lights that share an ID drive the same OpenGL light,
// the one rendered last winning.
//
// Form description:
//     object OrvLight1 : TOrvLight {
//       ID = idLight1                     # only when not idLight0
//       ColorAmbient { Alpha = 1  Color = 0 }  # zero values come last
//       ColorDiffuse { Color = 0xFFDDDD  Alpha = 1 }
//       ColorSpecular { Color = 0xFFFFFF  Alpha = 1 }
//       Kind = lkPoint                     # always present
//       CutOff = 180                       # always present
//       Direction { Z = -1  X = 0  Y = 0 }
//       Transformation { ... }
//       Node = OrvNode1
//       Cached = false
//     }
// Scene document (TORVLIGHT): the render values, the elements "Ambient",
// "Diffuse", "Specular", "CutOff" (180.0), the element "Direction", "ID"
// (idLight0) and "Kind" (lkPoint) by name.
#pragma once
#include <cstdint>
#include <memory>

#include "OrvClass.h"
#include "OrvComp.h"

// Which OpenGL light a TOrvLight drives: GL_LIGHT0 + the ordinal.
enum TLightID : int { idLight0, idLight1, idLight2, idLight3, idLight4, idLight5, idLight6, idLight7 };
inline constexpr const char* TLightIDStr[] = {"idLight0", "idLight1", "idLight2", "idLight3",
                                              "idLight4", "idLight5", "idLight6", "idLight7"};

// Point light at the local origin, directional light along Direction, or a
// spot at the local origin pointing along Direction.
enum TLightKind : int { lkPoint, lkDirection, lkSpot };
inline constexpr const char* TLightKindStr[] = {"lkPoint", "lkDirection", "lkSpot"};

// Published: ID (declared default idLight0), ColorAmbient (black),
// ColorDiffuse (white), ColorSpecular (white), Kind (lkPoint, always
// stored), CutOff (180), Direction ((0, 0, 1)), Transformation, View, Cached,
// OnBeforeRender, OnAfterRender, with Enabled and Node. Changes of the owned
// colours and the direction reach SubChange.
//
// CutOff is 180 for lkPoint and lkDirection and lies in [0, 90] for lkSpot.
class TOrvLight : public TOrvRender {
    FW_CLASS(TOrvLight, TOrvRender)

    // A point light idLight0, cut-off 180, black ambient, white diffuse and
    // specular, direction (0, 0, 1).
    explicit TOrvLight(fw::Component* AOwner);
    ~TOrvLight() override;

    TLightID ID() const { return FID; }
    // Stored directly, without notification; values outside idLight0..idLight7
    // are ignored.
    void SetID(TLightID Value);
    // GL_LIGHT0 + the ordinal of ID.
    uint32_t GetLightID() const;

    TOrvColor* ColorAmbient() const { return FAmbient.get(); }
    TOrvColor* ColorDiffuse() const { return FDiffuse.get(); }
    TOrvColor* ColorSpecular() const { return FSpecular.get(); }
    TOrvDirection* Direction() const { return FDirection.get(); }
    // Assign Value into the owned object, which notifies; null is ignored.
    void SetAmbient(TOrvColor* Value);
    void SetDiffuse(TOrvColor* Value);
    void SetSpecular(TOrvColor* Value);
    void SetDirection(TOrvDirection* Value);

    TLightKind Kind() const { return FKind; }
    // On a change: CutOff := 180 (lkPoint, lkDirection) or 90 (lkSpot), then
    // Changed. Values outside the enumeration are ignored.
    void SetKind(TLightKind Value);
    float CutOff() const { return FCutOff; }
    // On a change: 180 whatever Value is for lkPoint and lkDirection; for
    // lkSpot Value clamped to [0, 90]. Then Changed, also when the stored
    // value stayed 180. A value that is not a number is ignored.
    void SetCutOff(float Value);

    // From a TOrvLight: ID, Kind and CutOff copied directly, the colours and
    // the direction assigned into the owned objects (which notify); then the
    // render assignment.
    void Assign(fw::Persistent* Source) override;

    void WriteValues(TOrvExchange& Exchange) override;
    fw::Persistent* ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) override;

    // glEnable(L); glLightfv ambient, diffuse, specular; glLightfv position
    // ((0, 0, 0, 1), or (Direction, 0) for lkDirection); glLightf cut-off;
    // for lkSpot glLightfv spot direction (Direction, 0). Nothing else.
    void DoRender(TOrvCustomView* View) override;
    // glDisable(L): rendered while Enabled is false.
    void DoDisable(TOrvCustomView* View) override;

private:
    TLightID FID{};
    std::unique_ptr<TOrvColor> FAmbient;
    std::unique_ptr<TOrvColor> FDiffuse;
    std::unique_ptr<TOrvColor> FSpecular;
    TLightKind FKind{};
    float FCutOff{};
    std::unique_ptr<TOrvDirection> FDirection;
};
