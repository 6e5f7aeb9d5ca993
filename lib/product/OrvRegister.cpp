// Every module's registration, in one place. Each module registers its
// classes at start-up (FW_REGISTRATION); a static link, though, keeps only
// the object files a program names, and the classes of a scene document or a
// form description are named by text alone. The registry lookups
// (fw::FindClass, GetRenderClass, GetRenderClassList) call
// fw::RegisterAllClasses first, which names every module here: whoever links
// a lookup links every module with it.
#include "platform/core/Persistent.h"

namespace fw {
void RegisterControls();
void RegisterForms();
} // namespace fw

void RegisterOrvClass();
void RegisterOrvObj();
void RegisterOrvView();
void RegisterOrvCam();
void RegisterOrvLight();
void RegisterOrvMat();
void RegisterOrvAttr();
void RegisterOrvTex();
void RegisterOrvGeom();
void RegisterOrvShape();
void RegisterOrvTimer();
void RegisterOrvCntrl();
void RegisterXMLParser();
void RegisterOrvExchange();
void RegisterOrvAbout();
void RegisterOrvModel();

void fw::RegisterAllClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    fw::RegisterControls();
    fw::RegisterForms();
    RegisterOrvClass();
    RegisterOrvObj();
    RegisterOrvView();
    RegisterOrvCam();
    RegisterOrvLight();
    RegisterOrvMat();
    RegisterOrvAttr();
    RegisterOrvTex();
    RegisterOrvGeom();
    RegisterOrvShape();
    RegisterOrvTimer();
    RegisterOrvCntrl();
    RegisterXMLParser();
    RegisterOrvExchange();
    RegisterOrvAbout();
    RegisterOrvModel();
}
