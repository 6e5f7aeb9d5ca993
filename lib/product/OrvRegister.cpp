// The library's registration list. Each module registers its classes at
// start-up (FW_REGISTRATION); a static link, though, keeps only the object
// files a program names, and the classes of a scene document or a form
// description are named by text alone. OrvRegisterAllClasses names every
// module's registration, and the units every user of the library links
// reach it: the render-class lookups (GetRenderClass, GetRenderClassList)
// call it, and the property and component bases (OrvClass.cpp, OrvComp.cpp)
// install it into the framework's registry at start-up, so fw::FindClass runs
// it too. The framework names nothing of the library.
#include "platform/core/Persistent.h"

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

void OrvRegisterAllClasses() {
    static bool done = false;
    if (done) return;
    done = true;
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

bool OrvInstallRegistration() {
    fw::InstallRegistration(&OrvRegisterAllClasses);
    return true;
}
