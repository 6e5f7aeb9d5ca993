#include "OrvLight.h"

#include <GL/gl.h> // glEnable, glLightfv, glLightf

#include <cmath>

#include "OrvCustomView.h"
#include "OrvExchange.h"
#include "OrvObj.h" // RegisterRenderClass

// =============================================================================
// [SECTION] Published properties and registration
// =============================================================================

FW_DEFINE_CLASS(TOrvLight, [](fw::ClassBuilder<TOrvLight>& b) {
    using T = TOrvLight;
    b.Enum("ID", TLightIDStr, 8, &T::ID, &T::SetID).Field(&T::FID).Default(idLight0).Declared().Doc().ReadsField();
    b.Object("ColorAmbient", &T::ColorAmbient);
    b.Object("ColorDiffuse", &T::ColorDiffuse);
    b.Object("ColorSpecular", &T::ColorSpecular);
    b.Enum("Kind", TLightKindStr, 3, &T::Kind, &T::SetKind).Field(&T::FKind).Default(lkPoint).Doc();
    // Read after the kind: SetKind resets the cut-off.
    b.Single("CutOff", &T::CutOff, &T::SetCutOff).Field(&T::FCutOff).Default(180.0).ZeroEntry().Doc().DocFirst()
        .ReadsLast();
    b.Object("Direction", &T::Direction);
    b.Object("Transformation", &T::Transformation);
    b.Reference<TOrvCustomView>("View", &T::View, &T::SetView);
    b.Boolean("Cached", &T::Cached, &T::SetCached);
    b.Event("OnBeforeRender", static_cast<TOrvRenderEvent T::*>(&T::OnBeforeRender));
    b.Event("OnAfterRender", static_cast<TOrvRenderEvent T::*>(&T::OnAfterRender));
})

// Start-up: the render-class registry (and through it the streaming registry).
FW_REGISTRATION(RegisterOrvLight) {
    RegisterRenderClass(TOrvLight::StaticClass());
}

// =============================================================================
// [SECTION] TOrvLight
// =============================================================================

TOrvLight::TOrvLight(fw::Component* AOwner)
    : TOrvRender(AOwner),
      FAmbient(std::make_unique<TOrvColor>()),
      FDiffuse(std::make_unique<TOrvColor>()),
      FSpecular(std::make_unique<TOrvColor>()),
      FDirection(std::make_unique<TOrvDirection>()) {
    fw::InitFields(*this, StaticClass());
    // Defaults before the handlers are wired: nothing is notified.
    FDiffuse->SetColor(0xFFFFFF);
    FSpecular->SetColor(0xFFFFFF);
    const auto sub = [this](fw::Persistent* Sender) { SubChange(Sender); };
    FAmbient->OnChange = sub;
    FDiffuse->OnChange = sub;
    FSpecular->OnChange = sub;
    FDirection->OnChange = sub;
}

TOrvLight::~TOrvLight() = default;

void TOrvLight::SetID(TLightID Value) {
    if (Value < idLight0 || Value > idLight7) return;
    FID = Value;
}

uint32_t TOrvLight::GetLightID() const { return GL_LIGHT0 + static_cast<uint32_t>(FID); }

void TOrvLight::SetAmbient(TOrvColor* Value) {
    if (Value) FAmbient->Assign(Value);
}

void TOrvLight::SetDiffuse(TOrvColor* Value) {
    if (Value) FDiffuse->Assign(Value);
}

void TOrvLight::SetSpecular(TOrvColor* Value) {
    if (Value) FSpecular->Assign(Value);
}

void TOrvLight::SetDirection(TOrvDirection* Value) {
    if (Value) FDirection->Assign(Value);
}

void TOrvLight::SetKind(TLightKind Value) {
    if (Value == FKind || Value < lkPoint || Value > lkSpot) return;
    FKind = Value;
    FCutOff = FKind == lkSpot ? 90.0f : 180.0f;
    Changed();
}

void TOrvLight::SetCutOff(float Value) {
    if (Value == FCutOff || std::isnan(Value)) return;
    if (FKind != lkSpot) FCutOff = 180.0f;
    else if (Value < 0) FCutOff = 0.0f;
    else if (Value > 90) FCutOff = 90.0f;
    else FCutOff = Value;
    Changed();
}

void TOrvLight::Assign(fw::Persistent* Source) {
    if (auto* src = dynamic_cast<TOrvLight*>(Source)) {
        FAmbient->Assign(src->FAmbient.get());
        FDiffuse->Assign(src->FDiffuse.get());
        FSpecular->Assign(src->FSpecular.get());
        FDirection->Assign(src->FDirection.get());
    }
    TOrvRender::Assign(Source);
}

void TOrvLight::WriteValues(TOrvExchange& Exchange) {
    TOrvRender::WriteValues(Exchange);
    FAmbient->WriteComp(Exchange, "Ambient");
    FDiffuse->WriteComp(Exchange, "Diffuse");
    FSpecular->WriteComp(Exchange, "Specular");
    FDirection->WriteComp(Exchange, "Direction");
}

fw::Persistent* TOrvLight::ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) {
    TOrvProperty* part = nullptr;
    if (Tag->Name == "Direction") part = FDirection.get();
    else if (Tag->Name == "Ambient") part = FAmbient.get();
    else if (Tag->Name == "Diffuse") part = FDiffuse.get();
    else if (Tag->Name == "Specular") part = FSpecular.get();
    if (part) {
        part->ReadValues(Exchange);
        return part;
    }
    return TOrvRender::ReadComp(Exchange, Tag);
}

void TOrvLight::DoRender(TOrvCustomView* View) {
    TOrvRender::DoRender(View);
    const GLenum light = GetLightID();
    const float dirX = FDirection->X(), dirY = FDirection->Y(), dirZ = FDirection->Z();

    /* Light on, its three colours */
    glEnable(light);
    glLightfv(light, GL_AMBIENT, FAmbient->GetParams().data());
    glLightfv(light, GL_DIFFUSE, FDiffuse->GetParams().data());
    glLightfv(light, GL_SPECULAR, FSpecular->GetParams().data());

    /* Position in the light's own coordinates: the local origin, or the
       direction at infinity for a directional light */
    const float origin[4] = {0, 0, 0, 1};
    const float direction[4] = {dirX, dirY, dirZ, 0};
    glLightfv(light, GL_POSITION, FKind == lkDirection ? direction : origin);

    /* Cone: 180 for point and directional lights */
    glLightf(light, GL_SPOT_CUTOFF, FCutOff);
    if (FKind == lkSpot) glLightfv(light, GL_SPOT_DIRECTION, direction);
}

void TOrvLight::DoDisable(TOrvCustomView* /*View*/) { glDisable(GetLightID()); }
