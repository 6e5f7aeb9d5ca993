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

FW_DEFINE_CLASS(TOrvAttributes, [](fw::ClassBuilder<TOrvAttributes>& b) {
    using T = TOrvAttributes;
    b.Boolean("Antialiasing", &T::Antialiasing, &T::SetAntialiasing, false);
    b.Object("ColorAmbient", &T::ColorAmbient);
    b.Enum("CullFace", TOrvCullFaceStr, 3, &T::CullFace, &T::SetCullFace, cfNone);
    b.Boolean("Dithering", &T::Dithering, &T::SetDithering, false);
    b.Boolean("Lighting", &T::Lighting, &T::SetLighting);
    b.Boolean("LightTwoSide", &T::LightTwoSide, &T::SetLightTwoSide);
    b.Enum("PolygonMode", TOrvPolygonModeStr, 3, &T::PolygonMode, &T::SetPolygonMode, pmFill);
    b.Enum("PerspectiveCorrection", TOrvQualityStr, 3, &T::PerspectiveCorrection, &T::SetPerspectiveCorrection,
           quDontCare);
    b.Enum("ShadeModel", TOrvShadeModelStr, 2, &T::ShadeModel, &T::SetShadeModel, smSmooth);
    b.Enum("Transparency", TOrvTransparencyModeStr, 5, &T::Transparency, &T::SetTransparency, tmNone);
    b.Enum("LineStipple", TOrvLineStippleStr, 6, &T::LineStipple, &T::SetLineStipple, lsSolid);
    b.Single("PointSize", &T::PointSize, &T::SetPointSize);
    b.Single("LineWidth", &T::LineWidth, &T::SetLineWidth);
    b.Reference<TOrvCustomView>("View", &T::View, &T::SetView);
    b.Boolean("Cached", &T::Cached, &T::SetCached);
    b.Event("OnBeforeRender", static_cast<TOrvRenderEvent T::*>(&T::OnBeforeRender));
    b.Event("OnAfterRender", static_cast<TOrvRenderEvent T::*>(&T::OnAfterRender));
})

FW_DEFINE_CLASS(TOrvFog, [](fw::ClassBuilder<TOrvFog>& b) {
    using T = TOrvFog;
    b.Enum("Mode", TOrvFogModeStr, 3, &T::Mode, &T::SetMode, fmExp);
    b.Single("Density", &T::Density, &T::SetDensity);
    b.Single("StartDepth", &T::StartDepth, &T::SetStartDepth);
    b.Single("EndDepth", &T::EndDepth, &T::SetEndDepth);
    b.Object("Color", &T::Color);
    b.Enum("Quality", TOrvQualityStr, 3, &T::Quality, &T::SetQuality, quDontCare);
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
    if (auto* src = dynamic_cast<TOrvAttributes*>(Source)) {
        FAntialiasing = src->FAntialiasing;
        FCullFace = src->FCullFace;
        FLighting = src->FLighting;
        FLightTwoSide = src->FLightTwoSide;
        FPolygonMode = src->FPolygonMode;
        FShadeModel = src->FShadeModel;
        FTransparency = src->FTransparency;
        FLineStipple = src->FLineStipple;
        FAmbient->Assign(src->FAmbient.get());
    }
    TOrvRender::Assign(Source);
}

void TOrvAttributes::DefineProperties(fw::Filer& Filer) {
    TOrvRender::DefineProperties(Filer);
    Filer.DefineProperty("PointSize", nullptr, [this](fw::ValueWriter& w) { WritePointSize(w); }, FPointSize == 0);
    Filer.DefineProperty("LineWidth", nullptr, [this](fw::ValueWriter& w) { WriteLineWidth(w); }, FLineWidth == 0);
}

// Enumerations are left out at ordinal 0 and booleans at false, whatever the
// declared defaults; a missing enumeration reads as ordinal 0.
void TOrvAttributes::WriteValues(TOrvExchange& Exchange) {
    TOrvRender::WriteValues(Exchange);
    Exchange.addtag("Antialiasing", TOrvVariant(FAntialiasing), TOrvVariant(false));
    Exchange.addtag("CullFace", FCullFace, TOrvCullFaceStr, std::size(TOrvCullFaceStr) - 1);
    Exchange.addtag("Dithering", TOrvVariant(FDithering), TOrvVariant(false));
    Exchange.addtag("Lighting", TOrvVariant(FLighting), TOrvVariant(false));
    Exchange.addtag("LightTwoSide", TOrvVariant(FLightTwoSide), TOrvVariant(false));
    Exchange.addtag("LineStipple", FLineStipple, TOrvLineStippleStr, std::size(TOrvLineStippleStr) - 1);
    Exchange.addtag("LineWidth", TOrvVariant(FLineWidth), TOrvVariant(int32_t{0}));
    Exchange.addtag("PerspectiveCorrection", FPerspectiveCorrection, TOrvQualityStr, std::size(TOrvQualityStr) - 1);
    Exchange.addtag("PointSize", TOrvVariant(FPointSize), TOrvVariant(1.0));
    Exchange.addtag("PolygonMode", FPolygonMode, TOrvPolygonModeStr, std::size(TOrvPolygonModeStr) - 1);
    Exchange.addtag("ShadeModel", FShadeModel, TOrvShadeModelStr, std::size(TOrvShadeModelStr) - 1);
    Exchange.addtag("Transparency", FTransparency, TOrvTransparencyModeStr, std::size(TOrvTransparencyModeStr) - 1);
    FAmbient->WriteComp(Exchange, "ColorAmbient");
}

void TOrvAttributes::ReadValues(TOrvExchange& Exchange) {
    SetAntialiasing(Exchange.getvalue("Antialiasing", TOrvVariant(FAntialiasing)).AsBoolean());
    SetCullFace(static_cast<TOrvCullFace>(Exchange.getenums("CullFace", TOrvCullFaceStr, std::size(TOrvCullFaceStr) - 1)));
    SetDithering(Exchange.getvalue("Dithering", TOrvVariant(FDithering)).AsBoolean());
    SetLighting(Exchange.getvalue("Lighting", TOrvVariant(FLighting)).AsBoolean());
    SetLightTwoSide(Exchange.getvalue("LightTwoSide", TOrvVariant(FLightTwoSide)).AsBoolean());
    SetLineStipple(static_cast<TOrvLineStipple>(
        Exchange.getenums("LineStipple", TOrvLineStippleStr, std::size(TOrvLineStippleStr) - 1)));
    SetLineWidth(Exchange.getvalue("LineWidth", TOrvVariant(FLineWidth)).AsSingle());
    SetPerspectiveCorrection(static_cast<TOrvQuality>(
        Exchange.getenums("PerspectiveCorrection", TOrvQualityStr, std::size(TOrvQualityStr) - 1)));
    SetPointSize(Exchange.getvalue("PointSize", TOrvVariant(FPointSize)).AsSingle());
    SetPolygonMode(static_cast<TOrvPolygonMode>(
        Exchange.getenums("PolygonMode", TOrvPolygonModeStr, std::size(TOrvPolygonModeStr) - 1)));
    SetShadeModel(static_cast<TOrvShadeModel>(
        Exchange.getenums("ShadeModel", TOrvShadeModelStr, std::size(TOrvShadeModelStr) - 1)));
    SetTransparency(static_cast<TOrvTransparencyMode>(
        Exchange.getenums("Transparency", TOrvTransparencyModeStr, std::size(TOrvTransparencyModeStr) - 1)));
    TOrvRender::ReadValues(Exchange);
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
    FMode = src->FMode;
    FDensity = src->FDensity;
    FStartDepth = src->FStartDepth;
    FEndDepth = src->FEndDepth;
    FColor->Assign(src->FColor.get());
    Changed();
}

void TOrvFog::DefineProperties(fw::Filer& Filer) {
    TOrvRender::DefineProperties(Filer);
    Filer.DefineProperty("Density", nullptr, [this](fw::ValueWriter& w) { WriteDensity(w); }, FDensity == 0);
    Filer.DefineProperty("StartDepth", nullptr, [this](fw::ValueWriter& w) { WriteStartDepth(w); },
                         FStartDepth == 0);
    Filer.DefineProperty("EndDepth", nullptr, [this](fw::ValueWriter& w) { WriteEndDepth(w); }, FEndDepth == 0);
}

void TOrvFog::WriteValues(TOrvExchange& Exchange) {
    TOrvRender::WriteValues(Exchange);
    Exchange.addtag("Density", TOrvVariant(FDensity), TOrvVariant(0.2));
    Exchange.addtag("EndDepth", TOrvVariant(FEndDepth), TOrvVariant(1.0));
    Exchange.addtag("Mode", FMode, TOrvFogModeStr, std::size(TOrvFogModeStr) - 1);
    Exchange.addtag("Quality", FQuality, TOrvQualityStr, std::size(TOrvQualityStr) - 1);
    Exchange.addtag("StartDepth", TOrvVariant(FStartDepth), TOrvVariant(0.0));
    FColor->WriteComp(Exchange, "Color");
}

void TOrvFog::ReadValues(TOrvExchange& Exchange) {
    SetDensity(Exchange.getvalue("Density", TOrvVariant(FDensity)).AsSingle());
    SetEndDepth(Exchange.getvalue("EndDepth", TOrvVariant(FEndDepth)).AsSingle());
    SetMode(static_cast<TOrvFogMode>(Exchange.getenums("Mode", TOrvFogModeStr, std::size(TOrvFogModeStr) - 1)));
    SetQuality(static_cast<TOrvQuality>(Exchange.getenums("Quality", TOrvQualityStr, std::size(TOrvQualityStr) - 1)));
    SetStartDepth(Exchange.getvalue("StartDepth", TOrvVariant(FStartDepth)).AsSingle());
    TOrvRender::ReadValues(Exchange);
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
