#include "OrvDefs.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr uint32_t kVersion = 0x00030000;
constexpr uint32_t kBuild = 164;
constexpr const char* kName = "Orvane 3D Components ";
constexpr const char* kCopyright = "(c) 2026 The Orvane developers ";
constexpr const char* kAddress = "https://orvane.example.org/";
constexpr const char* kAddressGerman = "https://orvane.example.org/de/";
constexpr int kLangGerman = 7;

// ISO 639-1 code to Windows primary language identifier.
struct LangCode { const char* iso; int id; };
constexpr LangCode kLanguages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
    {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C},
    {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
    {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14}, {"nn", 0x14}, {"pl", 0x15}, {"pt", 0x16},
    {"rm", 0x17}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C},
    {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22},
    {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"fa", 0x29},
    {"vi", 0x2A}, {"hy", 0x2B}, {"eu", 0x2D}, {"mk", 0x2F}, {"af", 0x36}, {"ka", 0x37},
    {"hi", 0x39}, {"ga", 0x3C}, {"ms", 0x3E}, {"kk", 0x3F}, {"sw", 0x41}, {"gl", 0x56},
};
} // namespace

uint32_t TProductInfo::GetVersion() const { return kVersion; }
uint32_t TProductInfo::GetBuild() const { return kBuild; }

std::string TProductInfo::GetVersionString() const {
    uint32_t v = GetVersion();
    return "Version " + std::to_string(v >> 16) + "." + std::to_string(v & 0xFFFF) + ", Build " +
           std::to_string(GetBuild() & 0xFFFF);
}

std::string TProductInfo::GetName() const { return kName; }
std::string TProductInfo::GetCopyright() const { return kCopyright; }

int PrimaryLanguageOfLocale(const std::string& locale) {
    if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return 0x09;
    std::string code;
    for (char c : locale) {
        if (c < 'a' || c > 'z') break;
        code += c;
    }
    for (const LangCode& l : kLanguages)
        if (code == l.iso) return l.id;
    return 0;
}

int TProductInfo::GetLanguage() const {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) return PrimaryLanguageOfLocale(value);
    }
    return PrimaryLanguageOfLocale("C");
}

std::string TProductInfo::GetInternetaddress() const {
    std::string name = GetName().substr(0, 6), suffix;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') suffix += static_cast<char>(c + ('a' - 'A'));
        else suffix += c;
    }
    return (GetLanguage() == kLangGerman ? kAddressGerman : kAddress) + suffix;
}

TProductInfo& ProductInfo() {
    static TProductInfo info;
    return info;
}
