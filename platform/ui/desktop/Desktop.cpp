// The desktop backend (FLTK 1.3 on X11).
#include "platform/ui/detail/Backend.h"

namespace fw::detail {

Backend* CreateDesktopBackend() { return nullptr; }

} // namespace fw::detail
