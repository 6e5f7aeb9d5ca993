// Product information: name, version, copyright and web address.
#pragma once
#include <cstdint>
#include <string>

// Fixed values of the product; one instance per process (ProductInfo()).
class TProductInfo {
public:
    uint32_t GetVersion() const;          // 0x00030000: major 3 in the high 16 bits, minor 0 in the low
    uint32_t GetBuild() const;            // 164
    std::string GetVersionString() const; // "Version 3.0, Build 164"
    std::string GetName() const;          // display name, ends in a blank
    std::string GetCopyright() const;     // ends in a blank
    // The primary language identifier (Windows LANG_* value) of the user's
    // locale, from LC_ALL, LC_MESSAGES or LANG, first one set; 7 is German.
    int GetLanguage() const;
    // The product's web page: the German base address when GetLanguage() is 7,
    // the other one otherwise, followed by the first six letters of the name
    // in lower case.
    std::string GetInternetaddress() const;
};

TProductInfo& ProductInfo();

// Windows primary language identifier for a POSIX locale name such as
// "de_DE.UTF-8"; LANG_ENGLISH (9) for "C" and "POSIX", 0 (neutral) when unknown.
int PrimaryLanguageOfLocale(const std::string& locale);
