// The extension module orvane._orvane; the package orvane (python/orvane)
// re-exports it with the Python-level conveniences.
#include "OrvCam.h"
#include "OrvModel.h"
#include "OrvObj.h"
#include "OrvPrimClasses.h"
#include "OrvPrimitiveObj.h"
#include "orvpy.h"
#include "platform/core/Text.h"

PYBIND11_MODULE(_orvane, m) {
    m.doc() = "Orvane's scene graph, documents and off-screen rendering, bound from C++.";
    OrvRegisterAllClasses();
    orvpy::InitCore(m);
    // The Python classes of every render class a document can name, the
    // cameras and the property objects, with their bases.
    fw::StringList list;
    GetRenderClassList(list);
    for (int i = 0; i < list.Count(); ++i)
        orvpy::ClassFor(*static_cast<const fw::ClassInfo*>(list.Objects(i)));
    for (const fw::ClassInfo* c :
         {&TOrvPerspectiveCamera::StaticClass(), &TOrvOrthographicCamera::StaticClass(), &TOrvColor::StaticClass(),
          &TOrvVector::StaticClass(), &TOrvTransformation::StaticClass(), &TOrvRotation::StaticClass(),
          &TOrvScale::StaticClass(), &TOrvTranslation::StaticClass(), &TOrvDirection::StaticClass(),
          &TOrvNormal::StaticClass(), &TOrvTextureFlags::StaticClass(), &TOrvNode::StaticClass(),
          &TOrvPrimitiveObj::StaticClass(), &TOrvModel::StaticClass()})
        orvpy::ClassFor(*c);
    orvpy::InitScene(m);
    orvpy::InitRender(m);
    orvpy::InitDocuments(m);
    orvpy::InitImages(m);
    orvpy::InitBench(m);
}
