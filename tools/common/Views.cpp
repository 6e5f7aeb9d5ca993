// Named views, directions around a scene, the files the tools open and the
// version line.
#include <cmath>

#include "OrvDefs.h"
#include "SceneTool.h"

namespace orvtool {

bool ViewPreset(const std::string& Name, TOrvMathVector& AzimuthElevation) {
    // atan(1 / sqrt(2)): the elevation of the diagonal (1, 1, 1).
    const double iso = std::atan(1 / std::sqrt(2.0)) * 180 / M_PI;
    struct Preset {
        const char* name;
        double az, el;
    };
    static const Preset presets[] = {{"front", 0, 0},  {"back", 180, 0},  {"left", -90, 0}, {"right", 90, 0},
                                     {"top", 0, 90},   {"bottom", 0, -90}, {"iso", 45, 0}};
    for (const Preset& p : presets)
        if (Name == p.name) {
            AzimuthElevation = {p.az, std::string(p.name) == "iso" ? iso : p.el, 0};
            return true;
        }
    return false;
}

TOrvMathVector DirectionPoint(const TOrvMathVector& Centre, double Az, double El, double Distance) {
    const double a = Az * M_PI / 180, e = El * M_PI / 180;
    return {Centre.X + Distance * std::sin(a) * std::cos(e), Centre.Y + Distance * std::sin(e),
            Centre.Z + Distance * std::cos(a) * std::cos(e)};
}

std::string VersionText() {
    const uint32_t v = ProductInfo().GetVersion();
    return std::to_string(v >> 16) + "." + std::to_string(v & 0xFFFF) + " (build " +
           std::to_string(ProductInfo().GetBuild()) + ")";
}

} // namespace orvtool
