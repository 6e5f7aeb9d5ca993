#include "support/SphereDocument.h"

#include "OrvExchange.h"
#include "OrvObj.h"
#include "OrvShape.h"

namespace orvtest {

void AddSphere(fw::Component* Owner, TOrvNode* Root, int Index, bool DistinctSizes) {
    auto* s = new TOrvSphere(Owner);
    s->SetName("Sphere" + std::to_string(Index + 1));
    s->Transformation()->Translation()->SetX(static_cast<float>(Index % 100) * 0.25f);
    s->Transformation()->Translation()->SetY(static_cast<float>(Index / 100 % 100) * 0.25f);
    s->Transformation()->Translation()->SetZ(static_cast<float>(Index / 10000) * 0.25f);
    s->SetRadius(DistinctSizes ? 0.1 + Index * 1e-7 : 0.1);
    Root->Add(s);
}

void AddSpheres(fw::Component* Owner, TOrvNode* Root, int Count, bool DistinctSizes) {
    for (int i = 0; i < Count; ++i) AddSphere(Owner, Root, i, DistinctSizes);
}

void WriteSphereDocument(const std::string& File, int Count, bool DistinctSizes) {
    auto* root = new TOrvNode(nullptr);
    root->SetName("Scene");
    AddSpheres(root, root, Count, DistinctSizes);
    auto* exchange = new TOrvExchange(nullptr);
    exchange->FileName = File;
    exchange->Decimals = kSphereDocumentDecimals;
    try {
        exchange->SavetoFile(root);
    } catch (...) {
        exchange->Free();
        root->Free();
        throw;
    }
    exchange->Free();
    root->Free();
}

} // namespace orvtest
