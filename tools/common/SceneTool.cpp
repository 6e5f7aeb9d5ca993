#include "SceneTool.h"

#include <GL/gl.h>

#include <cmath>

#include "OrvComp.h"
#include "common/Messages.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

namespace orvtool {

// [SECTION] Documents

Document::Document() : exchange_(new TOrvExchange(nullptr)) {}

Document::~Document() { exchange_->Free(); }

void ClearNode(TOrvNode& Root) {
    while (Root.ComponentCount() > 0) Root.Components(Root.ComponentCount() - 1)->Free();
    Root.Clear();
}

bool Document::Load(TOrvNode& Root, const std::string& File, const std::function<void(double)>& Progress) {
    error_.clear();
    warnings_.clear();
    failure_ = LoadFailure::None;
    ClearNode(Root);
    // Refused before anything opens it: a FIFO would block the reader
    bool missing = false;
    if (!CheckInputFile(File, error_, missing)) {
        failure_ = LoadFailure::Missing;
        return false;
    }
    exchange_->FileName = File;
    exchange_->OnSProgress = Progress;
    try {
        exchange_->LoadfromFile(&Root);
    } catch (const std::exception& e) {
        exchange_->OnSProgress = nullptr;
        error_ = "\"" + File + "\" does not load: " + PlainMessage(e.what(), File);
        TakeWarnings(File);
        failure_ = LoadFailure::Malformed;
        ClearNode(Root);
        return false;
    }
    exchange_->OnSProgress = nullptr;
    TakeWarnings(File);
    return true;
}

void Document::TakeWarnings(const std::string& File) {
    warnings_.clear();
    for (const std::string& w : exchange_->Warnings()) warnings_.push_back(PlainMessage(w, File));
}

bool Document::Save(TOrvNode& Root, const std::string& File) {
    error_.clear();
    exchange_->FileName = File;
    try {
        exchange_->SavetoFile(&Root);
    } catch (const std::exception& e) {
        error_ = "\"" + File + "\" cannot be written: " + WriteFailureReason(e.what(), File);
        TakeWarnings(File);
        return false;
    }
    TakeWarnings(File);
    return true;
}

bool HasLight(const TOrvNode& Root) {
    for (int32_t i = 0; i < Root.Count(); ++i) {
        TOrvRender* item = Root.Items(i);
        if (!item || !item->Enabled()) continue;
        if (dynamic_cast<TOrvLight*>(item)) return true;
        if (auto* node = dynamic_cast<TOrvNode*>(item); node && HasLight(*node)) return true;
    }
    return false;
}

// [SECTION] The tool's render state

Rig::Rig(fw::Component* Owner) : attributes_(new TOrvAttributes(Owner)), light_(new TOrvLight(Owner)) {
    attributes_->SetLighting(true);
    attributes_->SetLightTwoSide(true);
    light_->SetKind(lkDirection);
}

void Rig::Render(TOrvCustomView* View, TOrvRender* Root) {
    attributes_->SetLighting(Lighting);
    attributes_->SetPolygonMode(WireFrame ? pmLine : pmFill);
    if (Lighting || WireFrame) attributes_->Render(View);
    if (Lighting && Lit) {
        // In eye coordinates: the light rides with the camera.
        glPushMatrix();
        glLoadIdentity();
        light_->Render(View);
        glPopMatrix();
    }
    if (Root) Root->Render(View);
}

// [SECTION] Camera

void LookAt(TOrvCamera& Camera, const TOrvMathVector& Eye, const TOrvMathVector& Target) {
    TOrvTransformation* t = Camera.Transformation();
    t->SetOrder(toRotTraSca);
    const double dx = Target.X - Eye.X, dy = Target.Y - Eye.Y, dz = Target.Z - Eye.Z;
    const double r = std::sqrt(dx * dx + dz * dz);
    if (r > 0 || dy != 0) {
        constexpr double kDeg = 180.0 / 3.14159265358979323846;
        // Turn about Y so that the direction lies in the y-z plane in front,
        // then about X onto -z.
        TOrvRotation* rot = t->Rotation();
        rot->SetOrder(roXYZ);
        rot->SetX(float(std::atan2(-dy, r) * kDeg));
        rot->SetY(float(std::atan2(dx, -dz) * kDeg));
        rot->SetZ(0);
    }
    t->Translation()->SetAsMathVector({-Eye.X, -Eye.Y, -Eye.Z});
}

bool ParseVector(const std::string& Text, TOrvMathVector& V) {
    double c[3];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t end = Text.find(',', start);
        if ((i < 2) != (end != std::string::npos)) return false;   // exactly three parts
        if (end == std::string::npos) end = Text.size();
        if (!fw::TryStrToFloat(Text.substr(start, end - start), c[i]) || !std::isfinite(c[i])) return false;
        start = end + 1;
    }
    V = {c[0], c[1], c[2]};
    return true;
}

} // namespace orvtool
