#include "OrvMat.h"

#include <GL/gl.h> // glMaterialfv, glMateriali

#include "OrvCustomView.h"
#include "OrvExchange.h"
#include "OrvObj.h"  // RegisterRenderClass
#include "detail/BareRender.h"
#include "scene/detail/FrameHooks.h" // RegisterFrameHooks

// =============================================================================
// [SECTION] Last rendered material
// =============================================================================

namespace {
// Shared by all views; the window thread only.
const TOrvMaterial* lastRendered = nullptr;

void ClearLastRenderedMaterial() { SetLastRenderedMaterial(nullptr); }
} // namespace

bool IsLastRenderedMaterial(const TOrvMaterial* M) { return M != nullptr && M == lastRendered; }

void SetLastRenderedMaterial(TOrvMaterial* M) { lastRendered = M; }

// =============================================================================
// [SECTION] Published properties and registration
// =============================================================================

FW_DEFINE_CLASS(TOrvMaterial, [](fw::ClassBuilder<TOrvMaterial>& b) {
    using T = TOrvMaterial;
    b.ReadsOwnFirst();
    b.Enum("Face", TMaterialFaceStr, 3, &T::Face, &T::SetFace).Field(&T::FFace).Default(mfFrontBack).Doc();
    b.Object("ColorAmbient", &T::ColorAmbient);
    b.Object("ColorDiffuse", &T::ColorDiffuse);
    b.Object("ColorSpecular", &T::ColorSpecular);
    b.Object("ColorEmission", &T::ColorEmission);
    b.Integer("Shininess", &T::Shininess, &T::SetShininess).Field(&T::FShininess).Default(0).Doc();
    b.Reference<TOrvCustomView>("View", &T::View, &T::SetView);
    b.Boolean("Cached", &T::Cached, &T::SetCached);
    b.Event("OnBeforeRender", static_cast<TOrvRenderEvent T::*>(&T::OnBeforeRender));
    b.Event("OnAfterRender", static_cast<TOrvRenderEvent T::*>(&T::OnAfterRender));
})

// Start-up: the render-class registry (and through it the streaming
// registry), an empty record, and the per-frame resets of the views.
FW_REGISTRATION(RegisterOrvMat) {
    RegisterRenderClass(TOrvMaterial::StaticClass());
    SetLastRenderedMaterial(nullptr);
    RegisterFrameHooks(fhMaterials, &ClearLastRenderedMaterial, &ClearLastRenderedMaterial);
}

// =============================================================================
// [SECTION] TOrvMaterial
// =============================================================================

TOrvMaterial::TOrvMaterial(fw::Component* AOwner) : TOrvRender(AOwner) {
    static constexpr uint32_t defaults[4] = {0x333333, 0xCCCCCC, 0x000000, 0x000000};
    for (int i = 0; i < 4; ++i) {
        FColors[i] = std::make_unique<TOrvColor>();
        FColors[i]->SetColor(defaults[i]);
        FColors[i]->OnChange = [this](fw::Persistent* Sender) { SubChange(Sender); };
    }
    fw::InitFields(*this, StaticClass());
}

TOrvMaterial::~TOrvMaterial() {
    if (IsLastRenderedMaterial(this)) SetLastRenderedMaterial(nullptr);
}

void TOrvMaterial::SetFace(TMaterialFace Value) {
    if (Value == FFace || Value < mfFront || Value > mfFrontBack) return;
    FFace = Value;
    Changed();
}

TOrvColor* TOrvMaterial::GetPartColor(int32_t Index) const {
    if (Index < 1 || Index > 4) return nullptr;
    return FColors[Index - 1].get();
}

void TOrvMaterial::SetPartColor(int32_t Index, TOrvColor* Value) {
    TOrvColor* part = GetPartColor(Index);
    if (part && Value) part->Assign(Value);
}

void TOrvMaterial::SetShininess(int32_t Value) {
    if (Value == FShininess || Value < 0 || Value > 128) return;
    FShininess = Value;
    Changed();
}

void TOrvMaterial::Assign(fw::Persistent* Source) {
    if (auto* src = dynamic_cast<TOrvMaterial*>(Source)) {
        for (int i = 0; i < 4; ++i) FColors[i]->Assign(src->FColors[i].get());
    }
    TOrvRender::Assign(Source);
}

static const char* const MaterialColorTags[4] = {"Ambient", "Diffuse", "Specular", "Emission"};

void TOrvMaterial::WriteValues(TOrvExchange& Exchange) {
    TOrvRender::WriteValues(Exchange);
    for (int i = 0; i < 4; ++i) FColors[i]->WriteComp(Exchange, MaterialColorTags[i]);
}

fw::Persistent* TOrvMaterial::ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) {
    for (int i = 0; i < 4; ++i) {
        if (Tag->Name != MaterialColorTags[i]) continue;
        FColors[i]->ReadValues(Exchange);
        return FColors[i].get();
    }
    return TOrvRender::ReadComp(Exchange, Tag);
}

void TOrvMaterial::Render(TOrvCustomView* View) {
    if (IsLastRenderedMaterial(this) && orv::detail::OrvRenderIsBare(*this)) return;
    TOrvRender::Render(View);
}

void TOrvMaterial::DoRender(TOrvCustomView* View) {
    if (IsLastRenderedMaterial(this)) return;
    TOrvRender::DoRender(View);
    SetLastRenderedMaterial(this);

    static constexpr GLenum faces[3] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK};
    const GLenum face = faces[FFace];
    /* Material: ambient, diffuse, specular, emission, shininess */
    glMaterialfv(face, GL_AMBIENT, FColors[0]->GetParams().data());
    glMaterialfv(face, GL_DIFFUSE, FColors[1]->GetParams().data());
    glMaterialfv(face, GL_SPECULAR, FColors[2]->GetParams().data());
    glMaterialfv(face, GL_EMISSION, FColors[3]->GetParams().data());
    glMateriali(face, GL_SHININESS, FShininess);
}
