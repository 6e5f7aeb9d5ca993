// Product information: version figures and the language-dependent address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "OrvDefs.h"

namespace {

// Sets the three locale variables for one test and restores them after.
class LocaleEnv {
public:
    LocaleEnv(const char* all, const char* messages, const char* lang) {
        for (int i = 0; i < 3; ++i) {
            const char* old = std::getenv(kVars[i]);
            saved_[i] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        Set(0, all);
        Set(1, messages);
        Set(2, lang);
    }
    ~LocaleEnv() {
        for (int i = 0; i < 3; ++i) Set(i, saved_[i] ? saved_[i]->c_str() : nullptr);
    }

private:
    static void Set(int i, const char* v) {
        if (v) setenv(kVars[i], v, 1);
        else unsetenv(kVars[i]);
    }
    static constexpr const char* kVars[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> saved_[3];
};

TEST(ProductInfo, VersionFigures) {
    TProductInfo& p = ProductInfo();
    EXPECT_EQ(p.GetVersion(), 0x00030000u);
    EXPECT_EQ(p.GetBuild(), 164u);
    EXPECT_EQ(p.GetVersionString(), "Version 3.0, Build 164");
    EXPECT_EQ(p.GetName().back(), ' ');
    EXPECT_EQ(p.GetCopyright().back(), ' ');
}

TEST(ProductInfo, LanguageComesFromTheFirstLocaleVariableSet) {
    struct Case { const char* all; const char* messages; const char* lang; int expected; };
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", 7},
        {nullptr, "fr_FR", "de_DE.UTF-8", 0x0C},
        {"en_GB.UTF-8", "de_DE", "de_DE", 9},
        {"", "", "de_AT", 7},           // empty counts as unset
        {nullptr, nullptr, "C", 9},
        {nullptr, nullptr, "xx_YY", 0},
        {nullptr, nullptr, nullptr, 9},
    };
    for (const Case& c : cases) {
        LocaleEnv env(c.all, c.messages, c.lang);
        EXPECT_EQ(ProductInfo().GetLanguage(), c.expected) << (c.lang ? c.lang : "(none)");
    }
}

TEST(ProductInfo, AddressDependsOnGerman) {
    std::string german, other;
    {
        LocaleEnv env(nullptr, nullptr, "de_DE.UTF-8");
        german = ProductInfo().GetInternetaddress();
    }
    {
        LocaleEnv env(nullptr, nullptr, "en_US.UTF-8");
        other = ProductInfo().GetInternetaddress();
    }
    EXPECT_NE(german, other);
    // Both end in the first six characters of the name, upper-case letters lowered.
    for (const std::string& a : {german, other}) EXPECT_EQ(a.substr(a.size() - 6), "orvane");
}

} // namespace
