#include "OrvAttr.h"

#include <GL/gl.h> // glEnable, glHint, glLightModel*, glFog*, ...

#include "OrvCustomView.h"
#include "OrvExchange.h"
#include "OrvObj.h"  // RegisterRenderClass
#include "detail/BareRender.h"
#include "scene/detail/FrameHooks.h" // RegisterFrameHooks

// =============================================================================
// [SECTION] Last rendered attributes
// =============================================================================

namespace {
// Shared by all views; the window thread only.
const TOrvAttributes* lastRendered = nullptr;

void ClearLastRenderedAttributes() { SetLastRenderedAttributes(nullptr); }

// Stores Value into Field; true when it differed.
template <class V>
bool Store(V& Field, V Value) {
    if (Field == Value) return false;
    Field = Value;
    return true;
}

template <class E>
bool InRange(E Value, E Last) {
    return static_cast<int>(Value) >= 0 && static_cast<int>(Value) <= static_cast<int>(Last);
}

GLenum QualityHint(TOrvQuality Value) {
    switch (Value) {
    case quFastest: return GL_FASTEST;
    case quNicest: return GL_NICEST;
    default: return GL_DONT_CARE;
    }
}
} // namespace

bool IsLastRenderedAttributes(const TOrvAttributes* A) { return A != nullptr && A == lastRendered; }

void SetLastRenderedAttributes(TOrvAttributes* A) { lastRendered = A; }

// =============================================================================
// [SECTION] Published properties and registration
// =============================================================================

// Documents: the keys in alphabetical order (DocAt); enumerations are left
// out at ordinal 0 and booleans at false, whatever the declared defaults, and
// a missing enumeration reads as ordinal 0. Assign copies neither Dithering,
// PerspectiveCorrection nor the sizes.
FW_DEFINE_CLASS(TOrvAttributes, [](fw::ClassBuilder<TOrvAttributes>& b) {
    using T = TOrvAttributes;
    b.ReadsOwnFirst();
    b.Boolean("Antialiasing", &T::Antialiasing, &T::SetAntialiasing).Field(&T::FAntialiasing).Default(false)
        .Declared().Doc().DocAt(1);
    b.Object("ColorAmbient", &T::ColorAmbient);
    b.Enum("CullFace", TOrvCullFaceStr, 3, &T::CullFace, &T::SetCullFace).Field(&T::FCullFace).Default(cfNone)
        .Declared().Doc().DocAt(2);
    b.Boolean("Dithering", &T::Dithering, &T::SetDithering).Field(&T::FDithering).Default(false).Declared()
        .NoAssign().Doc().DocAt(3);
    b.Boolean("Lighting", &T::Lighting, &T::SetLighting).Field(&T::FLighting).Default(false).Doc().DocAt(4);
    b.Boolean("LightTwoSide", &T::LightTwoSide, &T::SetLightTwoSide).Field(&T::FLightTwoSide).Default(false).Doc()
        .DocAt(5);
    b.Enum("PolygonMode", TOrvPolygonModeStr, 3, &T::PolygonMode, &T::SetPolygonMode).Field(&T::FPolygonMode)
        .Default(pmFill).Declared().Doc().DocAt(10);
    b.Enum("PerspectiveCorrection", TOrvQualityStr, 3, &T::PerspectiveCorrection, &T::SetPerspectiveCorrection)
        .Field(&T::FPerspectiveCorrection).Default(quDontCare).Declared().NoAssign().Doc().DocAt(8);
    b.Enum("ShadeModel", TOrvShadeModelStr, 2, &T::ShadeModel, &T::SetShadeModel).Field(&T::FShadeModel)
        .Default(smSmooth).Declared().Doc().DocAt(11);
    b.Enum("Transparency", TOrvTransparencyModeStr, 5, &T::Transparency, &T::SetTransparency)
        .Field(&T::FTransparency).Default(tmNone).Declared().Doc().DocAt(12);
    b.Enum("LineStipple", TOrvLineStippleStr, 6, &T::LineStipple, &T::SetLineStipple).Field(&T::FLineStipple)
        .Default(lsSolid).Declared().Doc().DocAt(6);
    b.Single("PointSize", &T::PointSize, &T::SetPointSize).Field(&T::FPointSize).Default(1.0).NoAssign().ZeroEntry()
        .Doc().DocAt(9);
    b.Single("LineWidth", &T::LineWidth, &T::SetLineWidth).Field(&T::FLineWidth).Default(0).NoAssign().ZeroEntry()
        .Doc().DocAt(7).IntegerDefault();
    b.Reference<TOrvCustomView>("View", &T::View, &T::SetView);
    b.Boolean("Cached", &T::Cached, &T::SetCached);
    b.Event("OnBeforeRender", static_cast<TOrvRenderEvent T::*>(&T::OnBeforeRender));
    b.Event("OnAfterRender", static_cast<TOrvRenderEvent T::*>(&T::OnAfterRender));
})

// Documents: Density, EndDepth, Mode, Quality, StartDepth. Assign copies
// everything but Quality.
FW_DEFINE_CLASS(TOrvFog, [](fw::ClassBuilder<TOrvFog>& b) {
    using T = TOrvFog;
    b.ReadsOwnFirst();
    b.Enum("Mode", TOrvFogModeStr, 3, &T::Mode, &T::SetMode).Field(&T::FMode).Default(fmExp).Declared().Doc()
        .DocAt(3);
    b.Single("Density", &T::Density, &T::SetDensity).Field(&T::FDensity).Default(0.2).ZeroEntry().Doc().DocAt(1);
    b.Single("StartDepth", &T::StartDepth, &T::SetStartDepth).Field(&T::FStartDepth).Default(0.0).ZeroEntry().Doc()
        .DocAt(5);
    b.Single("EndDepth", &T::EndDepth, &T::SetEndDepth).Field(&T::FEndDepth).Default(1.0).ZeroEntry().Doc().DocAt(2);
    b.Object("Color", &T::Color);
    b.Enum("Quality", TOrvQualityStr, 3, &T::Quality, &T::SetQuality).Field(&T::FQuality).Default(quDontCare)
        .Declared().NoAssign().Doc().DocAt(4);
    b.Reference<TOrvCustomView>("View", &T::View, &T::SetView);
    b.Boolean("Cached", &T::Cached, &T::SetCached);
    b.Event("OnBeforeRender", static_cast<TOrvRenderEvent T::*>(&T::OnBeforeRender));
    b.Event("OnAfterRender", static_cast<TOrvRenderEvent T::*>(&T::OnAfterRender));
})

// Start-up: the render-class registry (attributes first, then fog; through it
// the streaming registry), an empty record, and the per-frame resets.
FW_REGISTRATION(RegisterOrvAttr) {
    RegisterRenderClass(TOrvAttributes::StaticClass());
    RegisterRenderClass(TOrvFog::StaticClass());
    SetLastRenderedAttributes(nullptr);
    RegisterFrameHooks(fhAttributes, &ClearLastRenderedAttributes, &ClearLastRenderedAttributes);
}

// =============================================================================
// [SECTION] TOrvAttributes
// =============================================================================

TOrvAttributes::TOrvAttributes(fw::Component* AOwner)
    : TOrvRender(AOwner), FAmbient(std::make_unique<TOrvColor>()) {
    fw::InitFields(*this, StaticClass());
    // No change handler on the ambient colour.
    FAmbient->SetColor(0x333333);
}

TOrvAttributes::~TOrvAttributes() {
    if (IsLastRenderedAttributes(this)) SetLastRenderedAttributes(nullptr);
}

void TOrvAttributes::SetAntialiasing(bool Value) {
    if (Store(FAntialiasing, Value)) Changed();
}

void TOrvAttributes::SetCullFace(TOrvCullFace Value) {
    if (InRange(Value, cfBack) && Store(FCullFace, Value)) Changed();
}

void TOrvAttributes::SetDithering(bool Value) {
    if (Store(FDithering, Value)) Changed();
}

void TOrvAttributes::SetLighting(bool Value) {
    if (Store(FLighting, Value)) Changed();
}

void TOrvAttributes::SetLightTwoSide(bool Value) {
    if (Store(FLightTwoSide, Value)) Changed();
}

void TOrvAttributes::SetPolygonMode(TOrvPolygonMode Value) {
    if (InRange(Value, pmFill) && Store(FPolygonMode, Value)) Changed();
}

void TOrvAttributes::SetPerspectiveCorrection(TOrvQuality Value) {
    if (InRange(Value, quDontCare) && Store(FPerspectiveCorrection, Value)) Changed();
}

void TOrvAttributes::SetShadeModel(TOrvShadeModel Value) {
    if (InRange(Value, smSmooth) && Store(FShadeModel, Value)) Changed();
}

void TOrvAttributes::SetTransparency(TOrvTransparencyMode Value) {
    if (InRange(Value, tmSubColor) && Store(FTransparency, Value)) Changed();
}

void TOrvAttributes::SetLineStipple(TOrvLineStipple Value) {
    if (InRange(Value, lsSolid) && Store(FLineStipple, Value)) Changed();
}

void TOrvAttributes::SetPointSize(float Value) {
    if (Value > 0 && Store(FPointSize, Value)) Changed();
}

void TOrvAttributes::SetLineWidth(float Value) {
    if (Value > 0 && Store(FLineWidth, Value)) Changed();
}

void TOrvAttributes::SetAmbient(TOrvColor* Value) {
    if (!Value) return;
    FAmbient->Assign(Value);
    Changed();
}

void TOrvAttributes::Changed() {
    TOrvRender::Changed();
    if (IsLastRenderedAttributes(this)) SetLastRenderedAttributes(nullptr);
}

void TOrvAttributes::Assign(fw::Persistent* Source) {
    if (auto* src = dynamic_cast<TOrvAttributes*>(Source)) FAmbient->Assign(src->FAmbient.get());
    TOrvRender::Assign(Source);
}

// The property table's entries, then the ambient colour.
void TOrvAttributes::WriteValues(TOrvExchange& Exchange) {
    TOrvRender::WriteValues(Exchange);
    FAmbient->WriteComp(Exchange, "ColorAmbient");
}

fw::Persistent* TOrvAttributes::ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) {
    if (Tag->Name == "ColorAmbient") {
        FAmbient->ReadValues(Exchange);
        return FAmbient.get();
    }
    return TOrvRender::ReadComp(Exchange, Tag);
}

uint16_t TOrvAttributes::StipplePattern() const {
    const uint32_t pattern = Stipples[FLineStipple];
    // Remainder toward zero, then into 0..15: a negative shift rotates right.
    const int32_t shift = ((StippleShift % 16) + 16) % 16;
    return static_cast<uint16_t>(((pattern << shift) | (pattern >> (16 - shift))) & 0xFFFF);
}

void TOrvAttributes::Render(TOrvCustomView* View) {
    if (IsLastRenderedAttributes(this) && orv::detail::OrvRenderIsBare(*this)) return;
    TOrvRender::Render(View);
}

void TOrvAttributes::DoRender(TOrvCustomView* View) {
    if (IsLastRenderedAttributes(this)) return;
    SetLastRenderedAttributes(this);
    TOrvRender::DoRender(View);

    /* Point, line and polygon smoothing, at their best when on */
    if (FAntialiasing) {
        glEnable(GL_POINT_SMOOTH);
        glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
        glEnable(GL_LINE_SMOOTH);
        glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
        glEnable(GL_POLYGON_SMOOTH);
        glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    } else {
        glDisable(GL_POINT_SMOOTH);
        glDisable(GL_LINE_SMOOTH);
        glDisable(GL_POLYGON_SMOOTH);
    }

    /* Global ambient light */
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, FAmbient->GetParams().data());

    /* Face culling */
    switch (FCullFace) {
    case cfFront:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    case cfBack:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    default: glDisable(GL_CULL_FACE); break;
    }

    /* Dithering, lighting, two-sided lighting */
    if (FDithering) glEnable(GL_DITHER);
    else glDisable(GL_DITHER);
    if (FLighting) glEnable(GL_LIGHTING);
    else glDisable(GL_LIGHTING);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, FLightTwoSide ? 1 : 0);

    /* Polygon mode, perspective hint, shading */
    static constexpr GLenum polygonModes[3] = {GL_POINT, GL_LINE, GL_FILL};
    glPolygonMode(GL_FRONT_AND_BACK, polygonModes[FPolygonMode]);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, QualityHint(FPerspectiveCorrection));
    glShadeModel(FShadeModel == smFlat ? GL_FLAT : GL_SMOOTH);

    /* Blending: source and destination factors of each mode */
    if (FTransparency == tmNone) {
        glDisable(GL_BLEND);
    } else {
        static constexpr GLenum factors[5][2] = {{GL_ONE, GL_ZERO},
                                                 {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                                                 {GL_SRC_ALPHA, GL_ONE},
                                                 {GL_DST_COLOR, GL_SRC_COLOR},
                                                 {GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR}};
        glEnable(GL_BLEND);
        glBlendFunc(factors[FTransparency][0], factors[FTransparency][1]);
    }

    /* Line stipple */
    if (FLineStipple == lsSolid) {
        glDisable(GL_LINE_STIPPLE);
    } else {
        glLineStipple(StippleFactor, StipplePattern());
        glEnable(GL_LINE_STIPPLE);
    }

    /* Sizes (a line width of 0 is rejected by OpenGL, the width in effect stays) */
    glLineWidth(FLineWidth);
    glPointSize(FPointSize);
}

// =============================================================================
// [SECTION] TOrvFog
// =============================================================================

TOrvFog::TOrvFog(fw::Component* AOwner) : TOrvRender(AOwner), FColor(std::make_unique<TOrvColor>()) {
    fw::InitFields(*this, StaticClass());
    // Black, alpha 1; no change handler on the colour.
}

TOrvFog::~TOrvFog() = default;

void TOrvFog::SetMode(TOrvFogMode Value) {
    if (InRange(Value, fmExp2) && Store(FMode, Value)) Changed();
}

void TOrvFog::SetDensity(float Value) {
    if (Store(FDensity, Value)) Changed();
}

void TOrvFog::SetStartDepth(float Value) {
    if (Store(FStartDepth, Value)) Changed();
}

void TOrvFog::SetEndDepth(float Value) {
    if (Store(FEndDepth, Value)) Changed();
}

void TOrvFog::SetQuality(TOrvQuality Value) {
    if (InRange(Value, quDontCare) && Store(FQuality, Value)) Changed();
}

void TOrvFog::SetColor(TOrvColor* Value) {
    if (!Value) return;
    FColor->Assign(Value);
    Changed();
}

void TOrvFog::Assign(fw::Persistent* Source) {
    auto* src = dynamic_cast<TOrvFog*>(Source);
    if (!src) return;
    TOrvRender::Assign(Source);
    FColor->Assign(src->FColor.get());
    Changed();
}

void TOrvFog::WriteValues(TOrvExchange& Exchange) {
    TOrvRender::WriteValues(Exchange);
    FColor->WriteComp(Exchange, "Color");
}

fw::Persistent* TOrvFog::ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) {
    if (Tag->Name == "Color") {
        FColor->ReadValues(Exchange);
        return FColor.get();
    }
    return TOrvRender::ReadComp(Exchange, Tag);
}

void TOrvFog::DoRender(TOrvCustomView* View) {
    TOrvRender::DoRender(View);
    static constexpr GLint modes[3] = {GL_LINEAR, GL_EXP, GL_EXP2};
    /* Fog on with every parameter, whatever the mode */
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, modes[FMode]);
    glFogf(GL_FOG_DENSITY, FDensity);
    glFogf(GL_FOG_START, FStartDepth);
    glFogf(GL_FOG_END, FEndDepth);
    glFogfv(GL_FOG_COLOR, FColor->GetParams().data());
    glHint(GL_FOG_HINT, QualityHint(FQuality));
}

void TOrvFog::DoDisable(TOrvCustomView* /*View*/) { glDisable(GL_FOG); }
