// Render attributes and fog: two render components that set OpenGL's global
// rendering state and do not restore it. What they set stays in effect for
// everything drawn after them until another component of the same kind sets
// it again, the fog is disabled, or the frame ends (the view's attribute push
// around each frame bounds it).
//
//   TOrvAttributes  per-object switches: smoothing, global ambient light,
//                   face culling, dithering, lighting, two-sided lighting,
//                   polygon mode, perspective hint, shading, blending, line
//                   stipple, line width and point size. Visible objects
//                   render the one they refer to before their geometry.
//   TOrvFog         fog on, with all its parameters; placed in the scene
//                   like a light, it affects what is drawn after it.
//
// The module remembers the attributes component rendered last (shared by all
// views); rendering it again while it is still the last one issues nothing.
// The views clear the record at the start of every frame; every Changed of
// the recorded component, and its destruction, clear it too, so a change
// between two renderings in one frame is issued.
//
// Form descriptions:
//     object OrvAttributes1 : TOrvAttributes {
//       ColorAmbient { Alpha = 1  Color = 0 }
//       Lighting = true                  # always present
//       LightTwoSide = true              # always present
//       PointSize = 1
//       LineWidth = 1                    # a zero width comes after Cached
//       Cached = false
//     }
//     object OrvFog1 : TOrvFog {
//       Mode = fmLinear                  # only when not fmExp
//       Density = 0.2
//       StartDepth = 1
//       EndDepth = 3
//       Color { Color = 0x808080  Alpha = 1 }
//       Cached = false
//     }
// Scene documents (TORVATTRIBUTES, TORVFOG): the render values, then the
// keys of each class in alphabetical order and the colour element
// ("ColorAmbient", "Color").
#pragma once
#include <cstdint>
#include <memory>

#include "OrvClass.h"
#include "OrvComp.h"

// =============================================================================
// [SECTION] TOrvAttributes
// =============================================================================

// Published, in this order: Antialiasing (false), ColorAmbient (0x333333,
// alpha 1), CullFace (cfNone), Dithering (false), Lighting (false, always
// stored), LightTwoSide (false, always stored), PolygonMode (pmFill),
// PerspectiveCorrection (quDontCare), ShadeModel (smSmooth), Transparency
// (tmNone), LineStipple (lsSolid), PointSize (1.0), LineWidth (0.0), View,
// Cached, OnBeforeRender, OnAfterRender, with Enabled and Node.
//
// LineWidth starts at 0 and its setter refuses values <= 0, so 0 is only
// ever the initial value; OpenGL rejects glLineWidth(0) and keeps the width
// in effect. The ambient colour has no change handler: a change made through
// the colour object is not reported; SetAmbient is.
class TOrvAttributes : public TOrvRender {
    FW_CLASS(TOrvAttributes, TOrvRender)

    explicit TOrvAttributes(fw::Component* AOwner);
    // Clears the last-rendered record when it holds this component.
    ~TOrvAttributes() override;

    bool Antialiasing() const { return FAntialiasing; }
    TOrvColor* ColorAmbient() const { return FAmbient.get(); }
    TOrvCullFace CullFace() const { return FCullFace; }
    bool Dithering() const { return FDithering; }
    bool Lighting() const { return FLighting; }
    bool LightTwoSide() const { return FLightTwoSide; }
    TOrvPolygonMode PolygonMode() const { return FPolygonMode; }
    TOrvQuality PerspectiveCorrection() const { return FPerspectiveCorrection; }
    TOrvShadeModel ShadeModel() const { return FShadeModel; }
    TOrvTransparencyMode Transparency() const { return FTransparency; }
    TOrvLineStipple LineStipple() const { return FLineStipple; }
    float PointSize() const { return FPointSize; }
    float LineWidth() const { return FLineWidth; }

    // Each stores a change and calls Changed. Values outside an enumeration
    // are ignored.
    void SetAntialiasing(bool Value);
    void SetCullFace(TOrvCullFace Value);
    void SetDithering(bool Value);
    void SetLighting(bool Value);
    void SetLightTwoSide(bool Value);
    void SetPolygonMode(TOrvPolygonMode Value);
    void SetPerspectiveCorrection(TOrvQuality Value);
    void SetShadeModel(TOrvShadeModel Value);
    void SetTransparency(TOrvTransparencyMode Value);
    void SetLineStipple(TOrvLineStipple Value);
    // Store a change and call Changed only when Value > 0.
    void SetPointSize(float Value);
    void SetLineWidth(float Value);
    // Assigns Value into the owned colour, then Changed (always); a null
    // Value is ignored.
    void SetAmbient(TOrvColor* Value);

    // Not published and not streamed: the stipple repeat factor (1) and the
    // left rotation of the 16-bit pattern in bits (0; taken mod 16, a
    // negative shift rotating right).
    int32_t StippleFactor = 1;
    int32_t StippleShift = 0;

    // The component's Changed, then the last-rendered record is cleared when
    // it holds this component.
    void Changed() override;

    // From a TOrvAttributes: Antialiasing, CullFace, Lighting, LightTwoSide,
    // PolygonMode, ShadeModel, Transparency and LineStipple copied directly,
    // the ambient colour assigned; Dithering, PerspectiveCorrection,
    // PointSize, LineWidth and the stipple fields are not copied. Then the
    // render assignment.
    void Assign(fw::Persistent* Source) override;

    void WriteValues(TOrvExchange& Exchange) override;
    fw::Persistent* ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) override;

    // The render protocol; a repeat of the last rendered attributes that has
    // nothing else to do in it (enabled, no events, no OnTransform, no
    // matrix capture, no display list) returns at once: the matrix push and
    // pop around a DoRender that issues nothing would change no state.
    void Render(TOrvCustomView* View) override;
    // Nothing while this component is the last rendered one. Otherwise
    // records it and issues its whole state (see the source for the order).
    void DoRender(TOrvCustomView* View) override;

    // The stipple pattern DoRender sends for LineStipple and StippleShift.
    uint16_t StipplePattern() const;

private:
    bool FAntialiasing{};
    std::unique_ptr<TOrvColor> FAmbient;
    TOrvCullFace FCullFace{};
    bool FDithering{};
    bool FLighting{};
    bool FLightTwoSide{};
    TOrvPolygonMode FPolygonMode{};
    TOrvQuality FPerspectiveCorrection{};
    TOrvShadeModel FShadeModel{};
    TOrvTransparencyMode FTransparency{};
    TOrvLineStipple FLineStipple{};
    float FPointSize{};
    float FLineWidth{};
};

// The last rendered attributes component: true when A is the one recorded.
bool IsLastRenderedAttributes(const TOrvAttributes* A);
// Records A; null clears the record (at the start of every frame).
void SetLastRenderedAttributes(TOrvAttributes* A);

// =============================================================================
// [SECTION] TOrvFog
// =============================================================================

// Published, in this order: Mode (fmExp), Density (0.2), StartDepth (0.0),
// EndDepth (1.0), Color (black, alpha 1), Quality (quDontCare), View, Cached,
// OnBeforeRender, OnAfterRender, with Enabled and Node.
//
// Parameters are not validated: a negative density or an end before the
// start is passed on, and OpenGL rejects what it cannot take, keeping its
// previous value. The colour has no change handler: a change made through the
// colour object is not reported; SetColor is.
class TOrvFog : public TOrvRender {
    FW_CLASS(TOrvFog, TOrvRender)

    explicit TOrvFog(fw::Component* AOwner);
    ~TOrvFog() override;

    TOrvFogMode Mode() const { return FMode; }
    float Density() const { return FDensity; }
    float StartDepth() const { return FStartDepth; }
    float EndDepth() const { return FEndDepth; }
    TOrvColor* Color() const { return FColor.get(); }
    TOrvQuality Quality() const { return FQuality; }

    // Each stores a change and calls Changed. Values outside an enumeration
    // are ignored.
    void SetMode(TOrvFogMode Value);
    void SetDensity(float Value);
    void SetStartDepth(float Value);
    void SetEndDepth(float Value);
    void SetQuality(TOrvQuality Value);
    // Assigns Value into the owned colour, then Changed (always); a null
    // Value is ignored.
    void SetColor(TOrvColor* Value);

    // Only from a TOrvFog (any other source: nothing at all): the render
    // assignment, then Mode, Density, StartDepth and EndDepth copied
    // directly, the colour assigned, and Changed.
    void Assign(fw::Persistent* Source) override;

    void WriteValues(TOrvExchange& Exchange) override;
    fw::Persistent* ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) override;

    // glEnable(GL_FOG), then mode, density, start, end, colour and hint,
    // whatever the mode.
    void DoRender(TOrvCustomView* View) override;
    // glDisable(GL_FOG): rendered while Enabled is false.
    void DoDisable(TOrvCustomView* View) override;

private:
    TOrvFogMode FMode{};
    float FDensity{};
    float FStartDepth{};
    float FEndDepth{};
    std::unique_ptr<TOrvColor> FColor;
    TOrvQuality FQuality{};
};
