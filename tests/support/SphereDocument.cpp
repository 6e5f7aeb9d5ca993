#include "support/SphereDocument.h"

#include "OrvExchange.h"
#include "OrvObj.h"
#include "OrvShape.h"

namespace orvtest {

void WriteSphereDocument(const std::string& File, int Count) {
    auto* root = new TOrvNode(nullptr);
    root->SetName("Scene");
    for (int i = 0; i < Count; ++i) {
        auto* s = new TOrvSphere(root);
        s->SetName("Sphere" + std::to_string(i + 1));
        s->Transformation()->Translation()->SetAsMathVector(
            {double(i % 100) * 0.25, double(i / 100 % 100) * 0.25, double(i / 10000) * 0.25});
        s->SetRadius(0.1);
        root->Add(s);
    }
    auto* exchange = new TOrvExchange(nullptr);
    exchange->FileName = File;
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
